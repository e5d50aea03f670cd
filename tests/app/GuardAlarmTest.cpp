// Guard mode end to end on the headless device: arming, the alarm, the SMS,
// the recording, and the PIN that ends it all.
#include "GuardScenario.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

using namespace guardtest;

namespace {

using Names = std::vector<std::string>;

bool Shown(const kvtest::RunResult& r, const std::string& form) {
    for (const auto& f : r.Forms())
        if (f == form) return true;
    return false;
}

const kvtest::LogEvent* OpOfPlayer(const kvtest::RunResult& r, const std::string& op, long long id) {
    for (const auto& e : r.log)
        if (e.ev == "player" && e.Str("op") == op && e.Int("id") == id) return &e;
    return nullptr;
}

// A shake that passes every level in both modes.
const char* kShake = "tilt 0.6 -0.6 0\n";

TEST(GuardAlarm, OneAlarmFromStartToTheRightPinOnTheBlackScreen) {
    kvtest::Device dev;
    dev.options = {"--clock", "2011-03-05 09:07:00"};
    Store s;
    s.soundIdx = "2";
    s.emerMsg = "Door forced at the flat, call me";
    s.contacts = {{"Ann", "+15550100"}, {"Bob", "+15550101"}, {"Cy", "+15550102"}};
    Arrange(dev, s);

    // The phone keeps being moved about, also after the PIN: still one alarm,
    // one SMS, one recording.
    auto r = dev.Run(ToGuardScreen() + ArmGuard() + kShake + "wait 400\ntilt 0 0 1\nwait 400\ntilt -0.8 0.7 0\n" +
                     "wait 62000\n" + EnterPinOnBlackScreen() + "wait 8000\n");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;

    EXPECT_EQ(r.Forms(), (Names{"MainForm", "ConfirmPasswordForm", "GuardStartForm", "BlackScreenForm",
                                "ConfirmPasswordForm", "GuardStartForm"}));

    // The chosen sound, looping, at the alarm volume; started once.
    auto plays = AlarmPlays(r);
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays[0].Field("looping"), "true");
    const long long alarmId = plays[0].Int("id");
    const kvtest::LogEvent* open = OpOfPlayer(r, "open", alarmId);
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->Str("path"), "/Res/mp3/fire_alram.mp3");
    EXPECT_EQ(open->Field("ok"), "true");

    // One SMS with the stored text to every contact, in row order.
    auto sms = r.Events("sms");
    ASSERT_EQ(sms.size(), 1u);
    EXPECT_EQ(sms[0].Field("to"), "[\"+15550100\",\"+15550101\",\"+15550102\"]");
    EXPECT_EQ(sms[0].Str("text"), s.emerMsg);
    EXPECT_EQ(r.MessageTexts(), Names{"Emergency message sent."});
    EXPECT_EQ(dev.Outbox().size(), 1u);

    // Thirty seconds of alarm after the confirmation has closed, half a
    // second of quiet, thirty seconds of recording.
    const kvtest::LogEvent* confirmed = r.First("msgbox_result");
    const kvtest::LogEvent* stop = OpOfPlayer(r, "stop", alarmId);
    ASSERT_NE(confirmed, nullptr);
    ASSERT_NE(stop, nullptr);
    EXPECT_EQ(stop->t - confirmed->t, 30000);

    auto creates = Ops(r, "recorder", "create");
    auto records = Ops(r, "recorder", "record");
    auto stops = Ops(r, "recorder", "stop");
    ASSERT_EQ(creates.size(), 1u);
    ASSERT_EQ(records.size(), 1u);
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(creates[0].Str("path"), "/Home/Record/KV_20113597.wav");
    EXPECT_EQ(records[0].t - stop->t, 500);
    EXPECT_EQ(stops[0].t - records[0].t, 30000);

    EXPECT_EQ(Recordings(dev), Names{"KV_20113597.wav"});
    Wav wav = ReadWav(dev.Home() / "Record" / "KV_20113597.wav");
    ASSERT_TRUE(wav.ok);
    EXPECT_NEAR(wav.Seconds(), 30.0, 0.001);

}

