// The black screen over guard mode: it holds the display on, and any touch
// asks for the PIN.
#include "StoreSetup.h"
#include "support/Places.h"

#include <gtest/gtest.h>

using kvtest::Device;
using kvtest::MakeStore;
using kvtest::Shot;
using Forms = std::vector<std::string>;
using places::Tap;

namespace {

const std::string kTypePin1234 = places::TapDigits("1234") + "wait 200\n";
// Home Start, the PIN, then guard on; the black screen follows five seconds later.
std::string ToBlackScreen() {
    return "wait 100\n" + Tap(places::home::Start) + "wait 200\nshot confirm.png\n" + kTypePin1234 +
           Tap(places::guard::On) + "wait 6000\n";
}

void ArrangeGuardReady(const Device& dev) {
    MakeStore(dev, "1234", "0", {"Ann"});
    // The guard screen's notice popup is not part of these tests.
    dev.Sql("UPDATE PrivateInfo SET MSG_POPUP = '0';");
}

std::vector<std::string> Holds(const kvtest::RunResult& r) {
    std::vector<std::string> out;
    for (const auto& e : r.Events("screen_hold")) out.push_back(e.Field("on"));
    return out;
}

TEST(BlackScreen, CoversTheDisplayAndHoldsItOn) {
    Device dev;
    ArrangeGuardReady(dev);
    auto r = dev.Run(ToBlackScreen() + "shot black.png\n");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    ASSERT_EQ(r.Forms(), (Forms{"MainForm", "ConfirmPasswordForm", "GuardStartForm", "BlackScreenForm"}));
    ASSERT_FALSE(Holds(r).empty());
    EXPECT_EQ(Holds(r).front(), "true");
    Shot black(dev.Shots() / "black.png");
    ASSERT_TRUE(black.Ok());
    EXPECT_EQ(black.CountNonBlack(0, 400), 0) << "the black screen has no indicator bar or anything else";
}

TEST(BlackScreen, ATouchAnywhereAsksForThePinAndEndsTheHold) {
    struct Case {
        const char* what;
        std::string touch;
    } cases[] = {
        {"the top-left corner", places::Press(places::screen::TopLeft)},
        {"the bottom-right corner", places::Press(places::screen::BottomRight)},
        {"on a key of the PIN pad underneath", Tap(places::pin::Digit('1'))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Device dev;
        ArrangeGuardReady(dev);
        auto r = dev.Run(ToBlackScreen() + c.touch + "wait 200\n" + places::Release(places::pin::Digit('1')) +
                         "wait 200\nshot after.png\n");
        ASSERT_EQ(r.exitCode, 0) << r.stderrText;
        EXPECT_EQ(r.Forms(), (Forms{"MainForm", "ConfirmPasswordForm", "GuardStartForm", "BlackScreenForm",
                                    "ConfirmPasswordForm"}));
        EXPECT_EQ(Holds(r), (std::vector<std::string>{"true", "false"}));
        // Ended by the touch, not by the application ending.
        ASSERT_NE(r.Last("screen_hold"), nullptr);
        ASSERT_NE(r.Last("exit"), nullptr);
        EXPECT_LT(r.Last("screen_hold")->t, r.Last("exit")->t);
        // The PIN screen starts empty: the touch that ended the black screen typed nothing.
        Shot confirm(dev.Shots() / "confirm.png"), after(dev.Shots() / "after.png");
        ASSERT_TRUE(confirm.Ok() && after.Ok());
        EXPECT_TRUE(after.SameInside(confirm, places::screen::BelowStatusBar));
    }
}

TEST(BlackScreen, EachArmingBringsANewBlackScreen) {
    Device dev;
    ArrangeGuardReady(dev);
    // Black screen, touch, right PIN back to the guard screen, arm again.
    auto r = dev.Run(ToBlackScreen() + Tap(places::black::Anywhere) + "wait 200\n" + kTypePin1234 +
                     Tap(places::guard::On) + "wait 6000\n" + Tap(places::black::Anywhere) + "wait 200\n");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_EQ(r.Forms(), (Forms{"MainForm", "ConfirmPasswordForm", "GuardStartForm", "BlackScreenForm",
                                "ConfirmPasswordForm", "GuardStartForm", "BlackScreenForm", "ConfirmPasswordForm"}));
    EXPECT_EQ(Holds(r), (std::vector<std::string>{"true", "false", "true", "false"}));
}

}  // namespace
