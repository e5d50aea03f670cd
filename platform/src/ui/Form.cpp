/*
 * Implements the full-screen frame and the forms shown in it. The frame keeps a plain pointer to
 * its current form, which must be its child, and a form clears that pointer when destroyed. The
 * frame paints nothing; a form copies its own drawing surface to the canvas. The form style
 * decides whether the client area, and with it the client origin, starts below the indicator.
 */
#include "core/Runtime.h"
#include "ui/UiInternal.h"
#include "ui/UiState.h"

#include <osp/controls.h>

#include <cairo.h>

using namespace Osp::Base;
using namespace Osp::Graphics;

namespace Osp::Ui::Controls {

Frame::Frame() { bounds_ = Rectangle(0, 0, kv::kDisplayWidth, kv::kDisplayHeight); }

Frame::~Frame() = default;

result Frame::SetCurrentForm(const Form& form) {
    auto* f = const_cast<Form*>(&form);
    if (f->GetParent() != this) return E_INVALID_ARG;
    // Only a real change is logged; choosing the same form again just redraws it.
    if (current_ != f) {
        current_ = f;
        kv::Runtime::Get().log.Write("form", "\"name\":" + kv::EventLog::Quote(f->GetName()));
    }
    f->RequestRedraw(true);
    return E_SUCCESS;
}

void Frame::ForgetForm(PlatformKey, const Form* form) {
    if (current_ == form) current_ = nullptr;
}

void Frame::Paint(PlatformKey, Canvas&) {}

Form::Form() = default;

Form::~Form() {
    // State may have no frame by now, hence the test.
    if (kv::ui::State().frame) kv::ui::State().frame->ForgetForm(kv::Platform(), this);
}

result Form::Construct(unsigned long formStyle) {
    // A second call is refused, leaving the first style in force.
    if (constructed_) return E_INVALID_STATE;
    style_ = formStyle;
    bounds_ = Rectangle(0, 0, kv::kDisplayWidth, kv::kDisplayHeight);
    constructed_ = true;
    return E_SUCCESS;
}

result Form::SetOrientation(Orientation orientation) {
    orientation_ = orientation;
    return E_SUCCESS;
}

OrientationStatus Form::GetOrientationStatus() const {
    return static_cast<OrientationStatus>(kv::Runtime::Get().device.orientationStatus);
}

Rectangle Form::GetClientAreaBounds() const {
    if (style_ & FORM_STYLE_INDICATOR)
        return Rectangle(0, kv::kIndicatorHeight, kv::kDisplayWidth, kv::kDisplayHeight - kv::kIndicatorHeight);
    return Rectangle(0, 0, kv::kDisplayWidth, kv::kDisplayHeight);
}

Point Form::ClientOrigin(PlatformKey) const {
    const Rectangle r = GetClientAreaBounds();
    return Point(r.x, r.y);
}

void Form::Paint(PlatformKey, Canvas& canvas) {
    // What OnDraw left on the form's own surface.
    cairo_t* cr = canvas.Context(kv::Platform());
    // Without a surface there is nothing to copy, and the canvas stays untouched.
    if (!surface_ || !cr) return;
    cairo_save(cr);
    cairo_set_source_surface(cr, surface_, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
}

}  // namespace Osp::Ui::Controls