TEST(GuardAlarm, RightPinDuringTheAlarmSilencesItAndNothingIsRecorded) {
    kvtest::Device dev;
    Store s;  // sound '0' and message '0': the defaults
    Arrange(dev, s);

    auto r = dev.Run(ToGuardScreen() + ArmGuard() + kShake + "wait 10000\n" + EnterPinOnBlackScreen() +
                     "wait 70000\n");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;

    auto plays = AlarmPlays(r);
    ASSERT_EQ(plays.size(), 1u);
    const kvtest::LogEvent* open = OpOfPlayer(r, "open", plays[0].Int("id"));
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->Str("path"), "/Res/mp3/alert_sound.mp3");

    auto sms = r.Events("sms");
    ASSERT_EQ(sms.size(), 1u);
    EXPECT_EQ(sms[0].Str("text"), "HELP! I'm in danger. Please contact me ASAP.");

    // Silenced when the guard screen came back, long before its thirty seconds.
    const kvtest::LogEvent* stop = OpOfPlayer(r, "stop", plays[0].Int("id"));
    ASSERT_NE(stop, nullptr);
    EXPECT_EQ(stop->t, r.Last("form")->t);
    EXPECT_EQ(r.Forms().back(), "GuardStartForm");
    EXPECT_TRUE(r.Events("recorder").empty());
    EXPECT_TRUE(Recordings(dev).empty());
}

TEST(GuardAlarm, RightPinDuringTheRecordingStopsItAndKeepsTheFile) {
    kvtest::Device dev;
    dev.options = {"--clock", "2011-12-25 23:45:00"};
    Arrange(dev, Store{});

    // The recording starts about 31.5 s after the shake; the PIN comes ten
    // seconds into it.
    auto r = dev.Run(ToGuardScreen() + ArmGuard() + kShake + "wait 42000\n" + EnterPinOnBlackScreen() +
                     "wait 40000\n");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;

    auto records = Ops(r, "recorder", "record");
    auto stops = Ops(r, "recorder", "stop");
    ASSERT_EQ(records.size(), 1u);
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0].t, r.Last("form")->t);  // stopped by the PIN, not by its timer
    EXPECT_EQ(r.Forms().back(), "GuardStartForm");

    EXPECT_EQ(Recordings(dev), Names{"KV_201112252345.wav"});
    Wav wav = ReadWav(dev.Home() / "Record" / "KV_201112252345.wav");
    ASSERT_TRUE(wav.ok);
    EXPECT_NEAR(wav.Seconds(), (stops[0].t - records[0].t) / 1000.0, 0.001);
    EXPECT_LT(wav.Seconds(), 30.0);
}

// After the right PIN the guard screen is as it was first shown: Sleeping
// Mode, guard off, panel closed, SMS on; whatever was chosen before is gone.
TEST(GuardAlarm, RightPinStartsTheScreenOver) {
    kvtest::Device dev;
    Arrange(dev, Store{});

    const std::string onlyX = "tilt 0.6 0 0\n";  // enough for Wallet Protection, not for Sleeping Mode
    auto r = dev.Run(ToGuardScreen() + "shot first.png\n" + kOpenPanel + "wait 300\nshot first_open.png\n" +
                     kTapMessage + "wait 1200\n" + kClosePanel + "wait 300\n" + kTapRightArrow + "wait 300\n" +
                     ArmGuard() + onlyX + "wait 2000\ntilt 0 0 1\n" + EnterPinOnBlackScreen() +
                     "shot again.png\n" + kOpenPanel + "wait 300\nshot again_open.png\n" + kClosePanel +
                     "wait 300\n" + ArmGuard() + onlyX + "wait 1500\ntilt 0.6 -0.6 0\nwait 1500\n");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;

    Picture first(dev.Shots() / "first.png"), again(dev.Shots() / "again.png");
    Picture firstOpen(dev.Shots() / "first_open.png"), againOpen(dev.Shots() / "again_open.png");
    ASSERT_TRUE(first.Ok() && again.Ok() && firstOpen.Ok() && againOpen.Ok());
    // Below the indicator bar, whose clock is not ours.
    EXPECT_EQ(again.DiffCount(first, places::screen::BelowStatusBar), 0);
    EXPECT_EQ(againOpen.DiffCount(firstOpen, places::screen::BelowStatusBar), 0);

    // The first alarm (Wallet Protection, SMS off) sent nothing; on the next
    // arming X alone no longer triggers, and the alarm that follows is sent.
    auto plays = AlarmPlays(r);
    ASSERT_EQ(plays.size(), 2u);
    auto sms = r.Events("sms");
    ASSERT_EQ(sms.size(), 1u);
    EXPECT_GT(sms[0].t, plays[1].t);
    // The black screen of the second arming came 300 ms before X alone.
    EXPECT_GE(plays[1].t - r.Last("form")->t, 300 + 1500);
}

