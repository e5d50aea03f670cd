#include "device/sdl/Layout.h"

#include "core/Runtime.h"
#include "graphics/Surface.h"

#include <algorithm>
#include <cmath>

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

Rect FillingDisplay(int outputW, int outputH) {
    if (outputW <= 0 || outputH <= 0) return {};
    // Width-bound when the output is narrower than the display's shape.
    const long long w = outputW, h = outputH;
    Rect r;
    if (w * kDisplayHeight <= h * kDisplayWidth) {
        r.w = outputW;
        r.h = static_cast<int>(w * kDisplayHeight / kDisplayWidth);
    } else {
        r.h = outputH;
        r.w = static_cast<int>(h * kDisplayWidth / kDisplayHeight);
    }
    r.x = (outputW - r.w) / 2;
    r.y = (outputH - r.h) / 2;
    return r;
}

int FittingDisplayScale(int outputW, int outputH) {
    return std::clamp(std::min(outputW / kDisplayWidth, outputH / kDisplayHeight), 1, graphics::kMaxScale);
}

Rect CentredDisplay(int outputW, int outputH, int scale) {
    const int w = kDisplayWidth * scale, h = kDisplayHeight * scale;
    if (w > outputW || h > outputH) return FillingDisplay(outputW, outputH);
    return {(outputW - w) / 2, (outputH - h) / 2, w, h};
}

int WindowDisplayScale(int asked, int pixelScale) {
    if (asked > 0) return std::min(asked, graphics::kMaxScale);
    return std::clamp(pixelScale, 1, graphics::kMaxScale);
}

Point ToDisplayPixel(const Rect& shown, int x, int y) {
    if (shown.w <= 0 || shown.h <= 0) return {-1, -1};
    auto floorDiv = [](long long a, long long b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
    // The display pixel the renderer samples at the output pixel's centre, so
    // a touch hits what is drawn under it at any scale.
    auto at = [&](int v, int origin, int shownSize, int pixels) {
        return static_cast<int>(floorDiv((2LL * (v - origin) + 1) * pixels, 2LL * shownSize));
    };
    return {at(x, shown.x, shown.w, kDisplayWidth), at(y, shown.y, shown.h, kDisplayHeight)};
}

Point FingerPixel(float x, float y, int outputW, int outputH) {
    auto at = [](float f, int size) {
        return std::clamp(static_cast<int>(std::floor(f * static_cast<float>(size))), 0, std::max(0, size - 1));
    };
    return {at(x, outputW), at(y, outputH)};
}

std::optional<Point> DisplayPixelAt(const Rect& shown, int x, int y) {
    if (!shown.Contains(x, y)) return std::nullopt;
    return ToDisplayPixel(shown, x, y);
}

}  // namespace kv::sdl
