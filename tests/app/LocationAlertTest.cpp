// Where the phone is, end to end on the headless device: the second text
// after the emergency SMS (and after the PIN screen's help text), the wait
// for a fix, the follow-ups while guard mode stays on, and what ends them.
#include "GuardScenario.h"
#include "LocationAlert.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace guardtest;

namespace {

using Names = std::vector<std::string>;

const char* kShake = "tilt 0.6 -0.6 0\n";
const std::string kHere = "Kelvora: the phone is near https://www.openstreetmap.org/?mlat=52.52000&mlon=13.40500"
                          "#map=17/52.52000/13.40500 (accuracy 25 m, at 09:07)";
const std::string kNotFound = "Kelvora could not find where the phone is.";

struct Text {
    long long t;
    std::string to, text;
};

std::vector<Text> Texts(const kvtest::RunResult& r) {
    std::vector<Text> out;
    for (const auto& e : r.Events("sms")) out.push_back({e.t, e.Field("to"), e.Str("text")});
    return out;
}

std::vector<std::string> TextsOnly(const kvtest::RunResult& r) {
    std::vector<std::string> out;
    for (const auto& t : Texts(r)) out.push_back(t.text);
    return out;
}

// When the phone was first moved: the alarm's start.
long long Trigger(const kvtest::RunResult& r) {
    auto plays = AlarmPlays(r);
    return plays.empty() ? -1 : plays[0].t;
}

// Two contacts, at 09:07, the script from the home screen on.
kvtest::RunResult RunOn(kvtest::Device& dev, const std::string& script) {
    dev.options = {"--clock", "2011-03-05 09:07:00"};
    Store s;
    s.emerMsg = "Help, at the flat";
    s.contacts = {{"Ann", "+15550100"}, {"Bob", "+15550101"}};
    Arrange(dev, s);
    return dev.Run(script);
}

const std::string kBoth = "[\"+15550100\",\"+15550101\"]";

TEST(LocationAlert, TheAlarmsSecondTextSaysWhereThePhoneIs) {
    kvtest::Device dev;
    auto r = RunOn(dev, "location 52.52 13.405 25\n" + ToGuardScreen() + ArmGuard() + kShake + "wait 3000\n" +
                            EnterPinOnBlackScreen() + "wait 1000\n");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;

    auto texts = Texts(r);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, "Help, at the flat");
    EXPECT_EQ(texts[1].text, kHere);
    // The same recipients, through the same sending: each one's outcome.
    EXPECT_EQ(texts[1].to, kBoth);
    EXPECT_EQ(dev.Outbox().size(), 2u);
    EXPECT_NE(dev.Outbox()[1].find(kHere), std::string::npos);
    int sentTo = 0;
    for (const auto& e : r.Events("sms_recipient"))
        if (e.Str("state") == "sent") ++sentTo;
    EXPECT_EQ(sentTo, 4);
    // A fix at hand goes at once; nothing asks the user anything more.
    EXPECT_LE(texts[1].t - Trigger(r), 1000);
    EXPECT_EQ(r.MessageTexts(), Names{"Emergency message sent."});

    // Looked for from guard on to the PIN; the fix as the source gave it.
    auto ops = r.Events("location");
    ASSERT_GE(ops.size(), 3u);
    EXPECT_EQ(ops.front().Str("op"), "start");
    EXPECT_EQ(ops.front().Str("source"), "script");
    const kvtest::LogEvent* fix = nullptr;
    for (const auto& e : ops)
        if (e.Field("op").empty()) fix = &e;
    ASSERT_NE(fix, nullptr);
    EXPECT_EQ(fix->Field("lat"), "52.52");
    EXPECT_EQ(fix->Field("lon"), "13.405");
    EXPECT_EQ(fix->Field("accuracy"), "25");
    EXPECT_NE(fix->Field("age_ms"), "");
    EXPECT_EQ(ops.back().Str("op"), "stop");
    EXPECT_GT(ops.back().t, texts[1].t);
}

