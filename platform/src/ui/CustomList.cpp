// The custom list: items laid out by a CustomListItemFormat (text areas and
// a check box), each as tall as it says; the list keeps the check states.
#include "core/Runtime.h"
#include "ui/ListLook.h"
#include "ui/UiInternal.h"

#include <osp/controls.h>

#include <cairo.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <unordered_map>

using namespace Osp::Base;
using namespace Osp::Graphics;

namespace Osp::Ui {

ICustomItemEventListener::~ICustomItemEventListener() = default;
IAnimationEventListener::~IAnimationEventListener() = default;

}  // namespace Osp::Ui

namespace Osp::Ui::Controls {

ICustomListItemProvider::~ICustomListItemProvider() = default;

namespace {

namespace look = kv::listlook;

// Limits both CustomListItem::Construct and the common row height given to AddItems.
constexpr int kMaxItemHeight = 4000;
// Provided items kept before those far from view go, and how far is far:
// enough to scroll back a few screens without asking again.
constexpr std::size_t kMadeKept = 256;
// Counted in rows, not pixels, on either side of the visible ones.
constexpr int kMadeMargin = 64;
constexpr int kMaxTextSize = 200;
// Element texts are given in the phone's font units; at the theme's pixel
// sizes a 16 would not fit the 16-pixel rows the elements are given.
constexpr double kElementTextScale = 0.875;

// In these styles checking one row unchecks the others.
bool IsRadio(CustomListStyle s) {
    return s == CUSTOM_LIST_STYLE_RADIO || s == CUSTOM_LIST_STYLE_RADIO_WITH_DIVIDER;
}

// The result points into the vector, so it must not be kept across a change to the elements.
const CustomListItemFormat::Element* FindElement(const std::vector<CustomListItemFormat::Element>& elements, int id) {
    for (const auto& e : elements)
        if (e.id == id) return &e;
    return nullptr;
}

bool ValidRect(const Rectangle& r) { return r.width >= 0 && r.height >= 0; }

// Where the check box of an item is drawn and taken, if it has one.
bool CheckBoxRect(const CustomListItem& item, Rectangle& rect) {
    // A negative id means no check box. SetCheckBox accepts any id, so it may also name no element
    // of the format, and the item then counts as having no box.
    if (item.CheckBoxElement() < 0) return false;
    const auto* e = FindElement(item.Elements(), item.CheckBoxElement());
    if (!e) return false;
    rect = e->rect;
    return true;
}

}  // namespace

// ---- CustomListItemFormat ----

CustomListItemFormat::CustomListItemFormat() = default;

CustomListItemFormat::~CustomListItemFormat() = default;

result CustomListItemFormat::Construct() {
    elements_.clear();
    return E_SUCCESS;
}

// Both overloads share one set of ids, and an id already taken is refused rather than replaced.
result CustomListItemFormat::AddElement(int elementId, const Rectangle& rect) {
    if (!ValidRect(rect) || FindElement(elements_, elementId)) return E_INVALID_ARG;
    Element e;
    e.id = elementId;
    e.rect = rect;
    elements_.push_back(e);
    return E_SUCCESS;
}

// A size of zero or less is refused, but one too large is cut: 250 is stored as 200. Painting
// scales it later, so 16 is drawn at 14.
result CustomListItemFormat::AddElement(int elementId, const Rectangle& rect, int textSize,
                                        const Color& normalTextColor, const Color& focusTextColor) {
    if (!ValidRect(rect) || textSize <= 0 || FindElement(elements_, elementId)) return E_INVALID_ARG;
    Element e;
    e.id = elementId;
    e.rect = rect;
    e.isText = true;
    e.textSize = std::min(textSize, kMaxTextSize);
    e.normal = normalTextColor;
    e.focus = focusTextColor;
    elements_.push_back(e);
    return E_SUCCESS;
}

// The flag decides which OnItemStateChanged overload a tap on the check box calls. An unknown id
// changes nothing.
void CustomListItemFormat::SetElementEventEnabled(int elementId, bool enable) {
    for (Element& e : elements_)
        if (e.id == elementId) e.events = enable;
}

// ---- CustomListItem ----

CustomListItem::CustomListItem() = default;

CustomListItem::~CustomListItem() = default;

// AddItem copies the height into the list's entry, so constructing the item again later does not
// resize its row.
result CustomListItem::Construct(int itemHeight) {
    if (itemHeight <= 0 || itemHeight > kMaxItemHeight) return E_INVALID_ARG;
    height_ = itemHeight;
    return E_SUCCESS;
}

void CustomListItem::SetItemFormat(const CustomListItemFormat& format) { elements_ = format.Elements(); }

// Replaces the text already set for this id or appends a new one. The id is not checked against
// the format, so texts may be set before it.
result CustomListItem::SetElement(int elementId, const String& text) {
    for (auto& [id, t] : texts_)
        if (id == elementId) {
            t = text;
            return E_SUCCESS;
        }
    texts_.emplace_back(elementId, text);
    return E_SUCCESS;
}

result CustomListItem::SetCheckBox(int elementId) {
    checkBox_ = elementId;
    return E_SUCCESS;
}

String CustomListItem::TextOf(int elementId) const {
    for (const auto& [id, t] : texts_)
        if (id == elementId) return t;
    return String();
}

// ---- CustomList ----

// The text layouts of the items painted lately, so that a frame lays out
// only what changed; those of items scrolled away are let go.
struct CustomList::RowLayouts {
    struct Row {
        std::vector<look::LineLayout> lines;
        std::uint64_t frame = 0;
    };
    // Items kept beyond those of the last frame, for scrolling back.
    static constexpr std::size_t kKeep = 64;

