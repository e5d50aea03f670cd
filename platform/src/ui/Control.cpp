/*
 * Gives controls their shared behaviour: identity, bounds and state flags, redraw requests, a
 * drawing surface, listener lists and screen coordinates. A control enters the live table with a
 * fresh serial when constructed and leaves it in MarkGone or the destructor, so work posted for
 * later can check pointer and serial before touching it. Changes to bounds or flags go through
 * RequestRedraw, which marks the control and its parents and asks the event loop for a render,
 * while Draw and Show compose at once. Listeners are kept as raw pointers that the control never
 * deletes.
 */
#include "core/Runtime.h"
#include "graphics/Surface.h"
#include "ui/UiInternal.h"

#include <osp/controls.h>
#include <osp/graphics.h>
#include <osp/ui.h>

#include <cairo.h>

#include <algorithm>
#include <unordered_map>

using namespace Osp::Base;
using namespace Osp::Graphics;

namespace Osp::Ui {

namespace {
// A function-local static is built on first use, so a control constructed during static
// initialization still finds the table ready.
std::unordered_map<const Control*, std::uint64_t>& LiveControls() {
    static std::unordered_map<const Control*, std::uint64_t> live;
    return live;
}
// Only ever counts up, so a control built at a reused address gets a serial different from its
// predecessor's.
std::uint64_t g_nextSerial = 1;
}  // namespace

ITouchEventListener::~ITouchEventListener() = default;
IKeyEventListener::~IKeyEventListener() = default;
IActionEventListener::~IActionEventListener() = default;
IItemEventListener::~IItemEventListener() = default;
ITextEventListener::~ITextEventListener() = default;

Control::Control() : serial_(g_nextSerial++) { LiveControls()[this] = serial_; }

// Leaves the table first, so IsLive already answers false while OnControlGone runs. The derived
// parts are destroyed by now, and a dynamic_cast on this pointer no longer finds them.
Control::~Control() {
    LiveControls().erase(this);
    kv::ui::OnControlGone(this);
    if (surface_) cairo_surface_destroy(surface_);
}

// The pointer is only looked up, not dereferenced, so it may dangle. If a control with serial 7 is
// deleted and its address reused by one with serial 12, a check for 7 fails.
bool Control::IsLive(PlatformKey, const Control* control, std::uint64_t serial) {
    auto it = LiveControls().find(control);
    return it != LiveControls().end() && it->second == serial;
}

// Takes the control and its whole subtree out of the table while the objects still exist. Erasing
// a missing key does nothing, so the destructor can erase again.
void Control::MarkGone(PlatformKey) {
    LiveControls().erase(this);
    if (auto* c = dynamic_cast<Container*>(this))
        for (Control* child : c->Children(kv::Platform())) child->MarkGone(kv::Platform());
}

result Control::SetName(const String& name) {
    name_ = name;
    return E_SUCCESS;
}

// A negative size is refused before anything changes. Zero is accepted, but GetCanvasN then
// returns null.
result Control::SetBounds(const Rectangle& rect) {
    if (rect.width < 0 || rect.height < 0) return E_INVALID_ARG;
    bounds_ = rect;
    RequestRedraw(true);
    return E_SUCCESS;
}

result Control::SetBounds(int x, int y, int width, int height) { return SetBounds(Rectangle(x, y, width, height)); }

result Control::SetPosition(int x, int y) { return SetBounds(Rectangle(x, y, bounds_.width, bounds_.height)); }

result Control::SetSize(int width, int height) { return SetBounds(Rectangle(bounds_.x, bounds_.y, width, height)); }

result Control::SetShowState(bool state) {
    shown_ = state;
    RequestRedraw(true);
    return E_SUCCESS;
}

result Control::SetEnabled(bool enable) {
    enabled_ = enable;
    RequestRedraw(true);
    return E_SUCCESS;
}

// Marks the parents too, then composes before returning instead of waiting for the loop.
result Control::Draw() {
    SetNeedsDraw(kv::Platform(), true);
    for (Control* c = parent_; c; c = c->parent_) c->SetNeedsDraw(kv::Platform(), true);
    kv::ui::Compose();
    return E_SUCCESS;
}

// Composes what is already marked; it neither marks this control nor changes its show state.
result Control::Show() {
    kv::ui::Compose();
    return E_SUCCESS;
}

void Control::RequestRedraw(bool show) const {
    // The form holding the control draws again; platform controls are
    // painted at composition anyway.
    for (const Control* c = this; c; c = c->parent_) c->SetNeedsDraw(kv::Platform(), true);
    // Redrawing the frame redraws what it shows.
    if (auto* frame = dynamic_cast<const Controls::Frame*>(this))
        if (Controls::Form* form = frame->GetCurrentForm()) form->SetNeedsDraw(kv::Platform(), true);
    // A form that is not shown draws when it is made current; nothing on the
    // display changes meanwhile.
    const Control* window = this;
    while (window->parent_ && !dynamic_cast<const Controls::Frame*>(window->parent_)) window = window->parent_;
    // With no frame above, this cast is null and the render is still requested. For a form that is
    // not current, the marks set above stay behind for its later drawing.
    if (auto* frame = dynamic_cast<const Controls::Frame*>(window->parent_))
        if (dynamic_cast<const Controls::Form*>(window) && frame->GetCurrentForm() != window) return;
    if (kv::Runtime::Get().loop) kv::Runtime::Get().loop->RequestRender();
}

// Takes ownership of the list: it is handed to the handler or deleted with its elements, also when
// there is no loop or the control has gone.
void Control::SendUserEvent(RequestId requestId, const Collection::IList* args) const {
    kv::EventLoop* loop = kv::Runtime::Get().loop;
    auto* list = const_cast<Collection::IList*>(args);
    if (!loop) {
        if (list) {
            list->RemoveAll(true);
            delete list;
        }
        return;
    }
    Control* self = const_cast<Control*>(this);
    // Copied now because the control may be deleted before the task runs, when reading its member
    // would be invalid.
    const std::uint64_t serial = serial_;
    loop->Post([self, serial, requestId, list] {
        if (IsLive(kv::Platform(), self, serial)) {
            self->OnUserEventReceivedN(requestId, list);
        } else if (list) {
            list->RemoveAll(true);
            delete list;
        }
    });
}

Canvas* Control::GetCanvasN() const { return GetCanvasN(Rectangle(0, 0, bounds_.width, bounds_.height)); }

// The caller owns the returned canvas. Null means an empty control, or a surface or canvas that
// could not be made.
Canvas* Control::GetCanvasN(const Rectangle& area) const {
    if (bounds_.width <= 0 || bounds_.height <= 0) return nullptr;
    if (!surface_) {
        // A form covers the display, over black: without an alpha channel
        // it looks the same there and is copied instead of blended.
        const bool opaque = dynamic_cast<const Controls::Form*>(this) != nullptr;
        surface_ = kv::graphics::NewSurface(opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, bounds_.width,
                                            bounds_.height);
        // Resetting the pointer after a failure lets a later call try again.
        if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(surface_);
            surface_ = nullptr;
            return nullptr;
        }
    }
    auto* canvas = new Canvas();
    // Cuts the area at the right and bottom edges: in a control 100 wide, an area at x 80 with
    // width 50 is cut to 20.
    Rectangle clip(area.x, area.y, std::min(area.width, bounds_.width - area.x),
                   std::min(area.height, bounds_.height - area.y));
    if (IsFailed(canvas->ConstructOn(kv::Platform(), surface_, clip, Point(area.x, area.y)))) {
        delete canvas;
        return nullptr;
    }
    return canvas;
}

