// The window's geometry: the scale that fits a screen, the display filling a
// phone's screen, and pointer positions and fingers landing on the display
// pixel under them at every scale.
#include "device/sdl/Layout.h"

#include "core/Runtime.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

namespace {

using kv::sdl::CentredDisplay;
using kv::sdl::DisplayPixelAt;
using kv::sdl::FillingDisplay;
using kv::sdl::FingerPixel;
using kv::sdl::FittingDisplayScale;
using kv::sdl::FittingScale;
using kv::sdl::Layout;
using kv::sdl::LayoutFor;
using kv::sdl::Point;
using kv::sdl::Rect;
using kv::sdl::ToDisplay;
using kv::sdl::ToDisplayPixel;
using kv::sdl::WindowDisplayScale;

TEST(WindowLayout, TheScaleShrinksUntilTheWindowFits) {
    const Layout two = LayoutFor(2), one = LayoutFor(1);
    struct Case {
        int wanted, usableW, usableH, expected;
    };
    const Case cases[] = {
        {2, 1920, 1040, 2},
        {2, 0, 0, 2},  // screen size unknown
        {2, two.width, two.height, 2},
        {2, two.width - 1, two.height, 1},
        {2, two.width, two.height - 1, 1},
        {4, 3840, 2100, 4},
        {4, 1920, 1040, 2},
        {3, 100, 100, 1},  // nothing fits: the smallest
        {1, one.width - 1, 0, 1},
        {0, 1920, 1040, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FittingScale(c.wanted, c.usableW, c.usableH), c.expected)
            << c.wanted << " in " << c.usableW << "x" << c.usableH;
}

bool Inside(const Rect& inner, const Rect& outer) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
           inner.y + inner.h <= outer.y + outer.h;
}

bool Overlap(const Rect& a, const Rect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

TEST(WindowLayout, EveryScaleKeepsThePartsApartAndInsideTheWindow) {
    for (int s = 1; s <= 4; ++s) {
        const Layout l = LayoutFor(s);
        const Rect window{0, 0, l.width, l.height};
        EXPECT_EQ(l.display.w, kv::kDisplayWidth * s);
        EXPECT_EQ(l.display.h, kv::kDisplayHeight * s);
        EXPECT_TRUE(Inside(l.display, l.body)) << s;
        EXPECT_TRUE(Inside(l.body, window)) << s;
        EXPECT_TRUE(Inside(l.panel, window)) << s;
        EXPECT_FALSE(Overlap(l.panel, l.body)) << s;
        for (const Rect& b : {l.volumeUp, l.volumeDown}) {
            EXPECT_TRUE(Inside(b, window)) << s;
            EXPECT_LT(b.x, l.body.x) << "a side button sticks out of the phone at scale " << s;
            EXPECT_FALSE(Overlap(b, l.display)) << s;
        }
        EXPECT_FALSE(Overlap(l.volumeUp, l.volumeDown)) << s;
    }
}

TEST(WindowLayout, APointerLandsOnTheDisplayPixelUnderIt) {
    for (int s = 1; s <= 4; ++s) {
        const Layout l = LayoutFor(s);
        struct Case {
            int px, py;  // display pixel
        };
        for (const Case c : {Case{0, 0}, Case{239, 399}, Case{127, 271}, Case{31, 37}}) {
            for (int i = 0; i < s; ++i) {
                int dx = -99, dy = -99;
                ToDisplay(l.display, s, l.display.x + c.px * s + i, l.display.y + c.py * s + (s - 1 - i), dx, dy);
                EXPECT_EQ(dx, c.px) << "scale " << s;
                EXPECT_EQ(dy, c.py) << "scale " << s;
            }
        }
        // A finger dragged off the top-left edge is off the display, not on
        // its first pixel.
        int dx = 0, dy = 0;
        ToDisplay(l.display, s, l.display.x - 1, l.display.y - 1, dx, dy);
        EXPECT_EQ(dx, -1);
        EXPECT_EQ(dy, -1);
    }
}

// Full screen on a phone: the display alone, as large as its shape allows.
TEST(FullScreenLayout, TheDisplayFillsTheOutputWithItsOwnShapeCentred) {
    struct Case {
        int outputW, outputH;
        Rect expected;
    };
    const Case cases[] = {
        {240, 400, {0, 0, 240, 400}},
        {720, 1440, {0, 120, 720, 1200}},     // a tall phone: bars above and below
        {1080, 2280, {0, 240, 1080, 1800}},
        {1280, 1024, {333, 0, 614, 1024}},    // landscape: bars left and right
        {600, 1000, {0, 0, 600, 1000}},       // the display's own shape, larger
        {1000, 1000, {200, 0, 600, 1000}},
        {0, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const Rect r = FillingDisplay(c.outputW, c.outputH);
        const std::string at = std::to_string(c.outputW) + "x" + std::to_string(c.outputH);
        EXPECT_EQ(r.x, c.expected.x) << at;
        EXPECT_EQ(r.y, c.expected.y) << at;
        EXPECT_EQ(r.w, c.expected.w) << at;
        EXPECT_EQ(r.h, c.expected.h) << at;
    }
}

TEST(FullScreenLayout, TheDisplayIsComposedAtTheLargestScaleThatFitsAndCentred) {
    struct Case {
        int outputW, outputH;
        int scale;
        Rect expected;
    };
    const Case cases[] = {
        {720, 1440, 3, {0, 120, 720, 1200}},     // the phone this is for: 3x, bars above and below
        {1080, 2280, 4, {60, 340, 960, 1600}},   // 4x at most
        {1280, 1024, 2, {400, 112, 480, 800}},   // landscape
        {480, 800, 2, {0, 0, 480, 800}},
        {479, 800, 1, {119, 200, 240, 400}},     // a pixel short of 2x
        {200, 300, 1, {10, 0, 180, 300}},        // smaller than the display: shrunk to fit
    };
    for (const Case& c : cases) {
        const std::string at = std::to_string(c.outputW) + "x" + std::to_string(c.outputH);
        EXPECT_EQ(FittingDisplayScale(c.outputW, c.outputH), c.scale) << at;
        const Rect r = CentredDisplay(c.outputW, c.outputH, c.scale);
        EXPECT_EQ(r.x, c.expected.x) << at;
        EXPECT_EQ(r.y, c.expected.y) << at;
        EXPECT_EQ(r.w, c.expected.w) << at;
        EXPECT_EQ(r.h, c.expected.h) << at;
    }
    // On the 3x phone every output pixel of a display pixel's 3 x 3 block is
    // a touch on that application pixel ("Tutorial" at (127, 271)); the bars
    // are none.
    const Rect phone = CentredDisplay(720, 1440, 3);
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(DisplayPixelAt(phone, 127 * 3 + i, 120 + 271 * 3 + j), (Point{127, 271}));
    EXPECT_EQ(DisplayPixelAt(phone, 360, 119), std::nullopt);
    EXPECT_EQ(DisplayPixelAt(phone, 360, 1320), std::nullopt);
    // A scale asked for that the screen cannot hold is shown shrunk to fit.
    const Rect big = CentredDisplay(1280, 1024, 3);
    EXPECT_EQ(big.h, 1024);
    EXPECT_EQ(big.x, 333);
}

TEST(WindowLayout, TheWindowComposesAtItsOwnPixelsPerDisplayPixel) {
    EXPECT_EQ(WindowDisplayScale(0, LayoutFor(2).scale), 2);  // the window's default
    EXPECT_EQ(WindowDisplayScale(0, 1), 1);                   // a small screen's window
    EXPECT_EQ(WindowDisplayScale(0, 4), 4);                   // a high-density screen
    EXPECT_EQ(WindowDisplayScale(0, 8), 4);                   // the platform draws at 4 at most
    EXPECT_EQ(WindowDisplayScale(3, 2), 3);                   // --scale 3
}

TEST(FullScreenLayout, AnOutputPixelLandsOnTheDisplayPixelUnderItOrOnNone) {
    struct Case {
        int outputW, outputH, x, y;
        std::optional<Point> expected;
    };
    const Case cases[] = {
        {720, 1440, 0, 120, Point{0, 0}},
        {720, 1440, 2, 122, Point{0, 0}},
        {720, 1440, 3, 123, Point{1, 1}},
        {720, 1440, 719, 1319, Point{239, 399}},
        {720, 1440, 360, 119, std::nullopt},   // the bar above
        {720, 1440, 360, 1320, std::nullopt},  // the bar below
        {1280, 1024, 333, 0, Point{0, 0}},
        {1280, 1024, 946, 1023, Point{239, 399}},
        {1280, 1024, 640, 512, Point{120, 200}},
        {1280, 1024, 332, 500, std::nullopt},
        {1280, 1024, 947, 500, std::nullopt},
        {1280, 1024, -5, -5, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<Point> p = DisplayPixelAt(FillingDisplay(c.outputW, c.outputH), c.x, c.y);
        const std::string at = std::to_string(c.x) + "," + std::to_string(c.y) + " on " + std::to_string(c.outputW) +
                               "x" + std::to_string(c.outputH);
        ASSERT_EQ(p.has_value(), c.expected.has_value()) << at;
        if (p) {
            EXPECT_EQ(p->x, c.expected->x) << at;
            EXPECT_EQ(p->y, c.expected->y) << at;
        }
    }
    // A finger dragged off the display's edge is off its pixels, not on the
    // first one.
    EXPECT_EQ(ToDisplayPixel(FillingDisplay(1280, 1024), 332, -1), (Point{-1, -1}));
}

TEST(FullScreenLayout, AtAnUnevenScaleEveryDisplayPixelCanBeTouchedAtItsCentre) {
    for (const auto& [w, h] : {std::pair{1280, 1024}, std::pair{1080, 2340}, std::pair{500, 700}}) {
        const Rect r = FillingDisplay(w, h);
        // The centre of display column / row i, as a finger aims at it.
        for (int i = 0; i < kv::kDisplayHeight; ++i) {
            const int cx = r.x + (2 * std::min(i, kv::kDisplayWidth - 1) + 1) * r.w / (2 * kv::kDisplayWidth);
            const int cy = r.y + (2 * i + 1) * r.h / (2 * kv::kDisplayHeight);
            const std::optional<Point> p = DisplayPixelAt(r, cx, cy);
            ASSERT_TRUE(p.has_value()) << w << "x" << h << " at " << i;
            EXPECT_EQ(p->x, std::min(i, kv::kDisplayWidth - 1)) << w << "x" << h;
            EXPECT_EQ(p->y, i) << w << "x" << h;
        }
    }
}

TEST(FullScreenLayout, AFingerLandsOnTheOutputPixelUnderIt) {
    struct Case {
        float x, y;
        Point expected;
    };
    const Case cases[] = {
        {0.0f, 0.0f, {0, 0}},
        {0.5f, 0.5f, {360, 720}},
        {1.0f, 1.0f, {719, 1439}},  // the far edge is the last pixel
        {-0.1f, 1.2f, {0, 1439}},   // reported past the screen's edge
    };
    for (const Case& c : cases)
        EXPECT_EQ(FingerPixel(c.x, c.y, 720, 1440), c.expected) << c.x << "," << c.y;
}

}  // namespace