    // Makes the row and slot when missing and stamps the row as used in this frame. The reference
    // holds only until the row's lines are resized, so use it at once.
    look::LineLayout& Line(const CustomListItem* item, std::size_t slot) {
        Row& row = rows[item];
        row.frame = frame;
        if (row.lines.size() <= slot) row.lines.resize(slot + 1);
        return row.lines[slot];
    }
    void BeginFrame() {
        // Must run before the counter moves on: rows stamped with the current number are those of
        // the last frame. After the increment none would match and all layouts would be dropped.
        if (rows.size() > kKeep) std::erase_if(rows, [this](const auto& r) { return r.second.frame != frame; });
        ++frame;
    }

    // Keyed by address, so an item's entry has to go when the item is deleted; otherwise a new
    // item at that address would find the old layouts.
    std::unordered_map<const CustomListItem*, Row> rows;
    std::uint64_t frame = 0;
};

// A press scroll of -1 means no press is in progress, and HandleTouch then ignores moves and
// releases.
CustomList::CustomList() : rowLayouts_(std::make_unique<RowLayouts>()) { pressScroll_ = -1; }

// Provided rows not made yet hold null, which delete accepts.
CustomList::~CustomList() {
    for (Entry& e : items_) delete e.item;
}

result CustomList::Construct(const Rectangle& rect, CustomListStyle style, bool itemDivider) {
    if (rect.width < 0 || rect.height < 0) return E_INVALID_ARG;
    if (style < CUSTOM_LIST_STYLE_NORMAL || style > CUSTOM_LIST_STYLE_MARK_WITH_DIVIDER) return E_INVALID_ARG;
    bounds_ = rect;
    style_ = style;
    divider_ = itemDivider;
    return E_SUCCESS;
}

// Despite the const reference the list takes ownership and later deletes the item, so it must come
// from new. Ids are not checked for duplicates.
result CustomList::AddItem(const CustomListItem& item, int itemId) {
    auto* p = const_cast<CustomListItem*>(&item);
    if (p->owned_) return E_INVALID_ARG;  // owned once: a list deletes its items
    p->owned_ = true;
    // Each entry stores the running bottom of the content: heights 40, 60 and 50 give bottoms 40,
    // 100 and 150. ItemBelow searches these sums, which are long long so that many tall rows do
    // not overflow.
    const long long above = items_.empty() ? 0 : items_.back().bottom;
    items_.push_back(Entry{p, itemId, false, false, p->Height(), above + p->Height()});
    RequestRedraw(true);
    return E_SUCCESS;
}

// Adds empty entries only; ItemAt asks the provider for an item when a row is first needed. The
// provider is not owned and must outlive its rows.
result CustomList::AddItems(ICustomListItemProvider& provider, int count, int itemHeight) {
    if (count < 0 || itemHeight <= 0 || itemHeight > kMaxItemHeight) return E_INVALID_ARG;
    // One pointer serves all provided rows, so a second provider is refused while rows of the
    // first remain. Rows added by AddItem do not count.
    const bool othersRows = provider_ != nullptr && provider_ != &provider &&
                            std::any_of(items_.begin(), items_.end(), [](const Entry& e) { return e.provided; });
    if (othersRows) return E_INVALID_STATE;
    provider_ = &provider;
    items_.reserve(items_.size() + static_cast<std::size_t>(count));
    long long bottom = items_.empty() ? 0 : items_.back().bottom;
    for (int k = 0; k < count; ++k) {
        bottom += itemHeight;
        // The id is the row's index when added: with 3 rows present, two more get ids 3 and 4. It
        // stays the same when earlier rows are removed.
        items_.push_back(Entry{nullptr, GetItemCount(), false, true, itemHeight, bottom});
    }
    RequestRedraw(true);
    return E_SUCCESS;
}

// Fills the entry on demand, even from const methods. The index must be in range, and the
// reference is good until the item is let go or removed.
const CustomListItem& CustomList::ItemAt(int index) const {
    const Entry& e = items_[index];
    if (e.item == nullptr) {
        // Asks by id, not by index, so a row still gets its own content after rows above it were
        // removed.
        CustomListItem* made = provider_ != nullptr ? provider_->CreateItemN(e.id) : nullptr;
        // Nothing from the provider: a blank row, asked again when next made.
        if (made == nullptr || made->owned_) {
            // An item that is already owned is not taken either, since two owners would both
            // delete it. The blank row gets the height promised to AddItems.
            made = new CustomListItem();
            made->Construct(e.height);
        }
        made->owned_ = true;
        e.item = made;
        // Recorded so that LetGoAwayFrom can find made rows without walking the whole list.
        made_.push_back(index);
    }
    return *e.item;
}

// Deletes made items far from view once more than 256 exist. With rows 500 to 510 visible, 436 to
// 574 stay. Check states live in the entries and survive, and items given to AddItem are not in
// this record, so they are not touched.
void CustomList::LetGoAwayFrom(int first, int last) {
    if (made_.size() <= kMadeKept) return;
    std::erase_if(made_, [&](int i) {
        if (i >= first - kMadeMargin && i <= last + kMadeMargin) return false;
        Entry& e = items_[i];
        rowLayouts_->rows.erase(e.item);
        delete e.item;
        e.item = nullptr;
        return true;
    });
}

result CustomList::RemoveAllItems() {
    for (Entry& e : items_) delete e.item;
    items_.clear();
    made_.clear();
    // Forgetting the provider lets a different one be used next.
    provider_ = nullptr;
    rowLayouts_->rows.clear();
    pressedIndex_ = -1;
    scroll_ = 0;
    RequestRedraw(true);
    return E_SUCCESS;
}

// The order matters: the layouts go while the item's address is still known, and the scroll is
// clamped only after the bottoms are restacked, because MaxScroll reads the last one.
result CustomList::RemoveItemAt(int index) {
    if (index < 0 || index >= GetItemCount()) return E_OUT_OF_RANGE;
    rowLayouts_->rows.erase(items_[index].item);
    delete items_[index].item;
    items_.erase(items_.begin() + index);
    std::erase(made_, index);
    // Keeps the recorded indexes on their rows: from 2, 5 and 9, removing row 5 leaves 2 and 8.
    for (int& i : made_)
        if (i > index) --i;
    RestackFrom(index);
    // Ends the press, or the release could count as a tap on the row that moved up into this
    // place.
    pressedIndex_ = -1;
    scroll_ = std::clamp(scroll_, 0, MaxScroll());
    RequestRedraw(true);
    return E_SUCCESS;
}

int CustomList::GetItemIdAt(int index) const { return index >= 0 && index < GetItemCount() ? items_[index].id : -1; }

bool CustomList::IsItemChecked(int index) const {
    return index >= 0 && index < GetItemCount() && items_[index].checked;
}

// In a radio style, checking clears the others first, while unchecking can leave no row checked.
// Listeners are not called for changes made here.
result CustomList::SetItemChecked(int index, bool check) {
    if (index < 0 || index >= GetItemCount()) return E_OUT_OF_RANGE;
    if (check && IsRadio(style_))
        for (Entry& e : items_) e.checked = false;
    items_[index].checked = check;
    RequestRedraw(true);
    return E_SUCCESS;
}

void CustomList::SetTextOfEmptyList(const String& text) {
    emptyText_ = text;
    RequestRedraw(true);
}

void CustomList::AddCustomItemEventListener(const ICustomItemEventListener& listener) {
    auto* l = const_cast<ICustomItemEventListener*>(&listener);
    if (std::find(listeners_.begin(), listeners_.end(), l) == listeners_.end()) listeners_.push_back(l);
}

void CustomList::RemoveCustomItemEventListener(const ICustomItemEventListener& listener) {
    std::erase(listeners_, const_cast<ICustomItemEventListener*>(&listener));
}

int CustomList::ContentHeight() const {
    const long long h = items_.empty() ? 0 : items_.back().bottom;
    // Capped at half the int range, which leaves room to add view sizes and offsets without
    // overflow.
    return static_cast<int>(std::min(h, static_cast<long long>(INT_MAX / 2)));
}

// Finds the first row whose bottom lies below y by binary search, so bottoms must never decrease.
// With bottoms 40, 100 and 150, y 39 gives 0, y 40 gives 1, and y 150 gives 3, the item count,
// meaning no row.
int CustomList::ItemBelow(long long y) const {
    auto it = std::partition_point(items_.begin(), items_.end(), [y](const Entry& e) { return e.bottom <= y; });
    return static_cast<int>(it - items_.begin());
}

// Recomputes the bottoms from this row down, trusting the one just above it.
void CustomList::RestackFrom(int index) {
    for (int i = index; i < GetItemCount(); ++i)
        items_[i].bottom = (i > 0 ? items_[i - 1].bottom : 0) + items_[i].height;
}

int CustomList::MaxScroll() const {
    int w = 0, h = 0;
    look::VisibleSize(*this, w, h);
    // Content of 150 in a view of 100 can scroll by 50; content shorter than the view cannot
    // scroll.
    return std::max(0, ContentHeight() - h);
}

// Paints from the first visible row down to the view's lower edge, so the cost follows the rows
// shown and not the length of the list.
void CustomList::Paint(PlatformKey, Canvas& canvas) {
    cairo_t* cr = canvas.Context(kv::Platform());
    if (!cr) return;
    int w = 0, h = 0;
    look::VisibleSize(*this, w, h);
    if (w <= 0 || h <= 0) return;
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_clip(cr);
    look::PaintBackground(cr, w, h, background_.alpha > 0 ? &background_ : nullptr);
    if (items_.empty()) {
        look::PaintEmptyText(cr, look::Shown(emptyText_), w, h);
        cairo_restore(cr);
        return;
    }
    rowLayouts_->BeginFrame();
    const int first = ItemBelow(scroll_);
    // Zero or negative, as the first row may be partly scrolled off. With scroll 50, a row of
    // height 60 and bottom 100 starts at -10.
    int top = first < GetItemCount() ? static_cast<int>(items_[first].bottom - items_[first].height - scroll_) : 0;
    for (int i = first; i < GetItemCount() && top < h; ++i) {
        ItemAt(i);  // a provider's row is made when it shows
        const Entry& entry = items_[i];
        const int itemH = entry.height;
        // A drag takes the highlight away, since its release will not be a tap.
        const bool pressed = i == pressedIndex_ && !dragged_;
        Rectangle box;
        const bool hasBox = CheckBoxRect(*entry.item, box);
        // Turns the press into a place inside the row, even if the list has scrolled since. Press
        // y 30 at scroll 50, with the scroll unchanged and the row's top at -10, gives 40.
        const bool onBox = pressed && hasBox && box.Contains(Point(pressX_, pressY_ + pressScroll_ - scroll_ - top));
        // A row draws only on itself; over the same pixels it comes out the same.
        const look::RowArea area{w, top, itemH};
        // Gathers the states that the drawing below depends on; a new state that changes a row's
        // look belongs in it too.
        const std::string key =
            look::CustomRowKey(*entry.item, hasBox, entry.checked, pressed, onBox, divider_, IsRadio(style_));
        look::PaintRow(cr, area, key, [&] {
            // A press on the check box shows on the mark alone, not on the whole row.
            if (pressed && !onBox) look::PaintPressed(cr, top, w, itemH);
            cairo_save(cr);
            cairo_rectangle(cr, 0, top, w, itemH);
            cairo_clip(cr);
            // Counts text elements only, so each text finds the same layout slot in every frame.
            std::size_t slot = 0;
            for (const auto& e : entry.item->Elements()) {
                if (hasBox && e.id == entry.item->CheckBoxElement()) {
                    look::PaintMark(cr, e.rect.x + (e.rect.width - look::kMarkSize) / 2,
                                    top + e.rect.y + (e.rect.height - look::kMarkSize) / 2, IsRadio(style_),
                                    entry.checked, onBox);
                } else if (e.isText) {
                    // Text ends at the list's right edge: an element at x 200 with width 150 in a
                    // list 240 wide gets 40.
                    const int width = std::min(e.rect.width, w - e.rect.x);
                    rowLayouts_->Line(entry.item, slot++)
                        .Paint(cr, entry.item->TextOf(e.id), e.textSize * kElementTextScale,
                               pressed ? e.focus : e.normal, e.rect.x, top + e.rect.y, width, e.rect.height);
                }
            }
            cairo_restore(cr);
            if (divider_) look::PaintDivider(cr, top + itemH, w);
        });
        top += itemH;
    }
    // Comes after the loop because it may delete items. The last index can equal the item count
    // when the rows end above the lower edge, which does no harm as it is only compared.
    LetGoAwayFrom(first, ItemBelow(static_cast<long long>(scroll_) + h - 1));
    look::PaintScrollBar(cr, w, h, ContentHeight(), scroll_, dragged_);
    cairo_restore(cr);
}

// A press records its place and scroll, a move past the slop scrolls, and a release without a drag
// is a tap. Every phase is reported as handled.
bool CustomList::HandleTouch(PlatformKey, TouchPhase phase, const Point& local) {
    int w = 0, h = 0;
    look::VisibleSize(*this, w, h);
    // The item under a point and the point's place inside it.
    auto itemAt = [&](const Point& p, Point& inItem) {
        if (p.x < 0 || p.x >= w || p.y < 0 || p.y >= h) return -1;
        const int i = ItemBelow(static_cast<long long>(scroll_) + p.y);
        if (i >= GetItemCount()) return -1;
        const long long top = items_[i].bottom - items_[i].height - scroll_;
        inItem = Point(p.x, static_cast<int>(p.y - top));
        return i;
    };
    switch (phase) {
        case TOUCH_PHASE_PRESS: {
            Point inItem;
            pressX_ = local.x;
            pressY_ = local.y;
            pressScroll_ = scroll_;
            dragged_ = false;
            pressedIndex_ = itemAt(local, inItem);
            RequestRedraw(true);
            return true;
        }
        case TOUCH_PHASE_MOVE:
        case TOUCH_PHASE_RELEASE: {
            if (pressScroll_ < 0) return true;  // no press of ours began this
            const int dy = local.y - pressY_;
            // Once set, this stays until the release, so a finger that returns to its starting
            // point does not tap.
            if (!dragged_ && (std::abs(dy) > look::kTapSlop || std::abs(local.x - pressX_) > look::kTapSlop))
                dragged_ = true;
            if (dragged_) {
                const int before = scroll_;
                // Measured from the scroll at the press, not from the last move, so steps do not
                // add up errors. Scroll 50 and a finger moved up by 30 give 80, if the content is
                // long enough.
                scroll_ = std::clamp(pressScroll_ - dy, 0, MaxScroll());
                if (scroll_ != before) RequestRedraw(true);
            }
            if (phase == TOUCH_PHASE_MOVE) return true;
            Point atPress, atRelease;
            const int pressed = pressedIndex_;
            // Both the press and release points must lie on the pressed row. Testing the press
            // point again also fills atPress and rejects a tap if the row has scrolled away from
            // it.
            const bool tap = !dragged_ && pressed >= 0 && itemAt(local, atRelease) == pressed &&
                             itemAt(Point(pressX_, pressY_), atPress) == pressed;
            // The press state is cleared before listeners run, so they find the list at rest.
            pressedIndex_ = -1;
            pressScroll_ = -1;
            dragged_ = false;
            RequestRedraw(true);
            if (!tap) return true;
            Entry& entry = items_[pressed];
            const CustomListItem& item = ItemAt(pressed);
            Rectangle box;
            const bool onBox = CheckBoxRect(item, box) && box.Contains(atPress);
            ItemStatus status = ITEM_SELECTED;
            bool elementEvent = false;
            if (onBox) {
                if (IsRadio(style_)) {
                    // Tapping a radio row that is already checked leaves it checked.
                    for (Entry& e : items_) e.checked = false;
                    entry.checked = true;
                } else {
                    entry.checked = !entry.checked;
                }
                status = entry.checked ? ITEM_CHECKED : ITEM_UNCHECKED;
                const auto* e = FindElement(item.Elements(), item.CheckBoxElement());
                elementEvent = e && e->events;
            }
            // Ids are copied out first because a listener may remove the item, which would leave
            // the entry and item references dangling.
            const int itemId = entry.id;
            const int elementId = item.CheckBoxElement();
            kv::ui::NotifyEach(*this, listeners_, [&](ICustomItemEventListener& l) {
                // The element overload is used only for a tap on a check box whose events are
                // enabled. A tap elsewhere reports ITEM_SELECTED and leaves the check state alone.
                if (elementEvent) l.OnItemStateChanged(*this, pressed, itemId, elementId, status);
                else l.OnItemStateChanged(*this, pressed, itemId, status);
            });
            return true;
        }
    }
    return true;
}

bool CustomList::HandleScroll(PlatformKey, int dy) {
    if (!kv::listlook::ScrollBy(scroll_, dy, MaxScroll())) return false;
    RequestRedraw(true);
    return true;
}

// Searches only the rows in view, from the top, for a text element equal to the whole text; the
// first match wins. It may make provided rows on the way.
bool CustomList::FindItemRow(PlatformKey, const String& text, Rectangle& row) const {
    int w = 0, h = 0;
    look::VisibleSize(*this, w, h);
    if (w <= 0) return false;
    const int first = ItemBelow(scroll_);
    int top = first < GetItemCount() ? static_cast<int>(items_[first].bottom - items_[first].height - scroll_) : 0;
    for (int i = first; i < GetItemCount() && top < h; ++i) {
        const CustomListItem& item = ItemAt(i);
        const int itemTop = top;
        top += items_[i].height;
        if (top <= 0) continue;
        bool shows = false;
        for (const auto& e : item.Elements())
            if (e.isText && item.TextOf(e.id) == text) shows = true;
        if (!shows) continue;
        // Only the visible part is returned: a row from -10 to 50 gives y 0 and height 50.
        const int visTop = std::max(0, itemTop), visBottom = std::min(h, top);
        row = Rectangle(0, visTop, w, visBottom - visTop);
        return true;
    }
    return false;
}

bool CustomList::FindItem(PlatformKey, const String& text, Point& centre) const {
    Rectangle row;
    if (!FindItemRow(kv::Platform(), text, row)) return false;
    centre = Point(row.x + row.width / 2, row.y + row.height / 2);
    // The item the row belongs to, for its check box.
    const int i = ItemBelow(static_cast<long long>(scroll_) + row.y);
    if (i >= GetItemCount()) return true;
    const Entry& e = items_[i];
    const int top = static_cast<int>(e.bottom - e.height - scroll_);
    Rectangle box;
    if (CheckBoxRect(ItemAt(i), box)) {
        // The check box where it shows; else the item, which the finger can reach.
        const Point c(box.x + box.width / 2, top + box.y + box.height / 2);
        // If the row starts at -10 and its box is 8 high at the very top, the box centre is at -6,
        // out of view, so the middle of the visible row stays the answer.
        if (c.x >= 0 && c.x < row.width && c.y >= row.y && c.y < row.y + row.height) centre = c;
    }
    return true;
}

}  // namespace Osp::Ui::Controls
