// The guard's triggers besides movement, in process: the guard session on the
// test device with a fake tamper watch plugged in. What comes out is what a
// person would meet: the alarm played, the texts handed over, the event log,
// and when the power-off is let go on.
#include "GuardSession.h"
#include "SessionSetup.h"
#include "TamperGuard.h"
#include "device/headless/ScriptLocation.h"
#include "support/TestDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

struct QuietOwner : GuardSession::Owner {
    void OnCountdownTick() override {}
    void OnWatchStarting() override {}
    void OnWatching() override {}
};

// Exactly as the contacts get it.
const std::string kLastText = "Kelvora: the phone is being switched off.";
const std::string kHere = "Kelvora: the phone is near https://www.openstreetmap.org/?mlat=52.52000&mlon=13.40500"
                          "#map=17/52.52000/13.40500 (accuracy 25 m, at ";
const std::string kNewSim = " A new SIM card is in the phone: this text comes from it.";

bool StartsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }
bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

using sessiontest::Has;
using sessiontest::Time;

// Texts handed over and held until the test answers for them, as a modem
// that takes its time would.
class HeldSms : public kv::ISmsTransport {
public:
    struct Text {
        std::string number, text;
        Report report;
    };
    void Send(const std::string& number, const std::string& text, Report report) override {
        texts.push_back({number, text, std::move(report)});
    }
    void Answer(std::size_t i, kv::SmsOutcome::State state) {
        kv::SmsOutcome outcome{state};
        if (state == kv::SmsOutcome::State::Failed) outcome.reason = "no network";
        kv::Runtime::Get().loop->Post([report = texts[i].report, outcome] { report(outcome); });
    }
    std::vector<Text> texts;
};

// A store with one contact and a session begun on it, the phone's tamper
// watch plugged in.
class Tampering : public testing::Test {
protected:
    void SetUp() override {
        dev.PlugTamperWatch();
        sessiontest::BeginOnOneContact(dev, store, session, kvtest::SettingsRow{.emerMsg = "At the back door"});
    }
    void TearDown() override {
        session.End();
        dev.Drain();
        kv::Runtime::Get().device.location = nullptr;
    }

    // The phone has a location source with a fix, in Berlin.
    void FixAtHand() {
        kv::Runtime::Get().device.location = &place;
        place.Set(52.52, 13.405, 25);
    }

    void ArmAndWatch() {
        session.GuardOn();
        dev.Advance(5100);
        ASSERT_TRUE(dev.tamper.armed);
    }

    std::vector<std::string> Plays() const { return Ops("player", "play"); }
    std::vector<std::string> Ops(const std::string& ev, const std::string& op) const {
        return sessiontest::Ops(dev, ev, op);
    }
    std::vector<std::string> SmsTexts() const {
        std::vector<std::string> out;
        for (const auto& line : dev.LogLines("sms")) {
            const auto at = line.find("\"text\":\"");
            out.push_back(line.substr(at + 8, line.rfind('"') - at - 8));
        }
        return out;
    }

    kvtest::TestDevice dev;
    kv::headless::ScriptLocation place{*kv::Runtime::Get().device.clock};
    SettingsStore store;
    QuietOwner owner;
    GuardSession session{store, owner};
};

// Each trigger while guard mode watches: the response a passing sample
// starts, and the log says which.
TEST_F(Tampering, EachTriggerWhileWatchingSoundsTheAlarmAndTextsTheContacts) {
    for (const char* what : {"sim-removed", "sim-changed", "modem-off", "charger-unplugged"}) {
        SCOPED_TRACE(what);
        dev.logLines.clear();
        ArmAndWatch();
        ASSERT_TRUE(Plays().empty());

        dev.tamper.Fire(what);
        dev.Drain();
        auto tamper = dev.LogLines("tamper");
        ASSERT_EQ(tamper.size(), 1u);
        EXPECT_TRUE(Has(tamper[0], std::string("\"what\":\"") + what + "\"")) << tamper[0];
        auto plays = Plays();
        ASSERT_EQ(plays.size(), 1u);
        EXPECT_TRUE(Has(plays[0], "\"volume\":90,\"looping\":true")) << plays[0];

        // The poll sends the emergency message; thirty seconds of alarm, then
        // the recording.
        dev.Advance(600);
        EXPECT_EQ(SmsTexts(), std::vector<std::string>{"At the back door"});
        dev.Advance(32000);
        EXPECT_EQ(Ops("recorder", "record").size(), 1u);

        // A second report in the same arming starts nothing more.
        dev.tamper.Fire(what);
        dev.Advance(100);
        EXPECT_EQ(Plays().size(), 1u);
        EXPECT_EQ(dev.LogLines("sms").size(), 1u);
        // The PIN's way out: the session over, the watch let go.
        session.End();
        EXPECT_FALSE(dev.tamper.armed);
        session.Reset();
        SettingsStore::Settings settings;
        ASSERT_EQ(store.ReadSettings(settings), SettingsStore::Found::ROWS);
        session.UseSettings(settings);
        session.Begin();
    }
}