// The message button switches the emergency SMS; each switch says so.
TEST(GuardAlarm, SmsSwitch) {
    struct Case {
        int toggles;
        Names messages;
        size_t smsCount;
    };
    const Case cases[] = {
        {1, {"SMS OFF"}, 0},
        {2, {"SMS OFF", "SMS ON", "Emergency message sent."}, 1},
    };
    for (const Case& c : cases) {
        kvtest::Device dev;
        Arrange(dev, Store{});
        std::string script = ToGuardScreen() + kOpenPanel + "wait 300\n";
        for (int i = 0; i < c.toggles; ++i) script += std::string(kTapMessage) + "wait 1200\n";
        script += std::string(kClosePanel) + "wait 300\n" + ArmGuard() + kShake + "wait 33000\n";
        auto r = dev.Run(script);
        ASSERT_EQ(r.exitCode, 0) << r.stderrText;

        EXPECT_EQ(r.MessageTexts(), c.messages) << c.toggles << " toggles";
        EXPECT_EQ(r.Events("sms").size(), c.smsCount) << c.toggles << " toggles";
        auto plays = AlarmPlays(r);
        ASSERT_EQ(plays.size(), 1u) << c.toggles << " toggles";
        // Without the SMS the alarm timer starts at the next poll.
        const kvtest::LogEvent* stop = OpOfPlayer(r, "stop", plays[0].Int("id"));
        ASSERT_NE(stop, nullptr);
        const long long smsBox = c.smsCount ? 1000 : 0;
        EXPECT_GE(stop->t - plays[0].t, 30000 + smsBox);
        EXPECT_LE(stop->t - plays[0].t, 30500 + smsBox);
    }
}

// Whether the arming runs out (and the black screen comes) by the end of the
// script.
bool ReachesBlackScreen(const std::string& afterGuardScreen) {
    kvtest::Device dev;
    Arrange(dev, Store{});
    auto r = dev.Run(ToGuardScreen() + afterGuardScreen);
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    return Shown(r, "BlackScreenForm");
}

TEST(GuardArming, FiveSecondsFromTheLastOn) {
    struct Case {
        const char* what;
        std::string script;
        bool black;
    };
    const std::string on = kTapOn, off = kTapOff;
    const Case cases[] = {
        {"on, 4.9 s", on + "wait 4900\n", false},
        {"on, 5.1 s", on + "wait 5100\n", true},
        {"off during the countdown", on + "wait 2000\n" + off + "wait 10000\n", false},
        {"on after an off: 4.9 s", on + "wait 2000\n" + off + "wait 1000\n" + on + "wait 4900\n", false},
        {"on after an off: 5.1 s", on + "wait 2000\n" + off + "wait 1000\n" + on + "wait 5100\n", true},
        {"on twice: 4.9 s after the second", on + "wait 3000\n" + on + "wait 4900\n", false},
        {"on twice: 5.1 s after the second", on + "wait 3000\n" + on + "wait 5100\n", true},
    };
    for (const Case& c : cases) EXPECT_EQ(ReachesBlackScreen(c.script), c.black) << c.what;
}

