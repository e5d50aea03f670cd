// The keypad's layout and its press/release rules, without a screen.
#include "PinKeypad.h"

#include <gtest/gtest.h>

using Osp::Graphics::Point;
using Osp::Graphics::Rectangle;

namespace {

struct KeyCase {
    int index;
    int digit;  // -1: back
    Rectangle rect;
};

// The layout a person sees: three columns, the 0 key twice as wide, back
// under the 3-6-9 column.
const KeyCase KEYS[] = {
    {0, 1, {37, 167, 55, 46}},  {1, 2, {92, 167, 55, 46}},  {2, 3, {147, 167, 55, 46}},
    {3, 4, {37, 213, 55, 46}},  {4, 5, {92, 213, 55, 46}},  {5, 6, {147, 213, 55, 46}},
    {6, 7, {37, 259, 55, 46}},  {7, 8, {92, 259, 55, 46}},  {8, 9, {147, 259, 55, 46}},
    {9, 0, {37, 305, 110, 46}}, {10, -1, {147, 305, 55, 46}},
};

TEST(PinKeypadLayout, KeysFollowTheGridRule) {
    auto rects = ComputePinKeyRects();
    for (const KeyCase& k : KEYS) {
        SCOPED_TRACE("key index " + std::to_string(k.index));
        EXPECT_EQ(rects[k.index].x, k.rect.x);
        EXPECT_EQ(rects[k.index].y, k.rect.y);
        EXPECT_EQ(rects[k.index].width, k.rect.width);
        EXPECT_EQ(rects[k.index].height, k.rect.height);
        EXPECT_EQ(PinKeyDigit(k.index), k.digit);
    }
}

// A tap at a point: press and release there.
int Tap(PinKeypad& pad, Point p) {
    pad.Press(p);
    return pad.Release(p);
}

TEST(PinKeypadRules, TapTypesTheKeyUnderTheFinger) {
    struct Case {
        Point at;
        int typed;
    } cases[] = {
        {{64, 190}, 1},    {{174, 328}, PinKeypad::RELEASE_BACK},
        {{38, 306}, 0},    {{146, 350}, 0},   // the 0 key over its whole 110-pixel width
        {{148, 306}, PinKeypad::RELEASE_BACK}, // back starts right of the edge it shares with 0
        {{91, 212}, 1},                        // inside key 1, by its far corner
        // A point on the edge two keys share belongs to the earlier key.
        {{92, 190}, 1},  {{147, 190}, 2},  {{92, 236}, 4},  {{147, 282}, 8},
        {{64, 213}, 1},  {{120, 259}, 5},  {{64, 305}, 7},  {{174, 305}, 9},
        {{147, 328}, 0},                       // 0 before back
        {{92, 213}, 1},  {{147, 305}, 8},      // corners of four keys
        // The outer edges are the keys' own; one pixel beyond is nothing.
        {{37, 167}, 1},  {{202, 190}, 3},  {{120, 351}, 0},  {{202, 351}, PinKeypad::RELEASE_BACK},
        {{36, 190}, PinKeypad::RELEASE_NONE},  {{203, 190}, PinKeypad::RELEASE_NONE},
        {{120, 352}, PinKeypad::RELEASE_NONE}, {{120, 166}, PinKeypad::RELEASE_NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("at " + std::to_string(c.at.x) + "," + std::to_string(c.at.y));
        PinKeypad pad;
        EXPECT_EQ(Tap(pad, c.at), c.typed);
        for (int i = 0; i < PIN_KEY_COUNT; ++i) EXPECT_FALSE(pad.IsPressed(i));
    }
}

TEST(PinKeypadRules, PressMarksOneKeyAndAsksForRedrawOnlyOnAHit) {
    PinKeypad pad;
    EXPECT_TRUE(pad.Press({120, 236}));  // 5
    for (int i = 0; i < PIN_KEY_COUNT; ++i) EXPECT_EQ(pad.IsPressed(i), i == 4) << i;

    PinKeypad other;
    EXPECT_FALSE(other.Press({10, 10}));
    for (int i = 0; i < PIN_KEY_COUNT; ++i) EXPECT_FALSE(other.IsPressed(i));
}

TEST(PinKeypadRules, SlidingOffAKeyTypesNothingAndUnmarksEverything) {
    PinKeypad pad;
    pad.Press({64, 190});                                  // on 1
    EXPECT_EQ(pad.Release({120, 190}), PinKeypad::RELEASE_NONE);  // lifted on 2
    for (int i = 0; i < PIN_KEY_COUNT; ++i) EXPECT_FALSE(pad.IsPressed(i));
}

TEST(PinKeypadRules, ASecondReleaseWithoutPressTypesNothing) {
    PinKeypad pad;
    pad.Press({174, 282});  // 9
    EXPECT_EQ(pad.Release({174, 282}), 9);
    EXPECT_EQ(pad.Release({174, 282}), PinKeypad::RELEASE_NONE);
}

TEST(PinKeypadRules, ReleaseOnAKeyThatWasNotPressedTypesNothing) {
    PinKeypad pad;
    EXPECT_EQ(pad.Release({64, 190}), PinKeypad::RELEASE_NONE);
}

TEST(WipeDigits, EmptiesTheString) {
    Osp::Base::String digits(L"4827");
    WipeDigits(digits);
    EXPECT_TRUE(digits.IsEmpty());
    Osp::Base::String empty;
    WipeDigits(empty);
    EXPECT_TRUE(empty.IsEmpty());
}

}  // namespace
