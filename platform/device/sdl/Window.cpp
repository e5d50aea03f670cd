/*
 * Runs the simulator's SDL window: it turns SDL's events into input for the event loop and shows
 * the phone's frames beside the side panel, or the display alone in full screen. Open creates the
 * window, renderer and textures and has to succeed before Pump. Each Pump repaints if dirty_ is
 * set, sleeps until an event or the nearest deadline, and takes up one event, a run of moves
 * counting as one. Changes are marked in chromeDirty_, panelDirty_ and dirty_ and drawn by the
 * next Pump. Positions are in window points or in output pixels, with ratio_ between the two.
 */
#include "device/sdl/Window.h"

#include "core/Runtime.h"
#include "device/sdl/Chrome.h"
#include "device/sdl/Picture.h"
#include "device/sdl/WindowReport.h"

#include <cairo.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace kv::sdl {

namespace {

constexpr int kWheelStep = 40;  // display pixels a wheel notch scrolls
// How late a timer may fire to share a wake-up with the next one: the
// sensor's period, so that timers restarted from their own expiry fall in
// step with its samples.
constexpr std::int64_t kTimerSlackMs = 50;

// A value is taken only when the whole text is a decimal number from lo to hi; an unset or empty
// variable, "3x" and anything out of range give `otherwise`.
int EnvInt(const char* name, int lo, int hi, int otherwise) {
    const char* v = std::getenv(name);
    if (v == nullptr || *v == '\0') return otherwise;
    char* end = nullptr;
    const long n = std::strtol(v, &end, 10);
    return (*end == '\0' && n >= lo && n <= hi) ? static_cast<int>(n) : otherwise;
}

// Paints with cairo at `ratio` pixels per point into a new opaque texture-sized
// surface, then hands it over to `texture`.
template <typename PaintFn>
void PaintInto(SDL_Texture* texture, int w, int h, double ratio, PaintFn paint) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_t* cr = cairo_create(s);
    cairo_scale(cr, ratio, ratio);
    paint(cr);
    cairo_destroy(cr);
    // Pending drawing must reach the memory before it is read. SDL_UpdateTexture copies the
    // pixels, so the surface can go right after.
    cairo_surface_flush(s);
    SDL_UpdateTexture(texture, nullptr, cairo_image_surface_get_data(s), cairo_image_surface_get_stride(s));
    cairo_surface_destroy(s);
}

}  // namespace

Window::Window(const IClock& clock, PanelAccelerometer& accel, std::string shotsDir, bool fullScreen)
    : clock_(clock), accel_(accel), location_(clock, "window", false), panel_(accel, "trace.csv", location_), shotsDir_(std::move(shotsDir)), fullScreen_(fullScreen) {}

// The textures belong to the renderer and the renderer to the window, so they go in that order.
// The checks cover an Open that failed halfway.
Window::~Window() {
    if (display_) SDL_DestroyTexture(display_);
    if (chrome_) SDL_DestroyTexture(chrome_);
    if (panelTexture_) SDL_DestroyTexture(panelTexture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
}

bool Window::Open(std::string& error) {
    // The scale asked for, else 2 (4 on a high-density X11 screen: X11 windows
    // are not scaled for us, unlike Wayland's and macOS's), made smaller until
    // the window fits.
    int scale = EnvInt("KV_WINDOW_SCALE", 1, 8, 0);
    if (fullScreen_) {
        scale = 1;
    } else if (scale == 0) {
        scale = 2;
        float ddpi = 0, hdpi = 0, vdpi = 0;
        const char* driver = SDL_GetCurrentVideoDriver();
        if (driver && std::string(driver) == "x11" && SDL_GetDisplayDPI(0, &ddpi, &hdpi, &vdpi) == 0 &&
            hdpi >= 168.0f)
            scale = 4;
        SDL_Rect usable{};
        if (SDL_GetDisplayUsableBounds(0, &usable) == 0)
            scale = FittingScale(scale, usable.w, usable.h - 40);  // room for a title bar
    }
    layout_ = LayoutFor(scale);
    Uint32 flags = SDL_WINDOW_ALLOW_HIGHDPI;
    if (fullScreen_) {
        // The display alone: no outline, no panel; the size is the output's.
        layout_ = Layout{};
        // If the mode cannot be read the default layout's size stands; either way the size is
        // raised to at least the display's own pixels.
        SDL_DisplayMode mode{};
        if (SDL_GetDesktopDisplayMode(0, &mode) == 0) layout_.width = mode.w, layout_.height = mode.h;
        layout_.width = std::max(layout_.width, kDisplayWidth);
        layout_.height = std::max(layout_.height, kDisplayHeight);
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    }
    window_ = SDL_CreateWindow("Kelvora", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, layout_.width, layout_.height,
                               flags);
    if (!window_) {
        error = SDL_GetError();
        return false;
    }
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) {
        error = SDL_GetError();
        return false;
    }
    if (fullScreen_) SDL_ShowCursor(SDL_DISABLE);  // a finger needs no pointer
    // Sizes first: MakeTextures takes outputW_, outputH_ and ratio_ from here, and WriteInfo needs
    // them as well.
    MeasurePixels();
    if (!MakeTextures()) {
        error = SDL_GetError();
        return false;
    }
    nextMinuteMs_ = NextMinuteMs(clock_.NowMs());
    WriteInfo();
    return true;
}