// The watch is armed as the sensor stream is registered and let go as it is
// removed: never in the countdown, never with guard off, and news that was
// under way as it was let go finds nobody.
TEST_F(Tampering, ArmedExactlyWhileTheMotionWatchIs) {
    session.GuardOn();
    dev.Advance(4900);
    EXPECT_EQ(dev.tamper.Armings(), 0) << "in the countdown";
    dev.Advance(200);
    ASSERT_EQ(dev.tamper.Armings(), 1);
    auto watches = dev.LogLines("tamper_arm");
    auto adds = Ops("sensor", "add");
    ASSERT_EQ(watches.size(), 1u);
    ASSERT_EQ(adds.size(), 1u);
    EXPECT_EQ(Time(watches[0]), Time(adds[0]));

    session.GuardOff();
    EXPECT_FALSE(dev.tamper.armed);
    ASSERT_EQ(dev.LogLines("tamper_arm").size(), 2u);
    EXPECT_TRUE(Has(dev.LogLines("tamper_arm")[1], "\"armed\":false"));
    EXPECT_EQ(Time(dev.LogLines("tamper_arm")[1]), Time(Ops("sensor", "remove")[0]));

    for (const char* what : {"sim-removed", "power-off", "charger-unplugged"}) dev.tamper.Fire(what);
    dev.Advance(1000);

    // Armed again and in the countdown: the old arming's news still finds nobody.
    session.GuardOn();
    for (const char* what : {"sim-removed", "power-off", "modem-off"}) dev.tamper.Fire(what);
    dev.Advance(2000);
    session.GuardOff();
    dev.Advance(1000);

    EXPECT_TRUE(dev.LogLines("tamper").empty());
    EXPECT_TRUE(Plays().empty());
    EXPECT_TRUE(dev.LogLines("sms").empty());
    EXPECT_TRUE(dev.tamper.proceedAtMs.empty());
    EXPECT_EQ(dev.tamper.Armings(), 1);
}

TEST_F(Tampering, ANewSimIsNoTrigger) {
    ArmAndWatch();
    dev.tamper.Fire("sim-inserted");
    dev.Advance(1000);
    EXPECT_EQ(dev.LogLines("sim_inserted").size(), 1u);
    EXPECT_TRUE(dev.LogLines("tamper").empty());
    EXPECT_TRUE(Plays().empty());
    EXPECT_TRUE(dev.LogLines("sms").empty());
}

// A power-off: the alarm, the emergency message and then the last text at
// once (no poll to wait for), and the power-off let go on only when the
// last text's outcomes are in, failed or not.
TEST_F(Tampering, APowerOffSendsALastTextThenLetsThePhoneGoOff) {
    HeldSms sms;
    kv::Runtime::Get().device.sms = &sms;
    ASSERT_TRUE(kvtest::WriteStore(dev.HomeDir() / "kelvora.db", kvtest::ContactRowSql({"Ola", "+15550101"})));
    ArmAndWatch();

    dev.tamper.Fire("power-off");
    dev.Drain();
    EXPECT_EQ(Plays().size(), 1u);
    EXPECT_EQ(SmsTexts(), (std::vector<std::string>{"At the back door", kLastText}));
    ASSERT_EQ(sms.texts.size(), 4u);
    EXPECT_EQ(sms.texts[2].number, "+15550100");
    EXPECT_EQ(sms.texts[3].number, "+15550101");

    // The emergency message out, the last text still on its way: held.
    sms.Answer(0, kv::SmsOutcome::State::Sent);
    sms.Answer(1, kv::SmsOutcome::State::Sent);
    sms.Answer(2, kv::SmsOutcome::State::Sent);
    dev.Advance(1500);
    EXPECT_TRUE(dev.tamper.proceedAtMs.empty());
    sms.Answer(3, kv::SmsOutcome::State::Failed);
    dev.Drain();
    ASSERT_EQ(dev.tamper.proceedAtMs.size(), 1u);
    EXPECT_EQ(dev.LogLines("shutdown_proceed").size(), 1u);
    // Nothing told twice, the alarm still sounding.
    dev.Advance(5000);
    EXPECT_EQ(dev.tamper.proceedAtMs.size(), 1u);
    EXPECT_TRUE(Ops("player", "stop").empty());
    kv::Runtime::Get().device.sms = nullptr;
}

