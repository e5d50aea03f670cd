// What a platform test sees and does on the in-process device's display:
// pixels read back, and taps at a point, at a control's centre, or where the
// script's `tap-button` and `tap-item` lines tap.
#pragma once

#include "core/Runtime.h"
#include "ui/Input.h"
#include "base/PlatformKey.h"
#include "ui/UiState.h"

#include <osp/controls.h>

#include <cairo.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace kvtest {

struct Px {
    int r, g, b;
};

inline Px PixelAt(int x, int y) {
    cairo_surface_t* s = kv::ui::State().display;
    cairo_surface_flush(s);
    const unsigned char* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
    const std::uint32_t v = reinterpret_cast<const std::uint32_t*>(row)[x];
    return {int((v >> 16) & 0xff), int((v >> 8) & 0xff), int(v & 0xff)};
}

// The pixels in `r` that `pred` takes.
template <class Pred>
int CountPixels(const Osp::Graphics::Rectangle& r, Pred pred) {
    int n = 0;
    for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x; x < r.x + r.width; ++x)
            if (pred(PixelAt(x, y))) ++n;
    return n;
}

// Pixels close to the theme's amber accent (F5A623).
inline int AmberPixels(const Osp::Graphics::Rectangle& r) {
    return CountPixels(r, [](Px p) { return std::abs(p.r - 0xF5) < 30 && std::abs(p.g - 0xA6) < 40 && p.b < 0x60; });
}

inline void Tap(int x, int y) {
    kv::input::Touch(kv::input::Phase::Press, x, y);
    kv::input::Touch(kv::input::Phase::Release, x, y);
}

inline Osp::Graphics::Rectangle OnScreen(const Osp::Ui::Control& c) {
    const Osp::Graphics::Point o = c.ScreenOrigin(kv::Platform());
    return Osp::Graphics::Rectangle(o.x, o.y, c.GetBounds().width, c.GetBounds().height);
}

inline Osp::Graphics::Point Centre(const Osp::Ui::Control& c) {
    const Osp::Graphics::Rectangle r = OnScreen(c);
    return Osp::Graphics::Point(r.x + r.width / 2, r.y + r.height / 2);
}

inline void TapCentre(const Osp::Ui::Control& c) {
    const Osp::Graphics::Point p = Centre(c);
    Tap(p.x, p.y);
}

// Where `tap-button TEXT` taps; false when no control shows TEXT.
inline bool TapButton(const std::string& text) {
    int x = 0, y = 0;
    if (!kv::input::FindTextTarget(text, x, y)) return false;
    Tap(x, y);
    return true;
}

// Where `tap-item TEXT` taps; false when no list item shows TEXT.
inline bool TapItem(const std::string& text) {
    int x = 0, y = 0;
    if (!kv::input::FindItemTarget(text, x, y)) return false;
    Tap(x, y);
    return true;
}

}  // namespace kvtest
