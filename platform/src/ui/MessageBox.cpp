/*
 * Runs a modal message box: the caller's thread stays inside ShowAndWait, which runs a nested
 * event loop until the box closes. ShowAndWait lays the box out, builds its buttons and lists the
 * box in the UI state's openBoxes, which text input checks before it delivers anything. A button
 * press or the time-out ends up in CloseWith, which stores the result and clears open_, the flag
 * the nested loop watches. Construct must come first, as it stores the texts, style and time-out
 * that ShowAndWait and Paint lay out again.
 */
#include "core/Runtime.h"
#include "ui/Theme.h"
#include "ui/UiInternal.h"
#include "ui/UiState.h"

#include <osp/controls.h>

#include <cairo.h>

#include <algorithm>

using namespace Osp::Base;
using namespace Osp::Graphics;

namespace Osp::Ui::Controls {

namespace {

// The box's own buttons report here.
class BoxButtonListener : public IActionEventListener {
public:
    explicit BoxButtonListener(MessageBox& box) : box_(box) {}
    void OnActionPerformed(const Control&, int actionId) override { box_.CloseWith(kv::Platform(), actionId); }

private:
    // A reference only, so the box must outlive the listener; ShowAndWait keeps the listener on
    // its stack.
    MessageBox& box_;
};

// The order here is the order on screen from left to right, and ShowAndWait pairs these entries by
// index with the layout's rectangles. MSGBOX_STYLE_NONE falls to the default and yields no
// buttons.
std::vector<std::pair<const char*, int>> ButtonsOf(MessageBoxStyle style) {
    switch (style) {
        case MSGBOX_STYLE_OK: return {{"OK", MSGBOX_RESULT_OK}};
        case MSGBOX_STYLE_CANCEL: return {{"Cancel", MSGBOX_RESULT_CANCEL}};
        case MSGBOX_STYLE_OKCANCEL: return {{"OK", MSGBOX_RESULT_OK}, {"Cancel", MSGBOX_RESULT_CANCEL}};
        case MSGBOX_STYLE_YESNO: return {{"Yes", MSGBOX_RESULT_YES}, {"No", MSGBOX_RESULT_NO}};
        case MSGBOX_STYLE_YESNOCANCEL:
            return {{"Yes", MSGBOX_RESULT_YES}, {"No", MSGBOX_RESULT_NO}, {"Cancel", MSGBOX_RESULT_CANCEL}};
        default: return {};
    }
}

}  // namespace

MessageBox::MessageBox() { shown_ = false; }

// Does nothing when the box is not listed, so a box that was never shown can be destroyed too.
MessageBox::~MessageBox() { std::erase(kv::ui::State().openBoxes, this); }

result MessageBox::Construct(const String& title, const String& text, MessageBoxStyle style, unsigned long timeout) {
    if (style < MSGBOX_STYLE_NONE || style > MSGBOX_STYLE_YESNOCANCEL) return E_INVALID_ARG;
    title_ = title;
    text_ = text;
    style_ = style;
    timeout_ = timeout;
    std::vector<std::string> labels;
    for (auto& [label, id] : ButtonsOf(style)) labels.push_back(label);
    kv::theme::MessageBoxLayout layout = kv::theme::LayoutMessageBox(title.ToUtf8(), text.ToUtf8(), labels);
    bounds_ = layout.box;
    return E_SUCCESS;
}

result MessageBox::ShowAndWait(int& modalResult) {
    kv::Runtime& rt = kv::Runtime::Get();
    // A box that is already open is refused, since one object holds only one result and one set of
    // buttons.
    if (!rt.loop || !rt.device.events || open_) return E_INVALID_STATE;
    // A box without buttons and without time-out could never close.
    const unsigned long timeout = (style_ == MSGBOX_STYLE_NONE && timeout_ == 0) ? 3000 : timeout_;

    std::vector<std::string> labels;
    auto buttons = ButtonsOf(style_);
    for (auto& [label, id] : buttons) labels.push_back(label);
    kv::theme::MessageBoxLayout layout = kv::theme::LayoutMessageBox(title_.ToUtf8(), text_.ToUtf8(), labels);
    bounds_ = layout.box;
    BoxButtonListener listener(*this);
    for (size_t i = 0; i < buttons.size() && i < layout.buttons.size(); ++i) {
        auto* b = new Button();
        Rectangle r = layout.buttons[i];
        // The layout gives display coordinates while children are placed relative to the box. A
        // lone 80-pixel button at display x 80 in a box at x 16 is placed at x 64.
        b->Construct(Rectangle(r.x - bounds_.x, r.y - bounds_.y, r.width, r.height), String(buttons[i].first));
        b->SetActionId(buttons[i].second);
        b->AddActionEventListener(listener);
        AddControl(*b);
    }

    open_ = true;
    shown_ = true;
    // Stands as the answer if the loop ends without any call to CloseWith.
    result_ = MSGBOX_RESULT_CLOSE;
    kv::ui::State().openBoxes.push_back(this);
    rt.log.Write("msgbox", "\"text\":" + kv::EventLog::Quote(text_) + ",\"style\":" + std::to_string(style_) +
                               ",\"timeout\":" + std::to_string(timeout_));
    rt.loop->RequestRender();
    rt.loop->RunModal(
        *rt.device.events,
        [&] {
            if (timeout > 0) rt.loop->AddTimer(static_cast<std::int64_t>(timeout), [this] { CloseWith(kv::Platform(), MSGBOX_RESULT_CLOSE); });
        },
        [this] { return !open_; });
    open_ = false;
    shown_ = false;
    std::erase(kv::ui::State().openBoxes, this);
    // The buttons go now; nothing on the stack refers to them any more.
    DeleteChildren(kv::Platform());
    modalResult = result_;
    rt.log.Write("msgbox_result", "\"result\":" + std::to_string(result_));
    rt.loop->RequestRender();
    return E_SUCCESS;
}

void MessageBox::CloseWith(PlatformKey, int modalResult) {
    // The first close wins: a later press or time-out cannot overwrite the result.
    if (!open_) return;
    result_ = modalResult;
    open_ = false;
}

void MessageBox::Paint(PlatformKey, Canvas& canvas) {
    cairo_t* cr = canvas.Context(kv::Platform());
    if (!cr) return;
    std::vector<std::string> labels;
    for (auto& [label, id] : ButtonsOf(style_)) labels.push_back(label);
    kv::theme::MessageBoxLayout layout = kv::theme::LayoutMessageBox(title_.ToUtf8(), text_.ToUtf8(), labels);
    cairo_save(cr);
    // The layout is in display coordinates; the canvas origin is the box.
    cairo_translate(cr, -bounds_.x, -bounds_.y);
    kv::theme::PaintMessageBox(cr, layout, title_.ToUtf8(), text_.ToUtf8());
    cairo_restore(cr);
}

// Touches on the box outside its buttons are reported as handled, whatever their phase or place.
bool MessageBox::HandleTouch(PlatformKey, TouchPhase phase, const Point& local) { return true; }

}  // namespace Osp::Ui::Controls