void Control::AddTouchEventListener(const ITouchEventListener& listener) {
    auto* l = const_cast<ITouchEventListener*>(&listener);
    // A listener added twice is kept once, so one removal is enough.
    if (std::find(touchListeners_.begin(), touchListeners_.end(), l) == touchListeners_.end())
        touchListeners_.push_back(l);
}

void Control::RemoveTouchEventListener(const ITouchEventListener& listener) {
    std::erase(touchListeners_, const_cast<ITouchEventListener*>(&listener));
}

void Control::AddKeyEventListener(const IKeyEventListener& listener) {
    auto* l = const_cast<IKeyEventListener*>(&listener);
    if (std::find(keyListeners_.begin(), keyListeners_.end(), l) == keyListeners_.end()) keyListeners_.push_back(l);
}

void Control::RemoveKeyEventListener(const IKeyEventListener& listener) {
    std::erase(keyListeners_, const_cast<IKeyEventListener*>(&listener));
}

result Control::OnInitializing() { return E_SUCCESS; }
result Control::OnTerminating() { return E_SUCCESS; }
result Control::OnDraw() { return E_SUCCESS; }

// The handler owns the list, so an override has to free it as this default does.
void Control::OnUserEventReceivedN(RequestId, Collection::IList* args) {
    if (args) {
        args->RemoveAll(true);
        delete args;
    }
}

void Control::Paint(PlatformKey, Canvas&) {}

bool Control::HandleTouch(PlatformKey, TouchPhase, const Point&) { return false; }

bool Control::HandleScroll(PlatformKey, int) { return false; }

String Control::GetVisibleText(PlatformKey) const { return String(); }

void Control::DeliverKey(PlatformKey, KeyCode code, bool pressed) {
    kv::ui::NotifyEach(*this, keyListeners_, [&](IKeyEventListener& l) {
        if (pressed) l.OnKeyPressed(*this, code);
        else l.OnKeyReleased(*this, code);
    });
}

// False means there were no listeners; true says nothing about what they did with the touch.
bool Control::DeliverTouchToListeners(PlatformKey, TouchPhase phase, const Point& point, const TouchEventInfo& info) {
    if (touchListeners_.empty()) return false;
    kv::ui::NotifyEach(*this, touchListeners_, [&](ITouchEventListener& l) {
        switch (phase) {
            case TOUCH_PHASE_PRESS: l.OnTouchPressed(*this, point, info); break;
            case TOUCH_PHASE_MOVE: l.OnTouchMoved(*this, point, info); break;
            case TOUCH_PHASE_RELEASE: l.OnTouchReleased(*this, point, info); break;
        }
    });
    return true;
}

// Adds up places along the parents. A control at (10, 5) in a parent at (0, 40), with client
// origin (0, 30) and child offset (0, -20), is at (10, 55).
Point Control::ScreenOrigin(PlatformKey) const {
    Point p(bounds_.x, bounds_.y);
    for (const Container* c = parent_; c; c = c->GetParent()) {
        Point co = c->ClientOrigin(kv::Platform());
        Point off = c->ChildOffset(kv::Platform());
        Rectangle b = c->GetBounds();
        p.x += b.x + co.x + off.x;
        p.y += b.y + co.y + off.y;
    }
    return p;
}

// Looks only at the show flags of the control and its parents, not at whether its bounds lie
// inside the display.
bool Control::IsOnScreen(PlatformKey) const {
    for (const Control* c = this; c; c = c->GetParent())
        if (!c->GetShowState()) return false;
    return true;
}

}  // namespace Osp::Ui
