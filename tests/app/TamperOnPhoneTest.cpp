// Guard mode's triggers besides movement, end to end on a phone's services:
// the project's ModemManager mock (the SIM pulled, another put in, flight
// mode), python3-dbusmock's upower (the charger) and logind (a power-off), all
// on a private bus the test starts and stops by PID; the phone's tamper watch
// and ModemManager transport; the guard session armed on them. What a person
// meets: the alarm, the texts the modem sent, logind's inhibitors.
#include "GuardSession.h"
#include "SessionSetup.h"
#include "device/modem/ModemManagerSms.h"
#include "device/phone/TamperWatch.h"
#include "support/BusMock.h"
#include "support/TamperActs.h"
#include "support/TestDevice.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Strings = std::vector<std::string>;
using sessiontest::Ops;
using namespace kvtest::tamper;

const std::string kLastText = "Kelvora: the phone is being switched off.";
const std::string kHelp = "At the back door";

struct QuietOwner : GuardSession::Owner {
    void OnCountdownTick() override {}
    void OnWatchStarting() override {}
    void OnWatching() override {}
};

// The test device, noting the real time the alarm started: what a thief's
// doing to the alarm costs, without the test's own waiting.
struct TimedDevice : kvtest::TestDevice {
    void OnLogLine(const std::string& line) override {
        if (!alarmAt && line.find("\"ev\":\"player\"") != std::string::npos &&
            line.find("\"op\":\"play\"") != std::string::npos)
            alarmAt = Clock::now();
        TestDevice::OnLogLine(line);
    }
    std::optional<Clock::time_point> alarmAt;
};

// A phone lying still with every service, its guard session begun on one
// contact.
struct Phone {
    Phone() {
        std::string error;
        EXPECT_TRUE(bus.Start({"--template", std::string(KV_SOURCE_DIR) + "/tests/mocks/modemmanager.py"}, kMM, error))
            << error;
        EXPECT_TRUE(bus.Start({"--template", "upower"}, kUPower, error)) << error;
        EXPECT_EQ(bus.Call(kUPower, kUPowerPath, kMock + ".AddAC", "('mock_ac', 'Mock AC')"), "('" + kAc + "',)");
        EXPECT_TRUE(bus.Start({"--template", "logind"}, kLogind, error)) << error;
        sms = std::make_unique<kv::ModemManagerSms>();
        watch = std::make_unique<kv::phone::TamperWatch>(kv::phone::TamperKinds::All());
        kv::Runtime::Get().device.sms = sms.get();
        kv::Runtime::Get().device.tamper = watch.get();
        sessiontest::BeginOnOneContact(dev, store, session, kvtest::SettingsRow{.emerMsg = kHelp});
        dev.Advance(0);  // the services' first look lands
    }
    ~Phone() {
        session.End();
        dev.Advance(0);
        kv::Runtime::Get().device.tamper = nullptr;
        kv::Runtime::Get().device.sms = nullptr;
    }

    void Arm() {
        session.GuardOn();
        dev.Advance(5100);
        EXPECT_EQ(dev.LogLines("tamper_arm").size(), 1u);
    }
    void Do(const Act& a) {
        actedAt = Clock::now();
        EXPECT_EQ(bus.Call(a.service, a.path, a.method, a.args).rfind("error", 0), std::string::npos) << a.method;
    }
    long long MsSinceAct() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - actedAt).count();
    }
    // From the test's call that makes the mock's event to the alarm.
    double AlarmMs() const {
        if (!dev.alarmAt) return -1;
        return std::chrono::duration_cast<std::chrono::microseconds>(*dev.alarmAt - actedAt).count() / 1000.0;
    }
    // Device time in steps of `stepMs` until `done`, or a few real seconds
    // (the mocks answer in their own time).
    bool Until(const std::function<bool()>& done, int realMs = 5000, int stepMs = 10) {
        const auto until = Clock::now() + std::chrono::milliseconds(realMs);
        while (!done()) {
            if (Clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            dev.Advance(stepMs);
        }
        return true;
    }
    // Long enough in real time for anything the mocks' signals would bring;
    // device time stands still when `stepMs` is 0.
    void Quiet(int stepMs = 10) { Until([] { return false; }, 500, stepMs); }
    std::size_t Plays() const { return Ops(dev, "player", "play").size(); }
    // Every text the modem sent, as "number text".
    Strings Sent() {
        const std::string reply = bus.Call(kMM, kMMPath, kMock + ".GetSent");
        GVariant* v = g_variant_parse(G_VARIANT_TYPE("(a(ss))"), reply.c_str(), nullptr, nullptr, nullptr);
        if (v == nullptr) return {"unreadable: " + reply};
        Strings out;
        GVariantIter* it = nullptr;
        g_variant_get(v, "(a(ss))", &it);
        const char *number = nullptr, *text = nullptr;
        while (g_variant_iter_next(it, "(&s&s)", &number, &text)) out.push_back(std::string(number) + " " + text);
        g_variant_iter_free(it);
        g_variant_unref(v);
        return out;
    }

    kvtest::BusMock bus;  // first made, last gone
    TimedDevice dev;
    std::unique_ptr<kv::ModemManagerSms> sms;
    std::unique_ptr<kv::phone::TamperWatch> watch;
    SettingsStore store;
    QuietOwner owner;
    GuardSession session{store, owner};
    Clock::time_point actedAt = Clock::now();
};