// A script without a `location` line has no source, nor one told
// `--location none`: the texts and the log are what they always were.
TEST(LocationAlert, NoSourceNoSecondTextAndNoLocationLines) {
    struct Case {
        const char* what;
        std::vector<std::string> options;
        std::string first;
    };
    const Case cases[] = {
        {"no location line", {}, ""},
        {"--location none", {"--location", "none"}, "location 52.52 13.405 25\n"},
    };
    for (const Case& c : cases) {
        kvtest::Device dev;
        Store s;
        s.emerMsg = "Help, at the flat";
        Arrange(dev, s);
        dev.options = c.options;
        auto r = dev.Run(c.first + ToGuardScreen() + ArmGuard() + kShake + "wait 70000\n");
        ASSERT_EQ(r.exitCode, 0) << r.stderrText;
        EXPECT_EQ(TextsOnly(r), Names{"Help, at the flat"}) << c.what;
        EXPECT_TRUE(r.Events("location").empty()) << c.what;
        EXPECT_TRUE(r.Events("location_error").empty()) << c.what;
    }
}

TEST(LocationAlert, WaitsForAFixAMinuteAtMost) {
    struct Case {
        const char* what;
        std::string script;  // after the trigger
        std::string text;
        long long atMost;    // ms after the trigger
    };
    const Case cases[] = {
        {"no fix at all", "wait 70000\n", kNotFound, 60000},
        {"a fix 20 s later", "wait 20000\nlocation 52.52 13.405 25\nwait 50000\n", "", 21000},
        {"the fix taken away again", "location none\nwait 70000\n", kNotFound, 60000},
    };
    for (const Case& c : cases) {
        kvtest::Device dev;
        auto r = RunOn(dev, "location none\n" + ToGuardScreen() + ArmGuard() + kShake + c.script);
        ASSERT_EQ(r.exitCode, 0) << r.stderrText;
        auto texts = Texts(r);
        ASSERT_EQ(texts.size(), 2u) << c.what;
        if (!c.text.empty()) {
            EXPECT_EQ(texts[1].text, c.text) << c.what;
        } else {
            EXPECT_EQ(texts[1].text.rfind("Kelvora: the phone is near https://www.openstreetmap.org/?mlat=52.52000", 0),
                      0u)
                << texts[1].text;
        }
        EXPECT_EQ(texts[1].to, kBoth) << c.what;
        EXPECT_LE(texts[1].t - Trigger(r), c.atMost) << c.what;
    }
}

// A fix from long before the trigger: a fresher one is waited for, then the
// old one goes with its age.
TEST(LocationAlert, AnOldFixSaysHowOld) {
    kvtest::Device dev;
    auto r = RunOn(dev, "location 52.52 13.405 25\nwait 660000\n" + ToGuardScreen() + ArmGuard() + kShake +
                            "wait 70000\n");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    auto texts = Texts(r);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[1].text,
              "Kelvora: the phone is near https://www.openstreetmap.org/?mlat=52.52000&mlon=13.40500"
              "#map=17/52.52000/13.40500 (accuracy 25 m, at 09:07, 11 min ago)");
    EXPECT_LE(texts[1].t - Trigger(r), 60000);
}

TEST(LocationAlert, AFollowUpWhenThePhoneHasMovedFar) {
    struct Case {
        const char* what;
        std::string move;
        Names later;
    };
    const Case cases[] = {
        {"300 m north", "location 52.5227 13.405 20\n",
         {"Kelvora: the phone is near https://www.openstreetmap.org/?mlat=52.52270&mlon=13.40500"
          "#map=17/52.52270/13.40500 (accuracy 20 m, at 09:09)"}},
        {"20 m north", "location 52.52018 13.405 20\n", {}},
    };
    for (const Case& c : cases) {
        kvtest::Device dev;
        // Moved two minutes after the trigger; looked at five minutes after
        // the first location text, and again five minutes later.
        auto r = RunOn(dev, "location 52.52 13.405 25\n" + ToGuardScreen() + ArmGuard() + kShake + "wait 120000\n" +
                                c.move + "wait 500000\n");
        ASSERT_EQ(r.exitCode, 0) << r.stderrText;
        auto texts = TextsOnly(r);
        ASSERT_GE(texts.size(), 2u) << c.what;
        EXPECT_EQ(texts[1], kHere) << c.what;
        EXPECT_EQ(Names(texts.begin() + 2, texts.end()), c.later) << c.what;
        auto all = Texts(r);
        if (all.size() == 3) {
            EXPECT_EQ(all[2].t - all[1].t, LocationAlert::FOLLOW_UP_MS);
            EXPECT_EQ(all[2].to, kBoth);
        }
    }
}

