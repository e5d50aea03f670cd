// Screen switching by the root form: screens that wait in the frame are
// reused, the others are made afresh.
#include "StoreSetup.h"

#include <gtest/gtest.h>

using kvtest::Device;
using kvtest::MakeStore;

namespace {

const char* const kTypePin1234 = "tap 64 190\ntap 119 190\ntap 174 190\ntap 64 236\nwait 300\n";

// The guard screen waits under the black screen and the PIN screen; the right
// PIN brings that same screen back and re-initialises it, which silences a
// sounding alarm. A second guard screen would leave the first one ringing.
TEST(Navigation, RightPinBringsBackTheWaitingGuardScreenAndSilencesIt) {
    Device dev;
    MakeStore(dev, "1234", "2", {"Ann"});
    dev.Sql("UPDATE PrivateInfo SET MSG_POPUP = '0';");
    auto r = dev.Run(std::string("wait 100\ntap 120 130\nwait 300\n") + kTypePin1234 +
                     "tap 72 335\nwait 5300\ntilt 0.6 -0.6 0\nwait 500\ntilt 0 0 1\n" +
                     // past the guard screen's note that the SMS went out
                     "wait 1500\n" +
                     "tap 120 200\nwait 300\n" + kTypePin1234 + "wait 1000\n");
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

}  // namespace