// Each trigger while armed: the alarm, then the emergency text through the
// modem (the SIM pulled: none can go until a card is back, nothing is
// claimed). The time from the mock's event to the alarm is printed.
TEST(TamperOnPhone, EachTriggerWhileArmedSoundsTheAlarmAndTextsTheContacts) {
    struct Case {
        const char* name;  // what the thief does
        const Act* act;
        const char* what;
        Strings sent;
    } cases[] = {
        {"the SIM pulled", &kPullSim, "sim-removed", {}},
        {"another SIM in its place", &kOtherSim, "sim-changed", {"+15550100 " + kHelp}},
        {"flight mode", &kFlightMode, "modem-off", {}},
        {"the charger pulled", &kUnplug, "charger-unplugged", {"+15550100 " + kHelp}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Phone phone;
        phone.Arm();
        phone.Do(*c.act);
        ASSERT_TRUE(phone.Until([&] { return phone.Plays() > 0; }));
        std::printf("[ timing ] %s: the alarm %.1f ms after the mock's event\n", c.what, phone.AlarmMs());
        auto tamper = phone.dev.LogLines("tamper");
        ASSERT_EQ(tamper.size(), 1u);
        EXPECT_NE(tamper[0].find(std::string("\"what\":\"") + c.what + "\""), std::string::npos) << tamper[0];
        ASSERT_TRUE(phone.Until([&] { return !phone.dev.LogLines("sms_recipient").empty(); }));
        phone.Quiet();
        EXPECT_EQ(phone.Sent(), c.sent);
        EXPECT_EQ(phone.dev.LogLines("sms").size(), 1u);
        EXPECT_EQ(phone.Plays(), 1u);
    }
}

// Before the watch (the countdown) and after it (guard off) a thief's doing
// starts nothing, and no shutdown lock is held.
TEST(TamperOnPhone, NothingHappensInTheCountdownOrWithGuardOff) {
    Phone phone;
    phone.session.GuardOn();
    phone.dev.Advance(1000);
    for (const Act* act : {&kUnplug, &kPowerOff, &kFlightMode}) phone.Do(*act);
    phone.Quiet(0);
    EXPECT_TRUE(phone.dev.LogLines("tamper_arm").empty());
    EXPECT_EQ(phone.bus.Inhibitors(), Strings{});
    phone.session.GuardOff();
    phone.Quiet();
    for (const Act* act : {&kPullSim, &kPowerOff}) phone.Do(*act);
    phone.Quiet();
    EXPECT_EQ(phone.Plays(), 0u);
    EXPECT_TRUE(phone.dev.LogLines("tamper").empty());
    EXPECT_TRUE(phone.dev.LogLines("sms").empty());
    EXPECT_EQ(phone.Sent(), Strings{});
}

// A power-off: the alarm, the emergency text and then the last text, and
// logind's delay lock held until the last text is out.
TEST(TamperOnPhone, APowerOffSendsTheLastTextBeforeTheDelayLockGoes) {
    Phone phone;
    phone.Arm();
    ASSERT_EQ(phone.bus.Inhibitors().size(), 1u) << "the shutdown delay lock from arming";
    phone.Do(kPowerOff);
    ASSERT_TRUE(phone.Until([&] { return phone.Plays() > 0; }));
    std::printf("[ timing ] power-off: the alarm %.1f ms after PrepareForShutdown\n", phone.AlarmMs());
    // Whenever the lock is seen gone, the last text went before it.
    bool lockWentFirst = false;
    ASSERT_TRUE(phone.Until([&] {
        const bool held = !phone.bus.Inhibitors().empty();
        if (!held && phone.Sent().size() < 2) lockWentFirst = true;
        return !held;
    }));
    std::printf("[ timing ] power-off: the delay lock went %lld ms after PrepareForShutdown\n", phone.MsSinceAct());
    EXPECT_FALSE(lockWentFirst);
    EXPECT_EQ(phone.Sent(), (Strings{"+15550100 " + kHelp, "+15550100 " + kLastText}));
    EXPECT_EQ(phone.dev.LogLines("shutdown_proceed").size(), 1u);
}

// The thief pulls the SIM and puts another in while the alarm sounds: the
// emergency text, waiting for a SIM, goes out through the new one; no second
// alarm.
TEST(TamperOnPhone, ASimSwappedDuringTheResponseCarriesTheWaitingText) {
    Phone phone;
    phone.Arm();
    phone.Do(kPullSim);
    ASSERT_TRUE(phone.Until([&] { return phone.Plays() > 0; }));
    ASSERT_TRUE(phone.Until([&] { return !phone.dev.LogLines("sms_recipient").empty(); }));
    EXPECT_NE(phone.dev.LogLines("sms_recipient")[0].find("\"state\":\"failed\""), std::string::npos);
    phone.Do(kOtherSim);
    ASSERT_TRUE(phone.Until([&] { return !phone.dev.LogLines("sim_inserted").empty(); }));
    // The next try, within half a minute of device time.
    phone.dev.Advance(30000);
    EXPECT_TRUE(phone.Until([&] { return !phone.Sent().empty(); }));
    EXPECT_EQ(phone.Sent(), Strings{"+15550100 " + kHelp});
    EXPECT_EQ(phone.dev.LogLines("tamper").size(), 1u) << "a card put in is no trigger";
    EXPECT_EQ(phone.Plays(), 1u);
}

}  // namespace