TEST(LocationAlert, TwelveFollowUpsAtMost) {
    std::string walk;
    for (int i = 1; i <= 14; ++i)
        walk += "location " + std::to_string(52.52 + 0.003 * i) + " 13.405 20\nwait " +
                std::to_string(LocationAlert::FOLLOW_UP_MS) + "\n";
    kvtest::Device dev;
    auto r = RunOn(dev, "location 52.52 13.405 25\n" + ToGuardScreen() + ArmGuard() + kShake + "wait 1000\n" + walk);
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_EQ(TextsOnly(r).size(), 2u + LocationAlert::MAX_FOLLOW_UPS);
}

// The PIN ends the watch: a later move is nobody's business.
TEST(LocationAlert, NothingAfterThePin) {
    kvtest::Device dev;
    auto r = RunOn(dev, "location 52.52 13.405 25\n" + ToGuardScreen() + ArmGuard() + kShake + "wait 2000\n" +
                            EnterPinOnBlackScreen() + "location 52.53 13.405 20\nwait 700000\n");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_EQ(TextsOnly(r), (Names{"Help, at the flat", kHere}));
    const kvtest::LogEvent* last = r.Last("location");
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->Str("op"), "stop");
    EXPECT_LT(last->t, r.Last("form")->t + 1000);
}

// Before the trigger, guard off, the back button or the end of the
// application ends the watch; the contacts hear nothing of where the phone is.
TEST(LocationAlert, GuardOffLeavingAndTheEndStopTheWatch) {
    struct Case {
        std::string leave;
        long long stopAfterOnMs;  // the watch stops this long after guard on
    };
    // The end comes five seconds after the tap that leaves (or does not).
    const Case cases[] = {{kTapOff, 1000}, {kTapBack, 1000}, {"", 6000}};
    for (const Case& c : cases) {
        kvtest::Device dev;
        auto r = RunOn(dev, "location 52.52 13.405 25\n" + ToGuardScreen() + kTapOn + "wait 1000\n" + c.leave +
                                "wait 5000\n");
        ASSERT_EQ(r.exitCode, 0) << r.stderrText;
        // The PIN screen looked while it was open; the guard screen from on.
        auto starts = Ops(r, "location", "start");
        auto stops = Ops(r, "location", "stop");
        ASSERT_EQ(starts.size(), 2u) << c.leave;
        ASSERT_EQ(stops.size(), 2u) << c.leave;
        EXPECT_NEAR(stops[1].t - starts[1].t, c.stopAfterOnMs, 100) << c.leave;
        // Stopped before the application's end is logged.
        EXPECT_LT(r.Last("location"), r.Last("exit")) << c.leave;
        EXPECT_TRUE(r.Events("sms").empty());
    }
}

TEST(LocationAlert, NothingWithTheSmsSwitchOff) {
    kvtest::Device dev;
    auto r = RunOn(dev, "location 52.52 13.405 25\n" + ToGuardScreen() + kOpenPanel + "wait 300\n" + kTapMessage +
                            "wait 1500\n" + kClosePanel + "wait 300\n" + ArmGuard() + kShake + "wait 400000\n");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    ASSERT_EQ(AlarmPlays(r).size(), 1u);
    EXPECT_TRUE(r.Events("sms").empty());
}

// The PIN screen left unanswered: the help text, then where the phone is.
TEST(LocationAlert, TheHelpTextIsFollowedByTheLocation) {
    kvtest::Device dev;
    auto r = RunOn(dev, "location 52.52 13.405 25\nwait 300\n" + places::Tap(places::home::Start) + "wait 45000\n");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    auto texts = Texts(r);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, "HELP! I'm in danger. Please contact me ASAP.");
    EXPECT_EQ(texts[1].text, kHere);
    EXPECT_EQ(texts[1].to, kBoth);
    EXPECT_EQ(Ops(r, "location", "start").size(), 1u);
}

}  // namespace
