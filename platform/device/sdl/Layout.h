// Where things sit in the simulator window, in window points: the phone's
// outline with the display inside it, the two volume buttons on its left
// side, and the side panel to its right.
#pragma once

#include <optional>

namespace kv::sdl {

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    bool Contains(int px, int py) const { return px >= x && py >= y && px < x + w && py < y + h; }
};

struct Layout {
    int scale = 2;  // window points per display pixel
    int width = 0, height = 0;
    Rect body;      // the phone's outline
    Rect display;   // 240 x 400 display pixels, scaled
    Rect volumeUp, volumeDown;
    Rect speaker;
    Rect homeButton;
    Rect panel;
};

constexpr int kPanelWidth = 330;

Layout LayoutFor(int scale);

// The largest scale from `wanted` down to 1 whose window fits a usable area
// of the given size (0: unknown, anything fits).
int FittingScale(int wanted, int usableWidth, int usableHeight);

// Full screen on a phone: the display alone, as large as an output of the
// given size (in pixels) holds it with its own shape, centred; the rest are
// black bars.
Rect FillingDisplay(int outputW, int outputH);

// The most display pixels per application pixel (1..4) whose whole display
// fits an output of the given size in pixels: 3 on a 720 x 1440 phone.
int FittingDisplayScale(int outputW, int outputH);
// Where a display drawn at `scale` is shown on such an output: centred at one
// output pixel per display pixel where it fits, else filling it as
// FillingDisplay does.
Rect CentredDisplay(int outputW, int outputH, int scale);
// The window's display scale: the one asked for (1..4), else the window's
// output pixels per application pixel (2 by default), at most 4.
int WindowDisplayScale(int asked, int pixelScale);

struct Point {
    int x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

// The display pixel under an output pixel, the display shown at `shown` (any
// size): none outside it.
std::optional<Point> DisplayPixelAt(const Rect& shown, int x, int y);
// The same for a finger that may have been dragged off the display: past its
// edges it lies outside the display's pixels.
Point ToDisplayPixel(const Rect& shown, int x, int y);

// The output pixel under a touch screen's finger, given as SDL does: 0..1
// across the window.
Point FingerPixel(float x, float y, int outputW, int outputH);

// The display pixel under a point, given where the display is drawn and how
// many units a display pixel takes (may lie outside the display while a finger
// is dragged off its edge).
inline void ToDisplay(const Rect& display, int unitsPerPixel, int x, int y, int& dx, int& dy) {
    auto floorDiv = [](int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
    dx = floorDiv(x - display.x, unitsPerPixel);
    dy = floorDiv(y - display.y, unitsPerPixel);
}

}  // namespace kv::sdl