TEST(GuardArming, BackDuringTheCountdownLeavesGuardModeForGood) {
    kvtest::Device dev;
    Arrange(dev, Store{});
    auto r = dev.Run(ToGuardScreen() + kTapOn + "wait 2000\n" + kTapBack + "wait 10000\n" + kShake + "wait 2000\n");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_EQ(r.Forms(), (Names{"MainForm", "ConfirmPasswordForm", "GuardStartForm", "MainForm"}));
    EXPECT_TRUE(Ops(r, "sensor", "add").empty());
    EXPECT_TRUE(r.Events("recorder").empty());
    EXPECT_TRUE(AlarmPlays(r).empty());
}

// Off puts the screen back as it was before on, countdown text included.
TEST(GuardArming, OffShowsTheIdleScreenAgain) {
    kvtest::Device dev;
    dev.options = {"--clock", "2011-03-05 09:07:00"};
    Arrange(dev, Store{});
    auto r = dev.Run(ToGuardScreen() + kTapRightArrow + "wait 300\nshot idle.png\n" + kTapOn + "wait 2100\nshot counting.png\n" + kTapOff +
                     "wait 300\nshot off.png\n");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_TRUE(r.Events("sensor").empty());

    Picture idle(dev.Shots() / "idle.png"), counting(dev.Shots() / "counting.png"), off(dev.Shots() / "off.png");
    ASSERT_TRUE(idle.Ok() && counting.Ok() && off.Ok());
    // Below the indicator bar, whose clock is not ours.
    EXPECT_EQ(off.DiffCount(idle, places::screen::BelowStatusBar), 0);
    // The count (3 there) and the badge differ.
    EXPECT_GT(counting.DiffCount(idle, 0, 290, 240, 20), 0);
    EXPECT_GT(counting.DiffCount(idle, 30, 60, 180, 160), 0);
}

// The sample test on the device: what the tilt lines deliver, judged with the
// stored level in the chosen mode.
TEST(GuardMotion, WhatTriggersTheAlarm) {
    struct Case {
        const char* what;
        const char* level;
        bool wallet;
        const char* tilt;
        bool alarm;
    };
    const Case cases[] = {
        {"high: 0.1 on both, sleeping", "1", false, "tilt 0.1 0.1 0", true},
        {"high: 0.099 on both, sleeping", "1", false, "tilt 0.099 0.099 0", false},
        {"stored 0 is normal: 0.31 on y, wallet", "0", true, "tilt 0 0.31 0", true},
        {"stored 0 is normal: 0.29 on both, wallet", "0", true, "tilt 0.29 -0.29 0", false},
        {"normal: x only, sleeping", "2", false, "tilt 0.35 0.2 0", false},
        {"low: exactly 0.5 on both, sleeping", "3", false, "tilt 0.5 0.5 0", false},
        {"low: exactly -0.5 on both, wallet", "3", true, "tilt -0.5 -0.5 0", false},
        {"low: 0.5000001 on x, wallet", "3", true, "tilt 0.5000001 0 0", true},
        {"z is not judged", "1", true, "tilt 0 0 3", false},
        {"a stored level outside 1 to 3 is normal: 0.35 on both", "7", false, "tilt 0.35 0.35 0", true},
        {"a stored level outside 1 to 3 is normal: 0.25 on both", "-1", false, "tilt 0.25 0.25 0", false},
        {"a stored level that is no number is normal: 0.31 on x", "x", true, "tilt 0.31 0 0", true},
    };
    for (const Case& c : cases) {
        kvtest::Device dev;
        Store s;
        s.sensorAdjust = c.level;
        Arrange(dev, s);
        std::string script = ToGuardScreen() + (c.wallet ? kTapRightArrow : "") + ArmGuard() + c.tilt + "\nwait 1500\n";
        auto r = dev.Run(script);
        ASSERT_EQ(r.exitCode, 0) << c.what << ": " << r.stderrText;
        ASSERT_TRUE(Shown(r, "BlackScreenForm")) << c.what;
        EXPECT_EQ(AlarmPlays(r).size(), c.alarm ? 1u : 0u) << c.what;
    }
}

