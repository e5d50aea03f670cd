// The black screen over guard mode: it holds the display on, and any touch
// asks for the PIN.
#include "StoreSetup.h"

#include <gtest/gtest.h>

using kvtest::Device;
using kvtest::MakeStore;
using kvtest::Shot;
using Forms = std::vector<std::string>;

namespace {

// Keys of the PIN pad.
const char* const kTypePin1234 = "tap 64 190\ntap 119 190\ntap 174 190\ntap 64 236\nwait 200\n";
// Home Start, the PIN, then guard on; the black screen follows five seconds later.
const std::string kToBlackScreen = std::string("wait 100\ntap 120 130\nwait 200\nshot confirm.png\n") +
                                   kTypePin1234 + "tap 72 335\nwait 6000\n";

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
    auto r = dev.Run(kToBlackScreen + "shot black.png\n");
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
        const char* touch;
    } cases[] = {
        {"the top-left corner", "press 0 0\n"},
        {"the bottom-right corner", "press 239 399\n"},
        {"on a key of the PIN pad underneath", "tap 64 190\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Device dev;
        ArrangeGuardReady(dev);
        auto r = dev.Run(kToBlackScreen + c.touch + "wait 200\nrelease 64 190\nwait 200\nshot after.png\n");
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
        EXPECT_TRUE(after.SameInside(confirm, 0, 19, 240, 381));
    }
}

TEST(BlackScreen, EachArmingBringsANewBlackScreen) {
    Device dev;
    ArrangeGuardReady(dev);
    // Black screen, touch, right PIN back to the guard screen, arm again.
    auto r = dev.Run(kToBlackScreen + "tap 120 200\nwait 200\n" + kTypePin1234 + "tap 72 335\nwait 6000\n" +
                     "tap 120 200\nwait 200\n");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_EQ(r.Forms(), (Forms{"MainForm", "ConfirmPasswordForm", "GuardStartForm", "BlackScreenForm",
                                "ConfirmPasswordForm", "GuardStartForm", "BlackScreenForm", "ConfirmPasswordForm"}));
    EXPECT_EQ(Holds(r), (std::vector<std::string>{"true", "false", "true", "false"}));
}

}  // namespace