bool Window::MeasurePixels() {
    int ww = 0, wh = 0, ow = 0, oh = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    // Without a usable output size a point is taken as one pixel, which also keeps ratio_ above
    // zero for the division in WriteInfo.
    if (SDL_GetRendererOutputSize(renderer_, &ow, &oh) != 0 || ww <= 0 || ow <= 0) ow = ww, oh = wh;
    const double ratio = ww > 0 ? double(ow) / ww : 1.0;
    const bool changed = ow != outputW_ || oh != outputH_;
    outputW_ = ow;
    outputH_ = oh;
    ratio_ = ratio;
    if (fullScreen_) {
        layout_.width = ww;
        layout_.height = wh;
        displayPixels_ = FillingDisplay(ow, oh);
        return changed;
    }
    // Whole output pixels per display pixel keep the picture sharp.
    pixelScale_ = std::max(1, static_cast<int>(std::floor(layout_.scale * ratio_ + 1e-6)));
    // Scale 2 at a ratio of 1.5 gives 3 pixels per display pixel with nothing left over; scale 1
    // gives 1, and the display is centred in the space its rectangle has to spare. The 1e-6 keeps
    // a product just under a whole number from losing a step.
    const Rect d = ToPixels(layout_.display);
    displayPixels_ = {d.x + (d.w - kDisplayWidth * pixelScale_) / 2, d.y + (d.h - kDisplayHeight * pixelScale_) / 2,
                      kDisplayWidth * pixelScale_, kDisplayHeight * pixelScale_};
    return changed;
}

bool Window::MakeTextures() {
    // The display's texture has a fixed size and is made once, so the last frame survives a
    // resize; the other two follow the output and are made anew.
    if (!display_) {
        display_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kDisplayWidth,
                                     kDisplayHeight);
        if (!display_) return false;
        SDL_SetTextureScaleMode(display_, SDL_ScaleModeNearest);
        SDL_SetTextureBlendMode(display_, SDL_BLENDMODE_NONE);
        // Black until the first frame.
        std::vector<Uint32> black(kDisplayWidth * kDisplayHeight, 0xFF000000u);
        SDL_UpdateTexture(display_, nullptr, black.data(), kDisplayWidth * 4);
    }
    if (chrome_) SDL_DestroyTexture(chrome_);
    if (panelTexture_) SDL_DestroyTexture(panelTexture_);
    const Rect p = ToPixels(layout_.panel);
    chrome_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STATIC, outputW_, outputH_);
    // In full screen the panel may have no size, and SDL refuses a texture of zero width or
    // height.
    panelTexture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STATIC, std::max(1, p.w),
                                      std::max(1, p.h));
    if (!chrome_ || !panelTexture_) return false;
    SDL_SetTextureBlendMode(chrome_, SDL_BLENDMODE_NONE);
    SDL_SetTextureBlendMode(panelTexture_, SDL_BLENDMODE_NONE);
    chromeDirty_ = panelDirty_ = dirty_ = true;
    return true;
}

// A finger at an output pixel, on the display's pixels (off them when dragged
// past an edge).
Point Window::ToFinger(int pixelX, int pixelY) const { return ToDisplayPixel(displayPixels_, pixelX, pixelY); }

