// Composition of the display and the routing of input to controls.
#include "core/Runtime.h"
#include "graphics/PngFile.h"
#include "system/ScreenHold.h"
#include "ui/Input.h"
#include "ui/ListInput.h"
#include "ui/TextEntry.h"
#include "ui/Theme.h"
#include "ui/UiInternal.h"
#include "ui/UiState.h"

#include <osp/controls.h>

#include <cairo.h>

#include <algorithm>
#include <ctime>

using namespace Osp::Base;
using namespace Osp::Graphics;
using namespace Osp::Ui;
using namespace Osp::Ui::Controls;

namespace kv::ui {

namespace {

// How the rest of a gesture is routed once its press is done. None and Swallow both carry no
// target, so Touch delivers nothing for either; Swallow marks a gesture still under way whose
// moves and release are to be lost.
enum class CaptureMode { None, Control, FormListeners, Swallow };

// What the current gesture began on. The target may be deleted between two touches, so the pointer
// is used only after IsLive has accepted it together with its serial. The start point is in
// display coordinates and is handed to form listeners with each later move.
struct Capture {
    CaptureMode mode = CaptureMode::None;
    Control* target = nullptr;
    std::uint64_t serial = 0;
    Point start;
} g_capture;

// Turns a display point into one relative to the control's corner: with the corner at (10, 40), a
// touch at (15, 50) becomes (5, 10).
Point Local(const Control& c, int x, int y) {
    Point o = c.ScreenOrigin(kv::Platform());
    return Point(x - o.x, y - o.y);
}

MessageBox* TopBox() {
    auto& boxes = kv::ui::State().openBoxes;
    return boxes.empty() ? nullptr : boxes.back();
}

// Moves the origin twice, since a container draws itself from its corner but its children from its
// client area. With bounds at (20, 100) and a client origin of (0, 30), Paint starts at (20, 100)
// and the children at (20, 130). Save and restore keep both moves from shifting what is painted
// next.
void PaintSubtree(Canvas& canvas, Container& c) {
    cairo_t* cr = canvas.Context(kv::Platform());
    Rectangle b = c.GetBounds();
    cairo_save(cr);
    cairo_translate(cr, b.x, b.y);
    c.Paint(kv::Platform(), canvas);
    Point co = c.ClientOrigin(kv::Platform());
    cairo_translate(cr, co.x, co.y);
    c.PaintChildren(kv::Platform(), canvas);
    cairo_restore(cr);
}

// Scroll panels draw their position bar over their children.
void PaintOverlays(Canvas& canvas, Container& c) {
    cairo_t* cr = canvas.Context(kv::Platform());
    for (Control* child : c.Children(kv::Platform())) {
        if (!child->GetShowState()) continue;
        auto* sub = dynamic_cast<Container*>(child);
        if (!sub) continue;
        Point o = child->ScreenOrigin(kv::Platform());
        if (auto* panel = dynamic_cast<ScrollPanel*>(child)) {
            cairo_save(cr);
            // ScreenOrigin is already a display position, so a transform still in force would be
            // added to it a second time.
            cairo_identity_matrix(cr);
            cairo_translate(cr, o.x, o.y);
            panel->PaintOverlay(kv::Platform(), canvas);
            cairo_restore(cr);
        }
        PaintOverlays(canvas, *sub);
    }
}

Control* FindText(Container& c, const std::string& text) {
    // Goes backwards because the last child added lies on top: of two controls with the same text
    // the upper one is found. A child is tested before its own children, and a hidden one hides
    // its whole subtree from the search.
    for (auto it = c.Children(kv::Platform()).rbegin(); it != c.Children(kv::Platform()).rend(); ++it) {
        Control* child = *it;
        if (!child->GetShowState()) continue;
        if (child->IsTappableByText(kv::Platform()) && child->GetVisibleText(kv::Platform()).ToUtf8() == text) return child;
        if (auto* sub = dynamic_cast<Container*>(child))
            if (Control* found = FindText(*sub, text)) return found;
    }
    return nullptr;
}

// Searches depth first in the order children were added, unlike touches, which try the topmost
// first. Of several controls with key listeners the earliest added branch wins, and a control
// comes before its descendants.
Control* FindKeyTarget(Container& c) {
    for (Control* child : c.Children(kv::Platform())) {
        if (!child->GetShowState()) continue;
        if (child->HasKeyListeners(kv::Platform())) return child;
        if (auto* sub = dynamic_cast<Container*>(child))
            if (Control* found = FindKeyTarget(*sub)) return found;
    }
    return nullptr;
}

// Offers the scroll to the deepest control under the point first, then to each container around
// it, so an inner list moves before the panel that holds it. A child that refuses leaves the turn
// to the siblings beneath it.
bool ScrollIn(Container& c, const Point& clientPoint, int dy) {
    for (auto it = c.Children(kv::Platform()).rbegin(); it != c.Children(kv::Platform()).rend(); ++it) {
        Control* child = *it;
        if (!child->GetShowState()) continue;
        Point off = c.ChildOffset(kv::Platform());
        Rectangle b = child->GetBounds();
        // Bounds do not include the parent's scrolling; the offset does. With an offset of (0,
        // -50) a child at y 200 is hit at y 150.
        b.x += off.x;
        b.y += off.y;
        if (!b.Contains(clientPoint)) continue;
        if (auto* sub = dynamic_cast<Container*>(child)) {
            Point co = sub->ClientOrigin(kv::Platform());
            if (ScrollIn(*sub, Point(clientPoint.x - b.x - co.x, clientPoint.y - b.y - co.y), dy)) return true;
        }
        if (child->HandleScroll(kv::Platform(), dy)) return true;
    }
    return false;
}

// A form whose own surface is opaque and as large as the display hides all
// that is under it.
bool CoversDisplay(const Form& form) {
    cairo_surface_t* own = form.OwnSurface(kv::Platform());
    const Rectangle b = form.GetBounds();
    // RGB24 is cairo's format without alpha, so no pixel of such a surface can let the background
    // through.
    return own != nullptr && cairo_image_surface_get_format(own) == CAIRO_FORMAT_RGB24 && b.x == 0 && b.y == 0 &&
           b.width == kDisplayWidth && b.height == kDisplayHeight;
}

}  // namespace

Form* CurrentForm() {
    Frame* frame = kv::ui::State().frame;
    return frame ? frame->GetCurrentForm() : nullptr;
}

// The end of the list is the top, and hidden popups stay in the list, so they have to be skipped
// here.
Popup* TopPopup() {
    auto& popups = kv::ui::State().popups;
    for (auto it = popups.rbegin(); it != popups.rend(); ++it)
        if ((*it)->IsVisibleNow(kv::Platform())) return *it;
    return nullptr;
}

// List order is both the painting order and the touch order, so moving the entry to the end
// changes both at once. A popup not in the list is left out rather than added.
void BringToTop(Popup* popup) {
    auto& popups = kv::ui::State().popups;
    auto it = std::find(popups.begin(), popups.end(), popup);
    if (it == popups.end()) return;
    popups.erase(it);
    popups.push_back(popup);
}

// Turns a gesture on a removed control into a swallowed one, so its remaining moves and its
// release reach nobody else.
void OnControlGone(const Control* control) {
    if (g_capture.target == control) g_capture = Capture{CaptureMode::Swallow};
    ForgetFocusIn(control);
}

// Paints the display from the bottom up: form and indicator bar, popups, keypad, message boxes.
// TouchWindow asks for the same layers from the top down, so a change of order here must be
// matched there.
void Compose() {
    Runtime& rt = Runtime::Get();
    UiState& ui = State();
    if (!ui.display) return;
    // Draw() or Show() from inside OnDraw: the composition under way puts it
    // on the display once OnDraw returns.
    static bool composing = false;
    if (composing) return;
    // Resets the flag on every way out, including the early return below; left set, it would stop
    // all later compositions.
    struct Guard {
        Guard() { composing = true; }
        ~Guard() { composing = false; }
    } guard;
    Canvas canvas;
    const Rectangle whole(0, 0, kDisplayWidth, kDisplayHeight);
    if (IsFailed(canvas.ConstructOn(kv::Platform(), ui.display, whole, Point(0, 0)))) return;
    cairo_t* cr = canvas.Context(kv::Platform());
    // The display starts black, unless the form's opaque surface covers it.
    auto paintBlack = [cr] {
        // SOURCE replaces the old pixels instead of blending with them, so nothing of the last
        // composition remains.
        cairo_save(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
    };
    bool black = false;

    if (Form* form = CurrentForm()) {
        // Screens draw only between modal boxes: while one is open the
        // application waits, and the form shows what it drew last.
        if (form->NeedsDraw(kv::Platform()) && (!rt.loop || rt.loop->Depth() == 0)) {
            // Cleared before OnDraw runs, so that a flag set again from inside it survives for the
            // next composition.
            form->SetNeedsDraw(kv::Platform(), false);
            // The form's own surface is blacked first, so OnDraw need not erase what it drew last
            // time. This canvas is ours to delete and is gone before OnDraw starts.
            if (Canvas* own = form->GetCanvasN()) {
                cairo_t* fc = own->Context(kv::Platform());
                cairo_save(fc);
                cairo_set_operator(fc, CAIRO_OPERATOR_SOURCE);
                cairo_set_source_rgb(fc, 0, 0, 0);
                cairo_paint(fc);
                cairo_restore(fc);
                delete own;
            }
            form->OnDraw();
        }
        // OnDraw may have ended the form.
        if (Form* shown = CurrentForm()) {
            if (!CoversDisplay(*shown)) paintBlack();
            // Says that the background is settled, whether painted or covered by the form. It
            // stays false without a form, also when OnDraw ended the last one, and the display is
            // then blacked further down.
            black = true;
            PaintSubtree(canvas, *shown);
            PaintOverlays(canvas, *shown);
            if (shown->GetFormStyle() & FORM_STYLE_INDICATOR) {
                std::time_t wall = 0;
                // NowMs counts milliseconds, so 90500 adds 90 seconds to the start time. The sum
                // is already local time, hence gmtime_r and no zone. Without a clock the bar shows
                // 00:00.
                if (rt.device.clock) wall = rt.device.clock->WallStartEpochSec() + rt.device.clock->NowMs() / 1000;
                std::tm tm{};
                gmtime_r(&wall, &tm);
                theme::PaintIndicatorBar(cr, kDisplayWidth, tm.tm_hour, tm.tm_min, kv::system::ScreenHeld());
            }
        }
    }

    if (!black) paintBlack();

    // The veil is left out where the last popup's body will cover it.
    const std::vector<Popup*> popups(ui.popups);
    Rectangle covered;
    // Each visible popup overwrites the value, so the topmost one's interior is what remains.
    for (Popup* p : popups)
        if (p->IsVisibleNow(kv::Platform())) covered = theme::WindowInterior(p->GetBounds(), false);
    bool veiled = false;
    for (Popup* p : popups) {
        if (!p->IsVisibleNow(kv::Platform())) continue;
        // One veil goes under the lowest visible popup, so popups dim the form but not each other.
        if (!veiled) theme::PaintVeil(cr, kDisplayWidth, kDisplayHeight, covered);
        veiled = true;
        PaintSubtree(canvas, *p);
    }
    // The keypad covers the whole display; only message boxes go over it.
    if (Keypad* pad = ShownKeypad()) PaintSubtree(canvas, *pad);
    // Here every box gets a veil of its own: with two open, the second one's veil also dims the
    // first.
    for (MessageBox* box : std::vector<MessageBox*>(ui.openBoxes)) {
        theme::PaintVeil(cr, kDisplayWidth, kDisplayHeight, theme::WindowInterior(box->GetBounds(), true));
        PaintSubtree(canvas, *box);
    }
    // Cairo may hold back drawing; the flush makes the pixels complete before the device reads
    // them.
    cairo_surface_flush(ui.display);
    if (rt.device.display) rt.device.display->Present(ui.display);
}

}  // namespace kv::ui

namespace kv::input {

using kv::ui::Capture;
using kv::ui::CaptureMode;
using kv::ui::g_capture;

namespace {

TouchPhase ToPhase(Phase p) {
    switch (p) {
        case Phase::Press: return TOUCH_PHASE_PRESS;
        case Phase::Move: return TOUCH_PHASE_MOVE;
        default: return TOUCH_PHASE_RELEASE;
    }
}

TouchStatus ToStatus(Phase p) {
    switch (p) {
        case Phase::Press: return TOUCH_PRESSED;
        case Phase::Move: return TOUCH_MOVED;
        default: return TOUCH_RELEASED;
    }
}

// The window that takes touches now: the top message box, the keypad, the
// top popup or the current form.
Container* TouchWindow() {
    if (MessageBox* box = kv::ui::TopBox()) return box;
    if (Keypad* pad = kv::ui::ShownKeypad()) return pad;
    if (Popup* popup = kv::ui::TopPopup()) return popup;
    return kv::ui::CurrentForm();
}

// The box, keypad, popup or form holding `c`.
const Control* WindowOf(const Control* c) {
    while (c->GetParent() && !dynamic_cast<const Frame*>(c->GetParent())) c = c->GetParent();
    // The climb stops just below the Frame, as the form, not the Frame, is what TouchWindow gives
    // for comparison.
    return c;
}

void Press(int x, int y) {
    const Point pt(x, y);
    // Starts as swallowed, so every early return below leaves a gesture that goes nowhere until
    // its release.
    g_capture = Capture{CaptureMode::Swallow, nullptr, 0, pt};
    Container* window = TouchWindow();
    if (!window) return;
    // Boxes and popups are modal to touches: a press outside goes nowhere.
    if ((dynamic_cast<MessageBox*>(window) || dynamic_cast<Popup*>(window)) && !window->GetBounds().Contains(pt))
        return;
    Point o = window->ScreenOrigin(kv::Platform());
    Point co = window->ClientOrigin(kv::Platform());
    // The search sets this only on a hit, so a target left from an earlier gesture would otherwise
    // pass for a new one.
    window->TouchTarget(kv::Platform()) = nullptr;
    if (window->HandleTouchInChildren(kv::Platform(), TOUCH_PHASE_PRESS, Point(x - o.x - co.x, y - o.y - co.y)) &&
        window->TouchTarget(kv::Platform())) {
        g_capture = Capture{CaptureMode::Control, window->TouchTarget(kv::Platform()), window->TouchTarget(kv::Platform())->Serial(kv::Platform()), pt};
        return;
    }
    // The keypad takes every touch that misses its buttons (its drawn keys).
    if (auto* pad = dynamic_cast<Keypad*>(window)) {
        // Unlike the children's points, this one is measured from the keypad's corner, without the
        // client origin.
        if (pad->HandleTouch(kv::Platform(), TOUCH_PHASE_PRESS, Point(x - o.x, y - o.y)))
            g_capture = Capture{CaptureMode::Control, pad, pad->Serial(kv::Platform()), pt};
        return;
    }
    if (auto* form = dynamic_cast<Form*>(window)) {
        // Captured before the listeners run: if one of them removes the form, OnControlGone finds
        // it here and swallows the rest.
        g_capture = Capture{CaptureMode::FormListeners, form, form->Serial(kv::Platform()), pt};
        form->DeliverTouchToListeners(kv::Platform(), TOUCH_PHASE_PRESS, pt, TouchEventInfo(TOUCH_PRESSED, pt, pt));
    }
}

}  // namespace

void Touch(Phase phase, int x, int y) {
    if (phase == Phase::Press) {
        Press(x, y);
        return;
    }
    // Works on a copy, because a release clears the capture before it is delivered. What the
    // handler then does to g_capture is not overwritten afterwards.
    Capture cap = g_capture;
    if (phase == Phase::Release) g_capture = Capture{};
    if (!cap.target || !Control::IsLive(kv::Platform(), cap.target, cap.serial)) return;
    const Point pt(x, y);
    // The rest of the gesture is lost when what it began on can no longer be
    // touched: hidden, or its window hidden, covered (a box, the keypad, a
    // popup) or no longer the current screen.
    if (!cap.target->IsOnScreen(kv::Platform()) || WindowOf(cap.target) != TouchWindow()) {
        // Keeps the gesture from resuming should its window be uncovered before the release. On a
        // release the capture is already empty.
        if (phase != Phase::Release) g_capture = Capture{CaptureMode::Swallow};
        return;
    }
    if (cap.mode == CaptureMode::Control) {
        cap.target->HandleTouch(kv::Platform(), ToPhase(phase), kv::ui::Local(*cap.target, x, y));
    } else if (cap.mode == CaptureMode::FormListeners) {
        // Listeners get both ends of the gesture: pressed at (10, 10) and now at (40, 10), they
        // see the start beside the current point.
        cap.target->DeliverTouchToListeners(kv::Platform(), ToPhase(phase), pt, TouchEventInfo(ToStatus(phase), cap.start, pt));
    }
}

// Delivers press and release of a key in one call, both to the same control. An open message box
// keeps keys from everything. In a popup the children are asked before the popup itself, on a form
// the form comes before its children.
void Key(int keyCode) {
    if (kv::ui::TopBox()) return;
    Control* target = nullptr;
    if (Popup* popup = kv::ui::TopPopup()) {
        target = kv::ui::FindKeyTarget(*popup);
        if (!target && popup->HasKeyListeners(kv::Platform())) target = popup;
    }
    // A popup with nothing that listens leaves the keys to its screen.
    if (!target)
        if (Form* form = kv::ui::CurrentForm()) target = form->HasKeyListeners(kv::Platform()) ? form : kv::ui::FindKeyTarget(*form);
    if (!target) return;
    // Taken before the press, as its listener may remove the target; the release is sent only if
    // the same control still lives.
    const std::uint64_t serial = target->Serial(kv::Platform());
    target->DeliverKey(kv::Platform(), static_cast<KeyCode>(keyCode), true);
    if (Control::IsLive(kv::Platform(), target, serial)) target->DeliverKey(kv::Platform(), static_cast<KeyCode>(keyCode), false);
}

void Scroll(int x, int y, int dy) {
    // Neither a message box nor the keypad scrolls, and what they cover must not move behind them.
    if (kv::ui::TopBox() || kv::ui::ShownKeypad()) return;
    // A visible popup takes the scroll even when the point misses it; the form below does not get
    // it.
    Container* window = kv::ui::TopPopup();
    if (!window) window = kv::ui::CurrentForm();
    if (!window) return;
    Point o = window->ScreenOrigin(kv::Platform());
    Point co = window->ClientOrigin(kv::Platform());
    kv::ui::ScrollIn(*window, Point(x - o.x - co.x, y - o.y - co.y), dy);
}

// Finds where to touch to press a control showing this text, looking only in the window that would
// take the touch. Under a box or the keypad a miss ends the search; a popup or form goes on to its
// list items.
bool FindTextTarget(const std::string& text, int& x, int& y) {
    Control* found = nullptr;
    if (MessageBox* box = kv::ui::TopBox()) {
        found = kv::ui::FindText(*box, text);
        if (!found) return false;  // nothing else can be touched meanwhile
    }
    if (!found) {
        if (Keypad* pad = kv::ui::ShownKeypad()) {
            found = kv::ui::FindText(*pad, text);
            if (!found) return false;  // it covers everything else
        }
    }
    if (!found) {
        auto& popups = kv::ui::State().popups;
        for (auto it = popups.rbegin(); it != popups.rend() && !found; ++it)
            if ((*it)->IsVisibleNow(kv::Platform())) {
                found = kv::ui::FindText(**it, text);
                break;  // only the top popup takes touches
            }
    }
    if (!found && !kv::ui::TopPopup())
        if (Form* form = kv::ui::CurrentForm()) found = kv::ui::FindText(*form, text);
    // No button shows the text: a list item in the same window may.
    if (!found) return kv::ui::FindListItem(text, false, x, y);
    Point o = found->ScreenOrigin(kv::Platform());
    // The centre of the control: a corner at (20, 300) and a size of 200 by 60 give (120, 330).
    x = o.x + found->GetBounds().width / 2;
    y = o.y + found->GetBounds().height / 2;
    return true;
}

// The new status is stored first, so the redraw it asks for already sees it. Without a form or a
// loop nothing more happens.
void Rotate(int orientationStatus) {
    Runtime& rt = Runtime::Get();
    rt.device.orientationStatus = orientationStatus;
    if (Form* form = kv::ui::CurrentForm()) form->RequestRedraw(true);
    if (rt.loop) rt.loop->RequestRender();
}

void RenderNow() { kv::ui::Compose(); }

bool WriteShot(const std::string& realPath) {
    cairo_surface_t* display = kv::ui::State().display;
    if (!display) return false;
    // Composes first, so the picture shows the present state and not the last one presented.
    // Called from inside OnDraw this returns at once, and the display is written as it stands.
    kv::ui::Compose();
    return kv::graphics::WritePngFast(display, realPath);
}

}  // namespace kv::input
