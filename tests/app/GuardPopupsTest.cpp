// The guard screen's notice and sensitivity popups, and what they store.
#include "GuardScenario.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace guardtest;

namespace {

// A popup line that does not say shown is true is skipped, so the result is the number of openings
// of the popup with that title.
int TimesShown(const kvtest::RunResult& r, const std::string& title) {
    int n = 0;
    for (const auto& e : r.Events("popup"))
        if (e.Str("title") == title && e.Field("shown") == "true") ++n;
    return n;
}

TEST(NoticePopup, WhatOkStores) {
    struct Case {
        const char* what;
        std::string taps;
        const char* stored;
    };
    // Stored 1 means the notice keeps appearing and 0 hides it, the reverse of the tick box. Each
    // case starts from 1, so only the first changes the store; the last shows that the tick alone
    // is not written until OK.
    const Case cases[] = {
        {"tick, OK", "tap-button Hide this info.\ntap-button OK\n", "0"},
        {"tick, untick, OK", "tap-button Hide this info.\ntap-button Hide this info.\ntap-button OK\n", "1"},
        {"OK alone", "tap-button OK\n", "1"},
        {"tick alone stores nothing", "tap-button Hide this info.\n", "1"},
    };
    for (const Case& c : cases) {
        // A new device for each case, so no setting carries over from the one before.
        kvtest::Device dev;
        Store s;
        s.msgPopup = "1";
        Arrange(dev, s);
        auto r = dev.Run(ToGuardScreen() + c.taps + "wait 300\n");
        ASSERT_EQ(r.exitCode, 0) << c.what << ": " << r.stderrText;
        EXPECT_EQ(TimesShown(r, "Info"), 1) << c.what;
        EXPECT_EQ(Setting(dev, "MSG_POPUP"), c.stored) << c.what;
    }
}

TEST(NoticePopup, HiddenForGoodOnceTickedAndBackAfterEveryPinOtherwise) {
    // One device serves all three runs, so what one run stores is what the next starts with.
    kvtest::Device dev;
    Store s;
    s.msgPopup = "1";
    Arrange(dev, s);

    // Not ticked: shown again when the right PIN brings the guard screen back.
    auto kept = dev.Run(ToGuardScreen() + "tap-button OK\nwait 300\n" + ArmGuard() + EnterPinOnBlackScreen());
    ASSERT_EQ(kept.exitCode, 0) << kept.stderrText;
    // Once on entering the guard screen and once after the PIN, since OK without the tick left the
    // setting at 1.
    EXPECT_EQ(TimesShown(kept, "Info"), 2);

    auto ticked = dev.Run(ToGuardScreen() + "tap-button Hide this info.\ntap-button OK\nwait 300\n");
    ASSERT_EQ(ticked.exitCode, 0) << ticked.stderrText;
    EXPECT_EQ(Setting(dev, "MSG_POPUP"), "0");

    auto later = dev.Run(ToGuardScreen() + ArmGuard() + EnterPinOnBlackScreen());
    ASSERT_EQ(later.exitCode, 0) << later.stderrText;
    // The same path as the first run, now starting from 0: neither the entry nor the return after
    // the PIN shows the notice.
    EXPECT_EQ(TimesShown(later, "Info"), 0);
}

// Leaves the sensitivity popup open with nothing chosen. The waits let the panel and then the
// popup appear before the next tap.
const std::string kOpenSensitivity = std::string(kOpenPanel) + "wait 300\n" + kTapSensor + "wait 300\n";

TEST(SensitivityPopup, WhatOkStores) {
    struct Case {
        const char* what;
        const char* before;
        std::string taps;
        const char* stored;
    };
    // Stored levels run from 1 for High through 2 for Normal to 3 for Low. The first case shows
    // that 0, no choice yet, becomes an explicit 2 on a plain OK; the last shows that a choice
    // without OK leaves the 0 in place.
    const Case cases[] = {
        {"stored 0 opens on Normal", "0", "tap-button OK\n", "2"},
        {"Low", "0", "tap-button Low\ntap-button OK\n", "3"},
        {"High", "3", "tap-button High\ntap-button OK\n", "1"},
        {"a choice without OK", "0", "tap-button Low\n", "0"},
    };
    for (const Case& c : cases) {
        kvtest::Device dev;
        Store s;
        s.sensorAdjust = c.before;
        Arrange(dev, s);
        auto r = dev.Run(ToGuardScreen() + kOpenSensitivity + c.taps + "wait 300\n");
        ASSERT_EQ(r.exitCode, 0) << c.what << ": " << r.stderrText;
        // Makes sure the popup really opened, so that an unchanged setting cannot come from taps
        // that missed it.
        EXPECT_EQ(TimesShown(r, "Sensor Sensitivity Level"), 1) << c.what;
        EXPECT_EQ(Setting(dev, "SENSOR_ADJUST"), c.stored) << c.what;
    }
}

// The new level is the one the very next samples are judged by.
TEST(SensitivityPopup, TheChosenLevelJudgesTheNextSamples) {
    struct Case {
        const char* tilt;
        bool alarm;
    };
    // The two tilts lie on either side of the Low limit. Normal would raise the alarm at 0.45 as
    // well, so silence there proves that Low is in use, and 0.55 proves that Low still raises it.
    const Case cases[] = {{"tilt 0.45 0.45 0", false}, {"tilt 0.55 0.55 0", true}};
    for (const Case& c : cases) {
        kvtest::Device dev;
        Arrange(dev, Store{});  // Normal: 0.45 would pass
        // The level is changed and the guard armed in the same run, so the choice has to take
        // effect without a restart.
        auto r = dev.Run(ToGuardScreen() + kOpenSensitivity + "tap-button Low\ntap-button OK\nwait 300\n" +
                         kClosePanel + "wait 300\n" + ArmGuard() + c.tilt + "\nwait 1500\n");
        ASSERT_EQ(r.exitCode, 0) << r.stderrText;
        EXPECT_EQ(AlarmPlays(r).size(), c.alarm ? 1u : 0u) << c.tilt;
    }
}

}  // namespace

namespace guardtest {
namespace {

// A popup left open when the arming runs out stays with the guard screen: the
// black screen is all black and takes the touch that asks for the PIN.
TEST(SensitivityPopup, LeftOpenItDoesNotCoverTheBlackScreen) {
    kvtest::Device dev;
    Arrange(dev, Store{});
    // The arming is started first and the popup opened while it counts down; the 5000 ms wait then
    // lasts until the black screen is up, with the popup never closed.
    auto r = dev.Run(ToGuardScreen() + kTapOn + kOpenSensitivity + "wait 5000\nshot black.png\n" +
                     kTapBlackScreen + "wait 300\n");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    Picture black(dev.Shots() / "black.png");
    ASSERT_TRUE(black.Ok());
    // Every fourth pixel in both directions is looked at, 100 rows of 60, and the mask drops the
    // top byte so that only the colour bits count.
    int lit = 0;
    for (int y = 0; y < 400; y += 4)
        for (int x = 0; x < 240; x += 4) lit += (black.At(x, y) & 0xFFFFFF) != 0;
    EXPECT_EQ(lit, 0) << "something is drawn over the black screen";
    const auto forms = r.Forms();
    ASSERT_FALSE(forms.empty());
    // The tap on the black screen must have opened the PIN form last, which shows that the popup
    // did not take the touch.
    EXPECT_EQ(forms.back(), "ConfirmPasswordForm");
}

}  // namespace
}  // namespace guardtest