Rect Window::ToPixels(const Rect& r) const {
    // Both edges are rounded and the size is their difference, so neighbours share an edge without
    // gap or overlap: at a ratio of 1.5, x 1 and width 1 cover pixels 2 to 3, and x 2 and width 1
    // go on from 3 to 5.
    auto px = [&](int v) { return static_cast<int>(std::lround(v * ratio_)); };
    return {px(r.x), px(r.y), px(r.x + r.w) - px(r.x), px(r.y + r.h) - px(r.y)};
}

// The device time at which the wall clock's next minute begins. With a start of 90 s and nowMs 500
// the wall reads 90500, the next minute is 120000 and the result 30000. Exactly on a minute it
// gives the following one, so Pump does not wait for a moment already reached.
std::int64_t Window::NextMinuteMs(std::int64_t nowMs) const {
    const std::int64_t wallMs = clock_.WallStartEpochSec() * 1000 + nowMs;
    return (wallMs / 60000 + 1) * 60000 - clock_.WallStartEpochSec() * 1000;
}

void Window::WriteInfo() const {
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer_, &info);
    auto pt = [&](int v) { return static_cast<int>(std::lround(v / ratio_)); };
    const Rect display = fullScreen_ ? Rect{pt(displayPixels_.x), pt(displayPixels_.y), pt(displayPixels_.w),
                                            pt(displayPixels_.h)}
                                     : layout_.display;
    WindowReport::WriteInfo({layout_, outputW_, outputH_, info.name ? info.name : "?", fullScreen_, display});
}

// ---- the event source ----

bool Window::Pump(EventLoop& loop, std::int64_t nextDueMs) {
    if (quit_) return false;
    // Repainting comes before the wait, so what the last event or the loop's timers changed is on
    // the screen while the thread sleeps.
    if (dirty_) Repaint();

    const std::int64_t now = clock_.NowMs();
    // Timers due close together fire in one wake-up: on a phone each
    // wake-up costs battery, and the guard's sensor samples, countdown and
    // poll would otherwise each wake it on their own.
    std::int64_t wake = nextDueMs;
    // The clamp keeps the wake-up from coming before the timer is due or more than 50 ms after:
    // for nextDueMs 1000, a result of 1030 stays, 1200 becomes 1050 and -1 becomes 1000. A
    // negative nextDueMs means that no timer is waiting.
    if (nextDueMs >= 0) wake = std::clamp(loop.NextDueWithin(kTimerSlackMs), nextDueMs, nextDueMs + kTimerSlackMs);
    // Keeps the earliest deadline; a negative time stands for none, both in t and in wake.
    auto consider = [&wake](std::int64_t t) {
        if (t >= 0 && (wake < 0 || t < wake)) wake = t;
    };
    consider(nextMinuteMs_);
    consider(panel_.NextTickMs(now));
    if (sound_) consider(sound_->CloseDueMs());

    SDL_Event e;
    int got;
    // With no deadline it sleeps until an event; with one already reached it only looks, and
    // otherwise it waits no longer than the deadline. SDL takes the timeout as an int, hence the
    // cap.
    if (wake < 0) got = SDL_WaitEvent(&e);
    else if (wake <= now) got = SDL_PollEvent(&e);
    else got = SDL_WaitEventTimeout(&e, static_cast<int>(std::min<std::int64_t>(wake - now, INT_MAX)));
    report_.Wake();
    if (sound_) sound_->CloseIfIdle();

    const std::int64_t after = clock_.NowMs();
    if (after >= nextMinuteMs_) {
        // The indicator bar's clock shows minutes.
        loop.RequestRender();
        nextMinuteMs_ = NextMinuteMs(after);
    }
    // Asked with the time from before the wait, to get the same tick the wait was for; with
    // `after` the answer could already be the following one.
    const std::int64_t tick = panel_.NextTickMs(now);
    if (tick >= 0 && after >= tick) panelDirty_ = dirty_ = true;
    // Deliver reaches the loop through this pointer, so it has to be set before the event is
    // handled.
    loop_ = &loop;
    if (got) Handle(e);
    return !quit_;
}

bool Window::Send(InputEvent::Kind kind, int x, int y, int value, std::string text) {
    return Deliver(InputEvent{kind, x, y, value, std::move(text)});
}

