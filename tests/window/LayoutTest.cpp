// The window's geometry: the scale that fits a screen, and pointer positions
// landing on the display pixel under them at every scale.
#include "device/sdl/Layout.h"

#include "core/Runtime.h"

#include <gtest/gtest.h>

namespace {

using kv::sdl::FittingScale;
using kv::sdl::Layout;
using kv::sdl::LayoutFor;
using kv::sdl::Rect;
using kv::sdl::ToDisplay;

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

}  // namespace
