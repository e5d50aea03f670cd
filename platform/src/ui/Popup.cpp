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

Popup::Popup() { shown_ = false; }

Popup::~Popup() {
    auto& popups = kv::ui::State().popups;
    const bool wasShown = shown_ && std::find(popups.begin(), popups.end(), this) != popups.end();
    std::erase(popups, this);
    // Children hold pointers into their popup; let them go first.
    DeleteChildren(kv::Platform());
    if (wasShown && kv::Runtime::Get().loop) kv::Runtime::Get().loop->RequestRender();
}

result Popup::Construct(bool hasTitle, const Dimension& dim) {
    if (dim.width <= 0 || dim.height <= 0) return E_INVALID_ARG;
    auto& popups = kv::ui::State().popups;
    if (std::find(popups.begin(), popups.end(), this) != popups.end()) return E_INVALID_STATE;
    hasTitle_ = hasTitle;
    bounds_ = Rectangle((kv::kDisplayWidth - dim.width) / 2, (kv::kDisplayHeight - dim.height) / 2, dim.width,
                        dim.height);
    popups.push_back(this);
    return E_SUCCESS;
}

result Popup::SetTitleText(const String& title) {
    title_ = title;
    RequestRedraw(true);
    return E_SUCCESS;
}

Rectangle Popup::GetClientAreaBounds() const {
    Point o = ClientOrigin(kv::Platform());
    return Rectangle(0, 0, bounds_.width - 2 * kv::theme::kPopupBorder,
                     bounds_.height - o.y - kv::theme::kPopupBorder);
}

Point Popup::ClientOrigin(PlatformKey) const {
    return Point(kv::theme::kPopupBorder, hasTitle_ ? kv::theme::kPopupTitleHeight : kv::theme::kPopupBorder);
}

result Popup::SetShowState(bool state) {
    const bool changed = state != shown_;
    shown_ = state;
    if (state) {
        FitChildren();
        kv::ui::BringToTop(this);
        // A popup belongs to the screen it was shown over: another screen
        // made current meanwhile (the black screen) is not covered by it.
        owner_ = kv::ui::CurrentForm();
        ownerSerial_ = owner_ ? owner_->Serial(kv::Platform()) : 0;
    }
    if (changed) {
        kv::Runtime::Get().log.Write("popup", "\"title\":" + kv::EventLog::Quote(title_) +
                                                  ",\"shown\":" + (state ? "true" : "false"));
        if (!state) kv::ui::OnControlGone(this);
    }
    if (kv::Runtime::Get().loop) kv::Runtime::Get().loop->RequestRender();
    return E_SUCCESS;
}

void Popup::FitChildren() {
    // Controls placed beyond the popup's edge would be cut off and could not
    // be touched; the popup grows around them instead, staying centred.
    const Point o = ClientOrigin(kv::Platform());
    int right = 0, bottom = 0;
    for (Control* c : children_) {
        const Rectangle b = c->GetBounds();
        right = std::max(right, b.x + b.width);
        bottom = std::max(bottom, b.y + b.height);
    }
    const int width = std::min(kv::kDisplayWidth, std::max(bounds_.width, right + 2 * kv::theme::kPopupBorder));
    const int height =
        std::min(kv::kDisplayHeight, std::max(bounds_.height, bottom + o.y + kv::theme::kPopupBorder));
    if (width == bounds_.width && height == bounds_.height) return;
    bounds_ = Rectangle((kv::kDisplayWidth - width) / 2, (kv::kDisplayHeight - height) / 2, width, height);
}

bool Popup::IsVisibleNow(PlatformKey) const {
    if (!shown_) return false;
    if (!owner_) return true;
    // The screen it was shown over is gone: so is its place on the display.
    if (!Control::IsLive(kv::Platform(), owner_, ownerSerial_)) return false;
    return owner_ == kv::ui::CurrentForm();
}

result Popup::Show() {
    kv::ui::Compose();
    return E_SUCCESS;
}

void Popup::Paint(PlatformKey, Canvas& canvas) {
    if (cairo_t* cr = canvas.Context(kv::Platform()))
        kv::theme::PaintPopupFrame(cr, bounds_.width, bounds_.height, title_.ToUtf8(), hasTitle_);
}

}  // namespace Osp::Ui::Controls