// False when finger_ made no event, when no Pump has set the loop yet, or when the loop did not
// take the event; Text relies on that last case.
bool Window::Deliver(const std::optional<InputEvent>& e) { return e && loop_ && loop_->Deliver(*e); }

void Window::Handle(const SDL_Event& e) {
    switch (e.type) {
        case SDL_QUIT: quit_ = true; break;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_CLOSE: quit_ = true; break;
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                case SDL_WINDOWEVENT_DISPLAY_CHANGED:
                    if (MeasurePixels()) MakeTextures();
                    dirty_ = true;
                    break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    // The button-up will go elsewhere: lift the finger now.
                    Deliver(finger_.Up());
                    if (sideButton_) {
                        sideButton_ = 0;
                        chromeDirty_ = dirty_ = true;
                    }
                    break;
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_SHOWN:
                case SDL_WINDOWEVENT_RESTORED:
                    // What the window showed may be gone.
                    dirty_ = true;
                    break;
                default: break;
            }
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP:
            if (fullScreen_) Touch(e.tfinger);
            break;
        case SDL_MOUSEBUTTONDOWN:
            // On the phone the touch screen's own events are the finger.
            if (fullScreen_ && e.button.which == SDL_TOUCH_MOUSEID) break;
            if (e.button.button == SDL_BUTTON_LEFT) {
                report_.Input(e.button.timestamp);
                MouseDown(e.button.x, e.button.y);
            }
            break;
        case SDL_MOUSEBUTTONUP:
            if (fullScreen_ && e.button.which == SDL_TOUCH_MOUSEID) break;
            if (e.button.button == SDL_BUTTON_LEFT) {
                report_.Input(e.button.timestamp);
                MouseUp(e.button.x, e.button.y);
            }
            break;
        case SDL_MOUSEMOTION: {
            if (!finger_.IsDown()) break;
            // Only the newest position of a run of moves matters: one frame for
            // all of them.
            SDL_Event m = e;
            SDL_Event next;
            // SDL_PeepEvents does not collect new events by itself. The loop looks at the head of
            // the queue whatever its type and stops at the first that is not a move, so no move
            // from after a button-up is pulled ahead of it.
            SDL_PumpEvents();
            while (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 &&
                   next.type == SDL_MOUSEMOTION)
                SDL_PeepEvents(&m, 1, SDL_GETEVENT, SDL_MOUSEMOTION, SDL_MOUSEMOTION);
            report_.Input(e.motion.timestamp);
            Deliver(finger_.MoveTo(
                ToFinger(static_cast<int>(m.motion.x * ratio_), static_cast<int>(m.motion.y * ratio_))));
            break;
        }
        case SDL_MOUSEWHEEL: Wheel(e.wheel); break;
        case SDL_KEYDOWN: Key(e.key); break;
        case SDL_TEXTINPUT:
            report_.Input(e.text.timestamp);
            Text(e.text.text);
            break;
        default: break;
    }
}

void Window::MouseDown(int x, int y) {
    // SDL gives the mouse in window points: the display is tested in output pixels, the side
    // buttons and the panel in points.
    const int px = static_cast<int>(x * ratio_), py = static_cast<int>(y * ratio_);
    if (const std::optional<Point> d = DisplayPixelAt(displayPixels_, px, py)) {
        if (panel_.Unfocus()) panelDirty_ = dirty_ = true;
        Deliver(finger_.Down(*d));
        return;
    }
    if (fullScreen_) return;  // the black bars
    if (layout_.volumeUp.Contains(x, y) || layout_.volumeDown.Contains(x, y)) {
        sideButton_ = layout_.volumeUp.Contains(x, y) ? 1 : 2;
        chromeDirty_ = dirty_ = true;
        Send(InputEvent::Kind::Key, 0, 0, sideButton_);
        return;
    }
    const Rect& p = layout_.panel;
    // A click outside the panel still takes the focus from its fields, and Unfocus says whether
    // that needs a repaint.
    SidePanel::Outcome o = p.Contains(x, y) ? panel_.Click(x - p.x, y - p.y, clock_.NowMs())
                                            : SidePanel::Outcome{panel_.Unfocus(), 0};
    if (o.changed) panelDirty_ = dirty_ = true;
    if (o.rotateTo) Send(InputEvent::Kind::Rotate, 0, 0, o.rotateTo);
}