// Two alarms whose recordings get the same name (11 January and 1 November
// read alike without leading zeros): the second must not replace the first.
TEST(GuardRecording, AnEarlierRecordingIsNeverOverwritten) {
    kvtest::Device dev;
    Arrange(dev, Store{});
    const std::string script = ToGuardScreen() + ArmGuard() + kShake + "wait 65000\n";

    dev.options = {"--clock", "2011-01-11 10:05:00"};
    auto first = dev.Run(script);
    ASSERT_EQ(first.exitCode, 0) << first.stderrText;
    ASSERT_EQ(Recordings(dev), Names{"KV_2011111105.wav"});
    const Wav before = ReadWav(dev.Home() / "Record" / "KV_2011111105.wav");
    ASSERT_TRUE(before.ok);

    dev.options = {"--clock", "2011-11-01 10:05:00"};
    auto second = dev.Run(script);
    ASSERT_EQ(second.exitCode, 0) << second.stderrText;
    auto creates = Ops(second, "recorder", "create");
    ASSERT_EQ(creates.size(), 1u);
    EXPECT_EQ(creates[0].Str("path"), "/Home/Record/KV_2011111105_2.wav");

    EXPECT_EQ(Recordings(dev), (Names{"KV_2011111105.wav", "KV_2011111105_2.wav"}));
    const Wav after = ReadWav(dev.Home() / "Record" / "KV_2011111105.wav");
    EXPECT_EQ(after.frames, before.frames);
    EXPECT_NEAR(ReadWav(dev.Home() / "Record" / "KV_2011111105_2.wav").Seconds(), 30.0, 0.001);
}

