#include "device/sdl/Layout.h"

#include "core/Runtime.h"

#include <algorithm>

namespace kv::sdl {

namespace {

// The outline around the display, in display pixels: narrow sides, a top
// with the earpiece and a chin with the home button.
constexpr int kBezelSide = 10;
constexpr int kBezelTop = 30;
constexpr int kBezelBottom = 38;
// The volume buttons stick out this far from the left edge.
constexpr int kButtonOut = 4;
constexpr int kMargin = 16;  // window points around everything
constexpr int kGap = 20;     // between the phone and the panel
// The panel needs this much height to show more than a few log lines.
constexpr int kPanelMinHeight = 560;

}  // namespace

Layout LayoutFor(int scale) {
    Layout l;
    const int s = std::max(1, scale);
    l.scale = s;
    l.body = {kMargin + kButtonOut * s, kMargin, (kDisplayWidth + 2 * kBezelSide) * s,
              (kDisplayHeight + kBezelTop + kBezelBottom) * s};
    l.display = {l.body.x + kBezelSide * s, l.body.y + kBezelTop * s, kDisplayWidth * s, kDisplayHeight * s};
    l.volumeUp = {l.body.x - kButtonOut * s, l.display.y + 60 * s, (kButtonOut + 2) * s, 34 * s};
    l.volumeDown = {l.volumeUp.x, l.volumeUp.y + l.volumeUp.h + 8 * s, l.volumeUp.w, l.volumeUp.h};
    l.speaker = {l.body.x + l.body.w / 2 - 24 * s, l.body.y + 13 * s, 48 * s, 4 * s};
    const int home = 24 * s;
    l.homeButton = {l.body.x + l.body.w / 2 - home / 2, l.display.y + l.display.h + (kBezelBottom * s - home) / 2, home,
                    home};
    l.height = std::max(l.body.h, kPanelMinHeight) + 2 * kMargin;
    l.panel = {l.body.x + l.body.w + kGap, kMargin, kPanelWidth, l.height - 2 * kMargin};
    l.width = l.panel.x + l.panel.w + kMargin;
    return l;
}

int FittingScale(int wanted, int usableWidth, int usableHeight) {
    int s = std::max(1, wanted);
    for (; s > 1; --s) {
        const Layout l = LayoutFor(s);
        if ((usableWidth <= 0 || l.width <= usableWidth) && (usableHeight <= 0 || l.height <= usableHeight)) break;
    }
    return s;
}

}  // namespace kv::sdl