void Window::MouseUp(int x, int y) {
    if (finger_.IsDown()) Deliver(finger_.Up(ToFinger(static_cast<int>(x * ratio_), static_cast<int>(y * ratio_))));
    if (sideButton_) {
        sideButton_ = 0;
        chromeDirty_ = dirty_ = true;
    }
}

void Window::Wheel(const SDL_MouseWheelEvent& w) {
    // SDL reports a flipped wheel with the opposite sign, which this undoes. One notch up then
    // scrolls by -40 and half a notch down by 20, while the panel gets whole notches, so less than
    // half a notch does nothing there.
    const float flip = w.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
    const float notches = w.preciseY * flip;
    if (notches == 0.0f) return;
    report_.Input(w.timestamp);
    const int px = static_cast<int>(w.mouseX * ratio_), py = static_cast<int>(w.mouseY * ratio_);
    if (const std::optional<Point> d = DisplayPixelAt(displayPixels_, px, py)) {
        // Wheel down shows what lies further down: the content moves up.
        Send(InputEvent::Kind::Scroll, d->x, d->y, static_cast<int>(std::lround(-notches * kWheelStep)));
        return;
    }
    const Rect& p = layout_.panel;
    if (p.Contains(w.mouseX, w.mouseY) &&
        panel_.Wheel(w.mouseX - p.x, w.mouseY - p.y, static_cast<int>(std::lround(notches))))
        panelDirty_ = dirty_ = true;
}

void Window::Touch(const SDL_TouchFingerEvent& f) {
    // One finger is the touch; a second one down meanwhile is ignored.
    if (finger_.IsAnother(f.fingerId)) return;
    report_.Input(f.timestamp);
    const Point pixel = FingerPixel(f.x, f.y, outputW_, outputH_);
    if (f.type == SDL_FINGERDOWN) {
        if (finger_.IsDown()) return;
        const std::optional<Point> d = DisplayPixelAt(displayPixels_, pixel.x, pixel.y);
        if (!d) return;  // on a black bar
        Deliver(finger_.Down(*d, f.fingerId));
        return;
    }
    const Point d = ToFinger(pixel.x, pixel.y);
    Deliver(f.type == SDL_FINGERUP ? finger_.Up(d) : finger_.MoveTo(d));
}

void Window::Key(const SDL_KeyboardEvent& k) {
    const SDL_Keycode sym = k.keysym.sym;
    // F12 and Ctrl+Q come before the panel's fields, so they work while something is being typed.
    if (sym == SDLK_F12) {
        if (!k.repeat) shotWanted_ = dirty_ = true;
        return;
    }
    if (sym == SDLK_q && (k.keysym.mod & KMOD_CTRL)) {
        quit_ = true;
        return;
    }
    report_.Input(k.timestamp);
    // While a field has the focus it swallows the other keys, so Enter and Escape do not reach the
    // phone; the characters themselves arrive as text input in Text.
    if (panel_.Editing()) {
        if (sym == SDLK_BACKSPACE) panel_.Edit(SidePanel::EditKey::Backspace, clock_.NowMs());
        else if (sym == SDLK_RETURN || sym == SDLK_KP_ENTER) panel_.Edit(SidePanel::EditKey::Enter, clock_.NowMs());
        else if (sym == SDLK_ESCAPE) panel_.Edit(SidePanel::EditKey::Escape, clock_.NowMs());
        else if (sym == SDLK_v && (k.keysym.mod & KMOD_CTRL) && SDL_HasClipboardText()) {
            char* clip = SDL_GetClipboardText();
            if (clip) panel_.TypeText(clip);
            SDL_free(clip);
        }
        panelDirty_ = dirty_ = true;
        return;
    }
    switch (sym) {
        case SDLK_VOLUMEUP: Send(InputEvent::Kind::Key, 0, 0, 1); break;
        case SDLK_VOLUMEDOWN: Send(InputEvent::Kind::Key, 0, 0, 2); break;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            if (!k.repeat) Send(InputEvent::Kind::KeypadDone);
            break;
        case SDLK_ESCAPE:
            if (!k.repeat) Send(InputEvent::Kind::KeypadCancel);
            break;
        default: break;
    }
}

