// Screen switching by the root form: screens that wait in the frame are
// reused, the others are made afresh.
#include "PinScreenSupport.h"
#include "StoreSetup.h"

#include <gtest/gtest.h>

using kvtest::Device;
using kvtest::MakeStore;
using Forms = std::vector<std::string>;

namespace {

using places::Tap;

const std::string kTypePin1234 = places::TapDigits("1234") + "wait 300\n";

// The guard screen waits under the black screen and the PIN screen; the right
// PIN brings that same screen back and re-initialises it, which silences a
// sounding alarm. A second guard screen would leave the first one ringing.
TEST(Navigation, RightPinBringsBackTheWaitingGuardScreenAndSilencesIt) {
    Device dev;
    MakeStore(dev, "1234", "2", {"Ann"});
    dev.Sql("UPDATE PrivateInfo SET MSG_POPUP = '0';");
    auto r = dev.Run("wait 100\n" + Tap(places::home::Start) + "wait 300\n" + kTypePin1234 +
                     Tap(places::guard::On) + "wait 5300\ntilt 0.6 -0.6 0\nwait 500\ntilt 0 0 1\n" +
                     // past the guard screen's note that the SMS went out
                     "wait 1500\n" +
                     Tap(places::black::Anywhere) + "wait 300\n" + kTypePin1234 + "wait 1000\n");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_EQ(r.Forms(), (std::vector<std::string>{"MainForm", "ConfirmPasswordForm", "GuardStartForm",
                                                   "BlackScreenForm", "ConfirmPasswordForm", "GuardStartForm"}));

    const auto players = r.Events("player");
    const kvtest::LogEvent* alarm = nullptr;
    for (const auto& e : players)
        if (!alarm && e.Str("op") == "play" && e.Field("ok") != "false") alarm = &e;
    ASSERT_NE(alarm, nullptr) << "the alarm did not sound";
    const kvtest::LogEvent* stop = nullptr;
    for (const auto& e : players)
        if (!stop && e.Str("op") == "stop" && e.Int("id") == alarm->Int("id")) stop = &e;
    ASSERT_NE(stop, nullptr);
    EXPECT_LT(stop->t, r.Last("exit")->t) << "the alarm went on after the right PIN";
}

// A request for a screen that waits in the frame brings back that very screen,
// state and all; a code without a screen changes nothing.
TEST(Navigation, RequestsReuseTheScreenThatWaitsInTheFrame) {
    struct Case {
        const char* what;
        std::string script;
        Forms forms;  // made current (a form already current is not made so again)
        std::vector<std::string> holds;  // display held on and released, the end of the run included
    } cases[] = {
        {"home asked for again", "request 101\nwait 100\n", {"MainForm"}, {}},
        {"codes without a screen", "request 100\nrequest 109\nrequest 0\nwait 100\n", {"MainForm"}, {}},
        {"black screen asked for again, touched, then asked for once more",
         "request 108\nwait 100\nrequest 108\nwait 100\n" + Tap(places::black::Anywhere) +
             "wait 100\nrequest 108\nwait 100\n",
         {"MainForm", "BlackScreenForm", "ConfirmPasswordForm", "BlackScreenForm"},
         {"true", "false", "true", "false"}},
        // A fresh PIN screen would have dropped the first two digits.
        {"PIN screen asked for again between digits",
         "request 106 1\nwait 100\n" + pintest::TapDigits("12") + "request 106 1\nwait 100\n" +
             pintest::TapDigits("34") + "wait 300\n",
         {"MainForm", "ConfirmPasswordForm", "GuardStartForm"},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Device dev;
        MakeStore(dev, "1234", "0", {"Ann"});
        auto r = dev.Run("wait 100\n" + c.script);
        ASSERT_EQ(r.exitCode, 0) << r.stderrText;
        EXPECT_EQ(r.Forms(), c.forms);
        std::vector<std::string> holds;
        for (const auto& e : r.Events("screen_hold")) holds.push_back(e.Field("on"));
        EXPECT_EQ(holds, c.holds);
        // One home screen all along: each one opens its own player.
        int opened = 0;
        for (const auto& e : r.Events("player")) opened += e.Str("op") == "open";
        EXPECT_EQ(opened, 1);
    }
}

}  // namespace
