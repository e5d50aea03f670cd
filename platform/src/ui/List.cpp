// The platform's text list: rows of one or two lines, a radio mark or check
// box on the right in the choice styles, dragged or wheeled to scroll.
#include "core/Runtime.h"
#include "ui/ListLook.h"
#include "ui/UiInternal.h"

#include <osp/controls.h>

#include <cairo.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

using namespace Osp::Base;
using namespace Osp::Graphics;

namespace Osp::Ui::Controls {

namespace {

namespace look = kv::listlook;

// A row is never taller than a few displays; this keeps every sum in range.
constexpr int kMaxRowHeight = 4000;
constexpr int kTextX = 10;

bool IsRadio(ListStyle s) { return s == LIST_STYLE_RADIO || s == LIST_STYLE_RADIO_WITH_DIVIDER; }
bool IsMark(ListStyle s) { return s == LIST_STYLE_MARK || s == LIST_STYLE_MARK_WITH_DIVIDER; }
bool HasDivider(ListStyle s) { return s == LIST_STYLE_RADIO_WITH_DIVIDER || s == LIST_STYLE_MARK_WITH_DIVIDER; }

}  // namespace

// A negative pressScroll_ means no press is in progress. HandleTouch stores the current offset
// there on a press, which is 0 or more, and sets it back to -1 on release.
List::List() { pressScroll_ = -1; }

List::~List() = default;

// Every argument is checked before the first field is written, so a refused call leaves the list
// as it was. Negative column widths are not refused but become 0, which Paint takes as no limit
// for the first column.
result List::Construct(const Rectangle& rect, ListStyle style, ListItemFormat itemFormat, int row1Height,
                       int row2Height, int column1Width, int column2Width) {
    if (rect.width < 0 || rect.height < 0) return E_INVALID_ARG;
    if (style < LIST_STYLE_NORMAL || style > LIST_STYLE_MARK_WITH_DIVIDER) return E_INVALID_ARG;
    if (itemFormat < LIST_ITEM_SINGLE_TEXT || itemFormat > LIST_ITEM_DOUBLE_TEXT) return E_INVALID_ARG;
    // The first row needs at least one pixel because painting, touch and item search divide by
    // RowHeight(). The second may be 0.
    if (row1Height <= 0 || row1Height > kMaxRowHeight || row2Height < 0 || row2Height > kMaxRowHeight)
        return E_INVALID_ARG;
    bounds_ = rect;
    style_ = style;
    format_ = itemFormat;
    row1_ = row1Height;
    row2_ = row2Height;
    col1_ = std::max(0, column1Width);
    col2_ = std::max(0, column2Width);
    return E_SUCCESS;
}

// The texts are copied into the item, and a null pointer leaves that text empty. The two bitmaps
// are ignored, and ids are not checked for duplicates.
result List::AddItem(const String* text1, const String* text2, const Bitmap*, const Bitmap*, int itemId) {
    Item item;
    if (text1) item.text1 = *text1;
    if (text2) item.text2 = *text2;
    item.id = itemId;
    items_.push_back(std::move(item));
    RequestRedraw(true);
    return E_SUCCESS;
}

result List::RemoveItemAt(int index) {
    if (index < 0 || index >= GetItemCount()) return E_OUT_OF_RANGE;
    items_.erase(items_.begin() + index);
    // Later rows move up by one, so the remembered index could now name another item. Clearing it
    // means the release of a press in progress taps nothing.
    pressedIndex_ = -1;
    // Shorter content can leave the offset past its end. With ten 40-pixel rows in a 200-pixel
    // view the offset can reach 200; after one removal the limit is 160.
    scroll_ = std::clamp(scroll_, 0, MaxScroll());
    RequestRedraw(true);
    return E_SUCCESS;
}

result List::RemoveAllItems() {
    items_.clear();
    pressedIndex_ = -1;
    scroll_ = 0;
    RequestRedraw(true);
    return E_SUCCESS;
}

bool List::IsItemChecked(int index) const {
    return index >= 0 && index < GetItemCount() && items_[index].checked;
}

// Changes the mark without telling the listeners; they hear only of taps, from HandleTouch.
// Unchecking the marked row of a radio list leaves no row marked.
result List::SetItemChecked(int index, bool check) {
    if (index < 0 || index >= GetItemCount()) return E_OUT_OF_RANGE;
    // A single-choice list carries one mark at most.
    if (check && IsRadio(style_))
        for (Item& it : items_) it.checked = false;
    items_[index].checked = check;
    RequestRedraw(true);
    return E_SUCCESS;
}

int List::GetItemIdAt(int index) const { return index >= 0 && index < GetItemCount() ? items_[index].id : -1; }

String List::GetItemText(int index) const {
    return index >= 0 && index < GetItemCount() ? items_[index].text1 : String();
}

void List::SetTextOfEmptyList(const String& text) {
    emptyText_ = text;
    RequestRedraw(true);
}

// The listener is kept by address, so it must stay alive until it is removed. Adding it twice has
// no further effect, which keeps it to one call per tap.
void List::AddItemEventListener(const IItemEventListener& listener) {
    auto* l = const_cast<IItemEventListener*>(&listener);
    if (std::find(listeners_.begin(), listeners_.end(), l) == listeners_.end()) listeners_.push_back(l);
}

void List::RemoveItemEventListener(const IItemEventListener& listener) {
    std::erase(listeners_, const_cast<IItemEventListener*>(&listener));
}

// The second height counts only in the two-line format: heights 30 and 20 give rows of 50 there,
// but 30 in the single-line format.
int List::RowHeight() const { return row1_ + (format_ == LIST_ITEM_DOUBLE_TEXT ? row2_ : 0); }

// How far the content can move: ten 40-pixel rows in a 300-pixel view give 100, and content that
// fits gives 0. The product is formed in long long since many rows could overflow an int, and the
// cap keeps the int row positions in Paint in range.
int List::MaxScroll() const {
    int w = 0, h = 0;
    look::VisibleSize(*this, w, h);
    const long long content = static_cast<long long>(items_.size()) * RowHeight();
    return static_cast<int>(std::clamp(content - h, 0LL, static_cast<long long>(INT_MAX / 2)));
}

void List::Paint(PlatformKey, Canvas& canvas) {
    cairo_t* cr = canvas.Context(kv::Platform());
    if (!cr) return;
    int w = 0, h = 0;
    look::VisibleSize(*this, w, h);
    if (w <= 0 || h <= 0) return;
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_clip(cr);
    look::PaintBackground(cr, w, h, nullptr);
    if (items_.empty()) {
        look::PaintEmptyText(cr, look::Shown(emptyText_), w, h);
        cairo_restore(cr);
        return;
    }
    const int rowH = RowHeight();
    const bool marked = IsRadio(style_) || IsMark(style_);
    const int markX = w - look::kMarkSize - 12;
    // Right edge of the text, not its width. At w = 240 a mark starts at 210 and the text ends at
    // 202; without a mark it ends at 230. A first column width can only pull this edge further
    // left.
    int textRight = marked ? markX - 8 : w - 10;
    if (col1_ > 0) textRight = std::min(textRight, col1_);
    const Color white(255, 255, 255), dim(0xC9, 0xD1, 0xDD);
    // Starts at the first row that is at least partly in view: offset 50 with 40-pixel rows gives
    // row 1, whose top is then -10.
    const int first = scroll_ / rowH;
    for (int i = first; i < GetItemCount(); ++i) {
        const int top = i * rowH - scroll_;
        if (top >= h) break;
        const Item& item = items_[i];
        // The highlight goes as soon as the press becomes a drag, since releasing will no longer
        // tap the row.
        const bool pressed = i == pressedIndex_ && !dragged_;
        // A row draws only on itself; over the same pixels it comes out the same.
        const std::string key = look::RowKey({std::to_string(style_), std::to_string(format_), std::to_string(i),
                                              std::to_string(row1_), std::to_string(row2_), std::to_string(textRight),
                                              item.text1.ToUtf8(), item.text2.ToUtf8(), item.checked ? "1" : "0",
                                              pressed ? "1" : "0"});
        // The key must hold every value the drawing below depends on, or an outdated picture of
        // the row could be shown. Width and row height are missing from it because PaintRow adds
        // them itself.
        look::PaintRow(cr, look::RowArea{w, top, rowH}, key, [&] {
            if (pressed) look::PaintPressed(cr, top, w, rowH);
            int textX = kTextX;
            if (style_ == LIST_STYLE_NUMBER) {
                String number;
                number.Append(i + 1);
                number.Append(L'.');
                look::PaintLine(cr, number.ToUtf8(), look::kTextSize, dim, kTextX, top, 34, row1_);
                textX += 34;
            }
            look::PaintLine(cr, look::Shown(item.text1), look::kTextSize, white, textX, top, textRight - textX, row1_);
            if (format_ == LIST_ITEM_DOUBLE_TEXT && row2_ > 0)
                look::PaintLine(cr, look::Shown(item.text2), 13, dim, textX, top + row1_ - 4, textRight - textX,
                                row2_);
            if (marked) {
                if (HasDivider(style_)) {
                    // The max keeps the line's height from going negative in rows lower than 16
                    // pixels.
                    cairo_rectangle(cr, markX - 10, top + 8, 1, std::max(0, rowH - 16));
                    cairo_set_source_rgba(cr, 1, 1, 1, 0.15);
                    cairo_fill(cr);
                }
                look::PaintMark(cr, markX, top + (rowH - look::kMarkSize) / 2, IsRadio(style_), item.checked, pressed);
            }
            look::PaintDivider(cr, top + rowH, w);
        });
    }
    // Painted after the rows so that it lies on top of them.
    look::PaintScrollBar(cr, w, h, static_cast<long long>(items_.size()) * rowH, scroll_, dragged_);
    cairo_restore(cr);
}

// A press records where the finger, the offset and the row were; moves and the release are
// measured against that record. Only a release that never became a drag can change marks and call
// listeners.
bool List::HandleTouch(PlatformKey, TouchPhase phase, const Point& local) {
    int w = 0, h = 0;
    look::VisibleSize(*this, w, h);
    // Gives -1 for a point outside the visible part or below the last row, so neither can start or
    // finish a tap.
    auto indexAt = [&](const Point& p) {
        if (p.x < 0 || p.x >= w || p.y < 0 || p.y >= h) return -1;
        const long long i = (static_cast<long long>(p.y) + scroll_) / RowHeight();
        return i < GetItemCount() ? static_cast<int>(i) : -1;
    };
    switch (phase) {
        case TOUCH_PHASE_PRESS:
            pressX_ = local.x;
            pressY_ = local.y;
            pressScroll_ = scroll_;
            dragged_ = false;
            pressedIndex_ = indexAt(local);
            RequestRedraw(true);
            return true;
        case TOUCH_PHASE_MOVE:
        case TOUCH_PHASE_RELEASE: {
            if (pressScroll_ < 0) return true;  // no press of ours began this
            const int dy = local.y - pressY_;
            // Eight pixels of movement still count as a tap, nine begin a drag. The flag then
            // holds until release, so bringing the finger back does not turn the drag into a tap.
            if (!dragged_ && (std::abs(dy) > look::kTapSlop || std::abs(local.x - pressX_) > look::kTapSlop))
                dragged_ = true;
            if (dragged_) {
                const int before = scroll_;
                // Computed from the offset at the press, not from the last move, so steps do not
                // add up errors. Pressing at offset 50 and moving 30 pixels up (dy = -30) gives
                // 80.
                scroll_ = std::clamp(pressScroll_ - dy, 0, MaxScroll());
                if (scroll_ != before) RequestRedraw(true);
            }
            if (phase == TOUCH_PHASE_MOVE) return true;
            // A tap must end on the row it began on. The result is taken before the press state
            // below is cleared.
            const int tapped = !dragged_ && pressedIndex_ >= 0 && indexAt(local) == pressedIndex_ ? pressedIndex_ : -1;
            pressedIndex_ = -1;
            pressScroll_ = -1;
            dragged_ = false;
            RequestRedraw(true);
            if (tapped < 0) return true;
            ItemStatus status = ITEM_SELECTED;
            // Tapping the marked row of a radio list keeps it marked and reports ITEM_CHECKED
            // again, while a check box row toggles. Other styles report ITEM_SELECTED and change
            // no mark.
            if (IsRadio(style_)) {
                for (Item& it : items_) it.checked = false;
                items_[tapped].checked = true;
                status = ITEM_CHECKED;
            } else if (IsMark(style_)) {
                items_[tapped].checked = !items_[tapped].checked;
                status = items_[tapped].checked ? ITEM_CHECKED : ITEM_UNCHECKED;
            }
            // Copied before the calls, so a listener that removes items does not change the id
            // that later listeners receive. By now the marks and press state are already up to
            // date.
            const int itemId = items_[tapped].id;
            kv::ui::NotifyEach(*this, listeners_, [&](IItemEventListener& l) {
                l.OnItemStateChanged(*this, tapped, itemId, status);
            });
            return true;
        }
    }
    return true;
}

// Returns false, and asks for no redraw, when the offset cannot move: at the end in that
// direction, or when all rows fit.
bool List::HandleScroll(PlatformKey, int dy) {
    if (!kv::listlook::ScrollBy(scroll_, dy, MaxScroll())) return false;
    RequestRedraw(true);
    return true;
}

// Searches only rows now in view, from the top, for an exact match of either shown line; of
// duplicates, the uppermost wins. The rectangle is cut to the view: with 40-pixel rows at offset
// 50, row 1 gives y = 0 and height 30. On false, `row` is left untouched.
bool List::FindItemRow(PlatformKey, const String& text, Rectangle& row) const {
    int w = 0, h = 0;
    look::VisibleSize(*this, w, h);
    const int rowH = RowHeight();
    for (int i = scroll_ / rowH; i < GetItemCount(); ++i) {
        const int top = i * rowH - scroll_;
        if (top >= h) break;
        const Item& item = items_[i];
        if (item.text1 != text && (format_ != LIST_ITEM_DOUBLE_TEXT || item.text2 != text)) continue;
        const int visTop = std::max(0, top), visBottom = std::min(h, top + rowH);
        if (visBottom <= visTop || w <= 0) continue;
        row = Rectangle(0, visTop, w, visBottom - visTop);
        return true;
    }
    return false;
}

bool List::FindItem(PlatformKey, const String& text, Point& centre) const {
    Rectangle row;
    if (!FindItemRow(kv::Platform(), text, row)) return false;
    centre = Point(row.x + row.width / 2, row.y + row.height / 2);
    if (IsRadio(style_) || IsMark(style_)) {
        // The mark, where the whole row shows; a tap anywhere on it does the same.
        int w = 0, h = 0;
        look::VisibleSize(*this, w, h);
        // Must use the same numbers as markX in Paint: at w = 240 the mark starts at 210 and its
        // centre is 219.
        centre.x = w - look::kMarkSize - 12 + look::kMarkSize / 2;
        // Recovers the uncut top of the row from its visible part. With 40-pixel rows, offset 50
        // and row.y = 0 this gives -10, so the mark's middle is at 10, not at 15, the middle of
        // the visible part. If the mark's middle is out of view, the visible middle is kept.
        const int top = (scroll_ + row.y) / RowHeight() * RowHeight() - scroll_;
        const int markY = top + RowHeight() / 2;
        if (markY >= row.y && markY < row.y + row.height) centre.y = markY;
    }
    return true;
}

}  // namespace Osp::Ui::Controls