void Window::Text(const char* utf8) {
    const std::string text = utf8;
    if (panel_.Editing()) {
        panel_.TypeText(text);
        panelDirty_ = dirty_ = true;
        return;
    }
    // An open keypad or edit area takes the text; otherwise + and - are the
    // volume keys.
    if (Send(InputEvent::Kind::Text, 0, 0, 0, text)) return;
    if (text == "+") Send(InputEvent::Kind::Key, 0, 0, 1);
    else if (text == "-") Send(InputEvent::Kind::Key, 0, 0, 2);
}

// ---- the display ----

void Window::Present(cairo_surface_t* frame) {
    if (!display_ || !frame) return;
    // The pixels are copied, so the frame need not outlive the call; it has to be at least the
    // size of the display texture, which is filled whole.
    SDL_UpdateTexture(display_, nullptr, cairo_image_surface_get_data(frame), cairo_image_surface_get_stride(frame));
    dirty_ = true;
}

void Window::Repaint() {
    // Chrome and panel are painted with cairo only when they changed; a new frame of the phone
    // alone costs just the copies below.
    if (chromeDirty_) PaintChrome();
    if (panelDirty_ && !fullScreen_) PaintPanel();
    const Rect p = ToPixels(layout_.panel);
    const SDL_Rect panelRect{p.x, p.y, p.w, p.h};
    const SDL_Rect displayRect{displayPixels_.x, displayPixels_.y, displayPixels_.w, displayPixels_.h};
    SDL_RenderCopy(renderer_, chrome_, nullptr, nullptr);
    if (!fullScreen_) SDL_RenderCopy(renderer_, panelTexture_, nullptr, &panelRect);
    SDL_RenderCopy(renderer_, display_, nullptr, &displayRect);
    // Read back before the present, after which SDL no longer guarantees the renderer's contents.
    if (shotWanted_) SaveShot();
    SDL_RenderPresent(renderer_);
    dirty_ = false;
    report_.Frame();
}

void Window::PaintChrome() {
    chromeDirty_ = false;
    const Layout& l = layout_;
    PaintInto(chrome_, outputW_, outputH_, ratio_, [&](cairo_t* cr) {
        if (fullScreen_) {
            // Black bars beside or above and below the display.
            cairo_paint(cr);
            return;
        }
        PaintPhone(cr, l, sideButton_);
    });
}

void Window::PaintPanel() {
    panelDirty_ = false;
    const Rect p = ToPixels(layout_.panel);
    const Layout& l = layout_;
    const std::int64_t now = clock_.NowMs();
    PaintInto(panelTexture_, p.w, p.h, ratio_, [&](cairo_t* cr) {
        // The backdrop behind the panel's rounded corners, as the chrome has it.
        cairo_save(cr);
        // PaintBackdrop works in window coordinates: with a panel at x 300, the shift puts window
        // x 300 at the texture's x 0.
        cairo_translate(cr, -l.panel.x, -l.panel.y);
        PaintBackdrop(cr, l);
        cairo_restore(cr);
        panel_.Paint(cr, l.panel.w, l.panel.h, now);
    });
}

void Window::SaveShot() {
    // Cleared before the attempt, so a picture that fails is not tried again at each repaint.
    shotWanted_ = false;
    const std::string path = PicturePath(shotsDir_);
    if (SavePicture(renderer_, outputW_, outputH_, path))
        std::fprintf(stderr, "kelvora: picture of the window: %s\n", path.c_str());
    else
        std::fprintf(stderr, "kelvora: cannot write the picture %s\n", path.c_str());
}

// ---- what the platform did ----

void Window::OnLogLine(const std::string& jsonLine) {
    // The handlers here hand the news to the panel and mark it; several in a row cost one repaint
    // in the next Pump.
    panel_.AddLogLine(jsonLine);
    panelDirty_ = dirty_ = true;
}

void Window::OnSmsSent(const std::vector<std::string>& to, const std::string& text) {
    panel_.AddSms(to, text);
    panelDirty_ = dirty_ = true;
}

void Window::OnSmsRecipient(const std::string& number, const std::string& state, const std::string& reason,
                            int attempt) {
    panel_.SetRecipient(number, state, reason, attempt);
    panelDirty_ = dirty_ = true;
}

void Window::OnScreenHold(bool on) {
    // The desktop's screen saver stands in for the phone's display timeout.
    if (on) SDL_DisableScreenSaver();
    else SDL_EnableScreenSaver();
    panel_.SetScreenHeld(on);
    panelDirty_ = dirty_ = true;
}

}  // namespace kv::sdl
