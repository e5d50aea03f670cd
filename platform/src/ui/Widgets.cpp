// The platform-drawn controls: labels, scroll panels, buttons, check buttons
// and radio groups.
#include "core/Runtime.h"
#include "ui/Theme.h"
#include "ui/UiInternal.h"

#include <osp/controls.h>

#include <cairo.h>

#include <algorithm>

using namespace Osp::Base;
using namespace Osp::Graphics;

namespace Osp::Ui::Controls {

namespace {

// Ids below -1 reach no listener, while -1 and everything from 0 up is passed on. A listener may
// delete the source from inside the call, so callers make this their last step and touch no member
// afterwards.
void FireAction(const Control& source, const std::vector<IActionEventListener*>& listeners, int actionId) {
    if (actionId < 0 && actionId != -1) return;
    kv::ui::NotifyEach(source, listeners, [&](IActionEventListener& l) { l.OnActionPerformed(source, actionId); });
}

// Listeners are compared by address, so one that is added twice is called once per action and a
// single removal takes it out.
void AddUnique(std::vector<IActionEventListener*>& v, const IActionEventListener& l) {
    auto* p = const_cast<IActionEventListener*>(&l);
    if (std::find(v.begin(), v.end(), p) == v.end()) v.push_back(p);
}

// `local` counts from the control's own top left corner, which is why only the size of `bounds`
// matters. The right and bottom edges lie outside: a width of 100 accepts x from 0 to 99.
bool Inside(const Rectangle& bounds, const Point& local) {
    return local.x >= 0 && local.y >= 0 && local.x < bounds.width && local.y < bounds.height;
}

}  // namespace

// ---- Label ----

Label::Label() = default;

Label::~Label() { delete background_; }

// A zero size is accepted. A negative one is refused before any member changes.
result Label::Construct(const Rectangle& rect, const String& text) {
    if (rect.width < 0 || rect.height < 0) return E_INVALID_ARG;
    bounds_ = rect;
    text_ = text;
    return E_SUCCESS;
}

result Label::SetText(const String& text) {
    text_ = text;
    RequestRedraw(true);
    return E_SUCCESS;
}

// The new bitmap is built completely before the old one is deleted, so a failed call leaves the
// label with the background it had.
result Label::SetBackgroundBitmap(const Bitmap& bitmap) {
    auto* copy = new Bitmap();
    if (IsFailed(copy->Construct(bitmap))) {
        delete copy;
        return E_INVALID_ARG;
    }
    delete background_;
    background_ = copy;
    RequestRedraw(true);
    return E_SUCCESS;
}

// Draws the background stretched to the label's size, then the text over it. Either may be absent.
void Label::Paint(PlatformKey, Canvas& canvas) {
    cairo_t* cr = canvas.Context(kv::Platform());
    if (!cr) return;
    if (background_ && background_->Surface(kv::Platform())) {
        const int bw = background_->GetWidth(), bh = background_->GetHeight();
        if (bw > 0 && bh > 0) {
            // The clip and the scale below apply to the picture alone; without the restore, the
            // text would be stretched too.
            cairo_save(cr);
            cairo_rectangle(cr, 0, 0, bounds_.width, bounds_.height);
            cairo_clip(cr);
            // A bitmap 120 wide in a label 240 wide gives a factor of 2. The clip was set before
            // this, so it stays in label pixels.
            cairo_scale(cr, double(bounds_.width) / bw, double(bounds_.height) / bh);
            cairo_set_source_surface(cr, background_->Surface(kv::Platform()), 0, 0);
            // At equal sizes nearest-pixel sampling copies the picture unblurred; any stretching
            // gets the smoother filter.
            cairo_pattern_set_filter(cairo_get_source(cr), (bw == bounds_.width && bh == bounds_.height)
                                                               ? CAIRO_FILTER_NEAREST
                                                               : CAIRO_FILTER_GOOD);
            // Repeats the border pixels outward, so that smoothing at the edges does not mix in
            // transparency.
            cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
            cairo_paint(cr);
            cairo_restore(cr);
        }
    }
    if (!text_.IsEmpty()) {
        kv::theme::Rgba c{textColor_.red / 255.0, textColor_.green / 255.0, textColor_.blue / 255.0,
                          textColor_.alpha / 255.0};
        int w = 0, h = 0;
        kv::theme::MeasureText(text_.ToUtf8(), textSize_, false, bounds_.width, w, h);
        // Centres the text vertically: text 16 high in a label 40 high starts at y 12. Text taller
        // than the label starts at 0, so its first line stays visible.
        kv::theme::DrawText(cr, 0, std::max(0, (bounds_.height - h) / 2), text_.ToUtf8(), textSize_, c, false,
                            bounds_.width);
    }
}

// ---- ScrollPanel ----

ScrollPanel::ScrollPanel() = default;

ScrollPanel::~ScrollPanel() = default;

result ScrollPanel::Construct(const Rectangle& rect) {
    if (rect.width < 0 || rect.height < 0) return E_INVALID_ARG;
    bounds_ = rect;
    return E_SUCCESS;
}

// The lowest bottom edge among the children, not the sum of their heights: a child at y 300 with
// height 50 gives 350. An empty panel gives 0.
int ScrollPanel::ContentHeight(PlatformKey) const {
    int h = 0;
    for (Control* c : children_) h = std::max(h, c->GetBounds().y + c->GetBounds().height);
    return h;
}

// A panel may reach below its form's client area, and the hidden part must still be reachable by
// scrolling. At y 50 with height 400 in a client area 360 high, 310 pixels count as visible.
int ScrollPanel::VisibleHeight(PlatformKey) const {
    int h = bounds_.height;
    if (auto* form = dynamic_cast<Form*>(GetParent())) h = std::min(h, form->GetClientAreaBounds().height - bounds_.y);
    return std::max(0, h);
}

result ScrollPanel::SetScrollPosition(int position) {
    // Content 500 high in a view of 310 allows positions 0 to 190. Content that fits gives a
    // maximum of 0, which pins the panel to the top.
    const int maxScroll = std::max(0, ContentHeight(kv::Platform()) - VisibleHeight(kv::Platform()));
    scroll_ = std::clamp(position, 0, maxScroll);
    RequestRedraw(true);
    return E_SUCCESS;
}

void ScrollPanel::Paint(PlatformKey, Canvas& canvas) {}

void ScrollPanel::PaintOverlay(PlatformKey, Canvas& canvas) {
    // A thin position bar while the content is taller than the panel.
    cairo_t* cr = canvas.Context(kv::Platform());
    const int content = ContentHeight(kv::Platform());
    const int view = VisibleHeight(kv::Platform());
    // Leaving when the content fits also keeps `content - view` above zero for the division below.
    if (!cr || content <= view || view <= 0) return;
    // The bar takes the same share of the view as the view takes of the content, but at least 24
    // pixels. With view 310 and content 500 it is 192.2 long, and at scroll 95 of 190 it starts at
    // 58.9, half of the free 117.8.
    const double barH = std::max(24.0, double(view) * view / content);
    const double y = (view - barH) * scroll_ / double(content - view);
    cairo_save(cr);
    const double x = bounds_.width - 5, w = 3, r = 1.5;
    cairo_new_sub_path(cr);
    // Four quarter circles, clockwise from the top left; cairo joins them with straight lines. The
    // bar is inset by 2 pixels at both ends.
    cairo_arc(cr, x + r, y + 2 + r, r, 3.14159, 1.5 * 3.14159);
    cairo_arc(cr, x + w - r, y + 2 + r, r, 1.5 * 3.14159, 0);
    cairo_arc(cr, x + w - r, y + barH - 2 - r, r, 0, 0.5 * 3.14159);
    cairo_arc(cr, x + r, y + barH - 2 - r, r, 0.5 * 3.14159, 3.14159);
    cairo_close_path(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, dragging_ ? 0.7 : 0.45);
    cairo_fill(cr);
    cairo_restore(cr);
}

bool ScrollPanel::HandleTouch(PlatformKey, TouchPhase phase, const Point& local) {
    switch (phase) {
        case TOUCH_PHASE_PRESS:
            dragging_ = true;
            dragStartY_ = local.y;
            dragStartScroll_ = scroll_;
            break;
        case TOUCH_PHASE_MOVE:
            // Measured from where the drag began, not from the last move, so clamping at an end
            // adds up no error. Starting at scroll 30, a finger going from y 200 to 150 gives 80.
            if (dragging_) SetScrollPosition(dragStartScroll_ - (local.y - dragStartY_));
            break;
        case TOUCH_PHASE_RELEASE:
            // The release carries a position of its own, which may differ from that of the last
            // move.
            if (dragging_) SetScrollPosition(dragStartScroll_ - (local.y - dragStartY_));
            dragging_ = false;
            RequestRedraw(true);
            break;
    }
    return true;
}

// Returns false when clamping left the position unchanged, as at either end or with content that
// fits.
bool ScrollPanel::HandleScroll(PlatformKey, int dy) {
    const int before = scroll_;
    SetScrollPosition(scroll_ + dy);
    return scroll_ != before;
}

// ---- Button ----

Button::Button() = default;

Button::~Button() = default;

result Button::Construct(const Rectangle& rect, const String& text) {
    if (rect.width < 0 || rect.height < 0) return E_INVALID_ARG;
    bounds_ = rect;
    text_ = text;
    return E_SUCCESS;
}

void Button::AddActionEventListener(const IActionEventListener& listener) { AddUnique(listeners_, listener); }

void Button::RemoveActionEventListener(const IActionEventListener& listener) {
    std::erase(listeners_, const_cast<IActionEventListener*>(&listener));
}

result Button::SetText(const String& text) {
    text_ = text;
    RequestRedraw(true);
    return E_SUCCESS;
}

void Button::Paint(PlatformKey, Canvas& canvas) {
    if (cairo_t* cr = canvas.Context(kv::Platform()))
        kv::theme::PaintButton(cr, bounds_.width, bounds_.height, text_.ToUtf8(), pressed_);
}

// Sliding off the button lifts it and sliding back presses it again. The action fires only if the
// finger is released inside while the button is pressed.
bool Button::HandleTouch(PlatformKey, TouchPhase phase, const Point& local) {
    switch (phase) {
        case TOUCH_PHASE_PRESS: pressed_ = true; break;
        case TOUCH_PHASE_MOVE: pressed_ = Inside(bounds_, local); break;
        case TOUCH_PHASE_RELEASE: {
            const bool act = pressed_ && Inside(bounds_, local);
            // State and redraw are settled before the listeners run, since one of them may delete
            // this button.
            pressed_ = false;
            RequestRedraw(true);
            if (act) FireAction(*this, listeners_, actionId_);
            return true;
        }
    }
    RequestRedraw(true);
    return true;
}

// ---- CheckButton ----

CheckButton::CheckButton() = default;

CheckButton::~CheckButton() {
    // Takes this button out of the group's list, which would otherwise keep a dangling pointer.
    if (group_) group_->OnButtonGone(kv::Platform(), *this);
}

// The unnamed parameters are accepted and ignored.
result CheckButton::Construct(const Rectangle& rect, CheckButtonStyle style, BackgroundStyle, bool,
                              const String& text, GroupStyle) {
    if (rect.width < 0 || rect.height < 0) return E_INVALID_ARG;
    bounds_ = rect;
    style_ = style;
    text_ = text;
    return E_SUCCESS;
}

void CheckButton::SetActionId(int checkedActionId, int uncheckedActionId, int selectedActionId) {
    checkedId_ = checkedActionId;
    uncheckedId_ = uncheckedActionId;
    selectedId_ = selectedActionId;
}

void CheckButton::AddActionEventListener(const IActionEventListener& listener) { AddUnique(listeners_, listener); }

void CheckButton::RemoveActionEventListener(const IActionEventListener& listener) {
    std::erase(listeners_, const_cast<IActionEventListener*>(&listener));
}

// Fires no action; only touches do. Selecting makes the group untick the others through this same
// method, and as those calls pass false, they do not come back to the group.
void CheckButton::SetSelected(bool select) {
    if (selected_ == select) return;
    selected_ = select;
    if (select && group_) group_->OnButtonSelected(kv::Platform(), *this);
    RequestRedraw(true);
}

void CheckButton::Paint(PlatformKey, Canvas& canvas) {
    const bool radio = style_ == CHECK_BUTTON_STYLE_RADIO || style_ == CHECK_BUTTON_STYLE_RADIO_WITH_DIVIDER;
    if (cairo_t* cr = canvas.Context(kv::Platform()))
        kv::theme::PaintCheckButton(cr, bounds_.width, bounds_.height, text_.ToUtf8(), radio, selected_, pressed_);
}

bool CheckButton::HandleTouch(PlatformKey, TouchPhase phase, const Point& local) {
    switch (phase) {
        case TOUCH_PHASE_PRESS: pressed_ = true; break;
        case TOUCH_PHASE_MOVE: pressed_ = Inside(bounds_, local); break;
        case TOUCH_PHASE_RELEASE: {
            const bool act = pressed_ && Inside(bounds_, local);
            pressed_ = false;
            RequestRedraw(true);
            if (!act) return true;
            const bool radio = style_ == CHECK_BUTTON_STYLE_RADIO || style_ == CHECK_BUTTON_STYLE_RADIO_WITH_DIVIDER;
            if (radio && selected_) {
                // A radio button cannot be unticked by touching it again.
                if (selectedId_ != -1) FireAction(*this, listeners_, selectedId_);
                return true;
            }
            // The tick and the group are up to date before the listeners hear of it, so a listener
            // that asks for the selected item gets the new one. Radio buttons unticked on the way
            // send no action.
            SetSelected(!selected_);
            FireAction(*this, listeners_, selected_ ? checkedId_ : uncheckedId_);
            return true;
        }
    }
    RequestRedraw(true);
    return true;
}

// ---- RadioGroup ----

RadioGroup::RadioGroup() { shown_ = true; }

// The group does not own its buttons. They are detached here because a button that outlives the
// group would call it from its destructor.
RadioGroup::~RadioGroup() {
    for (CheckButton* b : buttons_) b->SetGroup(kv::Platform(), nullptr);
}

result RadioGroup::Construct() { return E_SUCCESS; }

result RadioGroup::Add(const CheckButton& button) {
    auto* b = const_cast<CheckButton*>(&button);
    if (std::find(buttons_.begin(), buttons_.end(), b) != buttons_.end()) return E_INVALID_ARG;
    buttons_.push_back(b);
    b->SetGroup(kv::Platform(), this);
    // A button that arrives selected unticks those already in the group, so the last one added
    // wins.
    if (b->IsSelected()) OnButtonSelected(kv::Platform(), *b);
    return E_SUCCESS;
}

result RadioGroup::Remove(const CheckButton& button) {
    auto* b = const_cast<CheckButton*>(&button);
    auto it = std::find(buttons_.begin(), buttons_.end(), b);
    if (it == buttons_.end()) return E_OBJ_NOT_FOUND;
    buttons_.erase(it);
    b->SetGroup(kv::Platform(), nullptr);
    return E_SUCCESS;
}

result RadioGroup::SetSelectedItem(const CheckButton& button) {
    auto* b = const_cast<CheckButton*>(&button);
    if (std::find(buttons_.begin(), buttons_.end(), b) == buttons_.end()) return E_OBJ_NOT_FOUND;
    b->SetSelected(true);
    // SetSelected returns early if the button was already selected and then does not reach the
    // group; this call unticks the others in that case too.
    OnButtonSelected(kv::Platform(), *b);
    return E_SUCCESS;
}

// Null when no button is selected or the group is empty.
CheckButton* RadioGroup::GetSelectedItem() const {
    for (CheckButton* b : buttons_)
        if (b->IsSelected()) return b;
    return nullptr;
}

void RadioGroup::OnButtonSelected(PlatformKey, CheckButton& button) {
    for (CheckButton* b : buttons_)
        if (b != &button && b->IsSelected()) b->SetSelected(false);
}

// Called from the button's destructor, so it only drops the pointer and calls nothing on the
// button.
void RadioGroup::OnButtonGone(PlatformKey, CheckButton& button) { std::erase(buttons_, &button); }

}  // namespace Osp::Ui::Controls