TEST_F(Tampering, APowerOffDuringAResponseSendsOnlyTheLastText) {
    ArmAndWatch();
    dev.accel.Set(0.9f, -0.9f, 0.0f);
    dev.Advance(700);
    ASSERT_EQ(SmsTexts(), std::vector<std::string>{"At the back door"});

    dev.tamper.Fire("power-off");
    dev.Advance(100);
    EXPECT_EQ(SmsTexts(), (std::vector<std::string>{"At the back door", kLastText}));
    EXPECT_EQ(Plays().size(), 1u);
    EXPECT_EQ(dev.tamper.proceedAtMs.size(), 1u);

    // Asked again (the first was called off): the contacts know; it goes on at once.
    dev.tamper.Fire("power-off");
    dev.Advance(100);
    EXPECT_EQ(dev.LogLines("sms").size(), 2u);
    EXPECT_EQ(dev.tamper.proceedAtMs.size(), 2u);
}

// SMS switched off is no texts, the last one too; the alarm still sounds and
// the power-off is not held back for nothing.
TEST_F(Tampering, APowerOffWithSmsOffSoundsTheAlarmAndGoesOnAtOnce) {
    session.ToggleSms();
    ArmAndWatch();
    dev.tamper.Fire("power-off");
    dev.Drain();
    EXPECT_EQ(Plays().size(), 1u);
    EXPECT_TRUE(dev.LogLines("sms").empty());
    ASSERT_EQ(dev.tamper.proceedAtMs.size(), 1u);
    EXPECT_EQ(dev.tamper.proceedAtMs[0], dev.Now());
}

// Where the phone is, with a fix at hand: in the last text itself, since
// there is no time for another.
TEST_F(Tampering, APowerOffWithAFixAtHandSaysWhereThePhoneIs) {
    FixAtHand();
    ArmAndWatch();
    dev.tamper.Fire("power-off");
    dev.Advance(100);
    auto texts = SmsTexts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], "At the back door");
    EXPECT_TRUE(StartsWith(texts[1], kHere)) << texts[1];
    // On its own line (the log writes the line break as JSON does).
    EXPECT_TRUE(StartsWith(texts[2], kLastText + "\\u000a" + kHere)) << texts[2];
    EXPECT_EQ(dev.tamper.proceedAtMs.size(), 1u);
}

// The thief's SIM in: the contacts hear where the phone is again, from a
// number they do not know, and are told why.
TEST_F(Tampering, ANewSimDuringTheResponseSendsTheLocationNamingIt) {
    FixAtHand();
    ArmAndWatch();
    dev.tamper.Fire("sim-removed");
    dev.Advance(700);
    ASSERT_EQ(SmsTexts().size(), 2u);
    dev.tamper.Fire("sim-inserted");
    dev.Advance(100);
    auto texts = SmsTexts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_TRUE(StartsWith(texts[1], kHere)) << texts[1];
    EXPECT_EQ(texts[1].find(kNewSim), std::string::npos) << texts[1];
    EXPECT_TRUE(StartsWith(texts[2], kHere)) << texts[2];
    EXPECT_TRUE(EndsWith(texts[2], kNewSim)) << texts[2];
    EXPECT_EQ(Plays().size(), 1u);
}

TEST_F(Tampering, ASwappedSimIsNamedInTheLocationText) {
    FixAtHand();
    ArmAndWatch();
    dev.tamper.Fire("sim-changed");
    dev.Advance(700);
    auto texts = SmsTexts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "At the back door");
    EXPECT_TRUE(StartsWith(texts[1], kHere)) << texts[1];
    EXPECT_TRUE(EndsWith(texts[1], kNewSim)) << texts[1];
}

}  // namespace