// Whatever odd values the store holds, the alarm sounds and the SMS says
// something.
TEST(GuardSettings, OddStoredValuesStillSoundAndSend) {
    struct Case {
        const char* soundIdx;
        const char* emerMsg;  // null: NULL in the store
        const char* path;
        const char* text;
    };
    const char* kDefault = "HELP! I'm in danger. Please contact me ASAP.";
    const Case cases[] = {
        {"7", "0", "/Res/mp3/alert_sound.mp3", kDefault},
        {"-2", "", "/Res/mp3/alert_sound.mp3", kDefault},
        {"x", nullptr, "/Res/mp3/alert_sound.mp3", kDefault},
        {"3", "Call me", "/Res/mp3/police_siren.mp3", "Call me"},
        {"1", "   \t  ", "/Res/mp3/alert_sound.mp3", kDefault},
        {"2", "\n\xc2\xa0\xe3\x80\x80 ", "/Res/mp3/fire_alram.mp3", kDefault},  // no-break and ideographic spaces
        {"1", "  Call me  ", "/Res/mp3/alert_sound.mp3", "  Call me  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.soundIdx);
        kvtest::Device dev;
        Store s;
        s.soundIdx = c.soundIdx;
        s.emerMsg = c.emerMsg ? c.emerMsg : "";
        Arrange(dev, s);
        if (!c.emerMsg) dev.Sql("UPDATE PrivateInfo SET EMER_MSG = NULL");
        if (c.emerMsg) {
            ASSERT_EQ(Setting(dev, "EMER_MSG"), c.emerMsg) << "stored as given";
        }
        auto r = dev.Run(ToGuardScreen() + ArmGuard() + kShake + "wait 2000\n");
        ASSERT_EQ(r.exitCode, 0) << r.stderrText;
        auto plays = AlarmPlays(r);
        ASSERT_EQ(plays.size(), 1u);
        const kvtest::LogEvent* open = OpOfPlayer(r, "open", plays[0].Int("id"));
        ASSERT_NE(open, nullptr);
        EXPECT_EQ(open->Str("path"), c.path);
        auto sms = r.Events("sms");
        ASSERT_EQ(sms.size(), 1u);
        EXPECT_EQ(sms[0].Str("text"), c.text);
    }
}

// "Emergency message sent." only for a send that went out; the alarm's thirty
// seconds count from the box's closing, or from the failure.
TEST(GuardSms, OnlyASendThatWentOutIsClaimed) {
    struct Case {
        const char* what;
        bool outboxWritable;
    };
    const Case cases[] = {{"sent", true}, {"outbox not writable", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kvtest::Device dev;
        Arrange(dev, Store{});
        // A folder in the outbox's place: no line can be written there.
        if (!c.outboxWritable) std::filesystem::create_directories(dev.Data() / "outbox.jsonl");
        auto r = dev.Run(ToGuardScreen() + ArmGuard() + kShake + "wait 33000\n");
        ASSERT_EQ(r.exitCode, 0) << r.stderrText;

        const kvtest::LogEvent* outcome = r.First("sms_sent");
        ASSERT_NE(outcome, nullptr);
        EXPECT_EQ(outcome->Field("ok"), c.outboxWritable ? "true" : "false");
        auto plays = AlarmPlays(r);
        ASSERT_EQ(plays.size(), 1u);
        const kvtest::LogEvent* stop = OpOfPlayer(r, "stop", plays[0].Int("id"));
        ASSERT_NE(stop, nullptr);
        if (c.outboxWritable) {
            EXPECT_EQ(r.MessageTexts(), Names{"Emergency message sent."});
            ASSERT_NE(r.First("msgbox_result"), nullptr);
            EXPECT_EQ(stop->t - r.First("msgbox_result")->t, 30000);
        } else {
            EXPECT_TRUE(r.MessageTexts().empty());
            EXPECT_EQ(outcome->Str("reason"), "outbox not writable");
            EXPECT_EQ(stop->t - outcome->t, 30000);
        }
        EXPECT_EQ(r.Forms().back(), "BlackScreenForm");
    }
}

// A store that cannot be read leaves the guard screen with the meaning of the
// initial values: sound 1, Normal, the default text, no notice.
TEST(GuardSettings, UnreadableStoreStillGuardsAndSounds) {
    struct Case {
        const char* tilt;
        bool alarm;
    };
    // 0.25 stays below Normal (it would pass High); 0.35 passes Normal.
    const Case cases[] = {{"tilt 0.25 0.25 0", false}, {"tilt 0.35 0.35 0", true}};
    for (const Case& c : cases) {
        kvtest::Device dev;
        // A store that cannot be opened at all: a folder where the file should
        // be (a damaged file would be set aside at start and a fresh one made).
        std::filesystem::create_directories(dev.Db());

        // The road through the PIN needs a readable store; the root form is
        // asked for the guard screen directly.
        auto r = dev.Run(std::string("wait 300\nrequest 105\nwait 300\n") + ArmGuard() + c.tilt + "\nwait 1500\n");
        ASSERT_EQ(r.exitCode, 0) << r.stderrText;
        EXPECT_TRUE(r.Events("popup").empty()) << c.tilt;
        ASSERT_TRUE(Shown(r, "BlackScreenForm")) << c.tilt;

        auto plays = AlarmPlays(r);
        ASSERT_EQ(plays.size(), c.alarm ? 1u : 0u) << c.tilt;
        if (!c.alarm) continue;
        const kvtest::LogEvent* open = OpOfPlayer(r, "open", plays[0].Int("id"));
        ASSERT_NE(open, nullptr);
        EXPECT_EQ(open->Str("path"), "/Res/mp3/alert_sound.mp3");
        auto sms = r.Events("sms");
        ASSERT_EQ(sms.size(), 1u);
        EXPECT_EQ(sms[0].Str("text"), "HELP! I'm in danger. Please contact me ASAP.");
        EXPECT_EQ(sms[0].Field("to"), "[]");
        // Nobody to send to: no claim that a message went out.
        EXPECT_TRUE(r.MessageTexts().empty());
    }
}

// The alarm is never silent: a shipped sound that is gone or damaged gives
// way to the next one in the table, and with none left to the siren the
// program makes itself; each open shows in the log.
namespace fs = std::filesystem;

enum class Harm { Missing, Garbage, Truncated };

// A copy of the shipped resources with some sounds harmed, for --resources.
fs::path HarmedResources(const kvtest::Device& dev, const std::vector<std::pair<std::string, Harm>>& harms) {
    const fs::path dir = dev.Data() / "shipped";
    fs::create_directories(dir);
    for (const char* part : {"res", "Res"})
        fs::copy(fs::path(KV_SOURCE_DIR) / part, dir / part, fs::copy_options::recursive);
    for (const auto& [file, harm] : harms) {
        const fs::path sound = dir / "Res/mp3" / file;
        if (harm == Harm::Missing) {
            fs::remove(sound);
        } else if (harm == Harm::Garbage) {
            std::ofstream(sound, std::ios::binary | std::ios::trunc) << std::string(4096, '\x55');
        } else {
            fs::resize_file(sound, 100);
        }
    }
    return dir;
}

// "path ok" or "path failed" for each open of player `id`; a sound from
// memory reads "buffer".
Names OpensOf(const kvtest::RunResult& r, long long id) {
    Names out;
    for (const auto& e : Ops(r, "player", "open"))
        if (e.Int("id") == id)
            out.push_back((e.Str("path").empty() ? std::string("buffer") : e.Str("path")) +
                          (e.Field("ok") == "true" ? " ok" : " failed"));
    return out;
}

const char* const kAlert = "/Res/mp3/alert_sound.mp3";
const char* const kFire = "/Res/mp3/fire_alram.mp3";
const char* const kPolice = "/Res/mp3/police_siren.mp3";

TEST(GuardAlarmSound, AMissingOrDamagedSoundFallsBackAndTheAlarmStillPlays) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, Harm>> harms;
        Names opens;
    };
    const std::string ok = " ok", failed = " failed";
    const Case cases[] = {
        {"the chosen sound is gone", {{"fire_alram.mp3", Harm::Missing}}, {kFire + failed, kAlert + ok}},
        {"the chosen sound is garbage", {{"fire_alram.mp3", Harm::Garbage}}, {kFire + failed, kAlert + ok}},
        {"the chosen sound is cut short", {{"fire_alram.mp3", Harm::Truncated}}, {kFire + failed, kAlert + ok}},
        {"the chosen and the next are gone",
         {{"fire_alram.mp3", Harm::Missing}, {"alert_sound.mp3", Harm::Garbage}},
         {kFire + failed, kAlert + failed, kPolice + ok}},
        {"every shipped sound is gone",
         {{"fire_alram.mp3", Harm::Missing}, {"alert_sound.mp3", Harm::Missing}, {"police_siren.mp3", Harm::Missing}},
         {kFire + failed, kAlert + failed, kPolice + failed, "buffer ok"}},
        {"every shipped sound is damaged",
         {{"fire_alram.mp3", Harm::Truncated}, {"alert_sound.mp3", Harm::Garbage}, {"police_siren.mp3", Harm::Garbage}},
         {kFire + failed, kAlert + failed, kPolice + failed, "buffer ok"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kvtest::Device dev;
        dev.options = {"--resources", HarmedResources(dev, c.harms).string()};
        Store s;
        s.soundIdx = "2";
        Arrange(dev, s);
        auto r = dev.Run(ToGuardScreen() + ArmGuard() + kShake + "wait 2000\n");
        ASSERT_EQ(r.exitCode, 0) << r.stderrText;
        auto plays = AlarmPlays(r);
        ASSERT_EQ(plays.size(), 1u);
        EXPECT_EQ(plays[0].Field("looping"), "true");
        EXPECT_EQ(OpensOf(r, plays[0].Int("id")), c.opens);
        EXPECT_EQ(r.Events("sms").size(), 1u) << "the rest of the response goes on";
    }
}

// The home screen's Emergency sound is the alarm's too.
TEST(GuardAlarmSound, EmergencyOnTheHomeScreenSoundsWithNoShippedSoundLeft) {
    kvtest::Device dev;
    dev.options = {"--resources", HarmedResources(dev, {{"fire_alram.mp3", Harm::Missing},
                                                        {"alert_sound.mp3", Harm::Missing},
                                                        {"police_siren.mp3", Harm::Garbage}})
                                      .string()};
    Arrange(dev, Store{});
    auto r = dev.Run(places::Wait(300) + places::Tap(places::home::Emergency) + places::Wait(1000));
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    auto plays = Ops(r, "player", "play");
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_NE(plays[0].Field("ok"), "false");
    const std::string failed = " failed";
    EXPECT_EQ(OpensOf(r, plays[0].Int("id")), (Names{kAlert + failed, kFire + failed, kPolice + failed, "buffer ok"}));
}

}  // namespace
