// Where things sit in the simulator window, in window points: the phone's
// outline with the display inside it, the two volume buttons on its left
// side, and the side panel to its right.
#pragma once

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

// The display pixel under a point, given where the display is drawn and how
// many units a display pixel takes (may lie outside the display while a finger
// is dragged off its edge).
inline void ToDisplay(const Rect& display, int unitsPerPixel, int x, int y, int& dx, int& dy) {
    auto floorDiv = [](int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
    dx = floorDiv(x - display.x, unitsPerPixel);
    dy = floorDiv(y - display.y, unitsPerPixel);
}

}  // namespace kv::sdl
