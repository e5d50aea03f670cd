// The phone's tamper watch against python3-dbusmock on a private bus: the
// project's ModemManager mock pulling, swapping and inserting a SIM and
// switching the modem off, the stock upower template's line power, the stock
// logind template's PrepareForShutdown and inhibitors.
#include "device/phone/ShutdownLock.h"
#include "device/phone/TamperWatch.h"
#include "support/BusMock.h"
#include "support/Headless.h"
#include "support/TamperActs.h"
#include "support/TestDevice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using Strings = std::vector<std::string>;
using Clock = std::chrono::steady_clock;
using kv::phone::TamperKinds;
using namespace kvtest::tamper;

namespace {

// The four parts are what, who, why and mode, in the form Inhibitors() gives them. Tests compare
// the whole text, so a change to the reason or from delay to another mode fails them.
const std::string kShutdownLock = "shutdown/Kelvora/Guard mode is armed: telling the contacts/delay";

// A phone's services on a bus of the test's own, the device, and the watch.
struct Phone {
    // The defaults give a phone with everything present, plugged in and watched, so a test sets
    // only what it wants different.
    struct Options {
        bool modem = true, upower = true, logind = true;
        bool plugged = true;        // the charger online at the start
        std::string modemParams = "{}";
        TamperKinds kinds = TamperKinds::All();
    };
    // The services come up before the watch is made, so its first look already finds them on the
    // bus. Unplugging here also happens before there is a watch, which makes it a starting state
    // and not an event.
    explicit Phone(const Options& o) {
        std::string error;
        if (o.modem) {
            EXPECT_TRUE(bus.Start({"--template", std::string(KV_SOURCE_DIR) + "/tests/mocks/modemmanager.py", "-p",
                                   o.modemParams},
                                  kMM, error))
                << error;
        }
        if (o.upower) {
            EXPECT_TRUE(bus.Start({"--template", "upower"}, kUPower, error)) << error;
            // The reply is the new object's path as a one-element GVariant tuple, so comparing it
            // with kAc proves that later acts on that path reach this charger.
            EXPECT_EQ(bus.Call(kUPower, kUPowerPath, kMock + ".AddAC", "('mock_ac', 'Mock AC')"), "('" + kAc + "',)");
            if (!o.plugged) Do(kUnplug);
        }
        if (o.logind) {
            EXPECT_TRUE(bus.Start({"--template", "logind"}, kLogind, error)) << error;
        }
        watch = std::make_unique<kv::phone::TamperWatch>(o.kinds);
        dev.Advance(0);  // the look at start lands
    }
    // The callback given to Arm writes to `reports`, which is declared after `watch` and would be
    // destroyed before it. Dropping the watch first means no report can reach a dead vector.
    ~Phone() { watch.reset(); }

    // Reports are appended in the order they arrive, which lets tests compare the whole sequence.
    // The printed delay counts from the latest act; it is taken in microseconds and divided, so
    // 12345 prints as 12.3 ms.
    void Arm() {
        watch->Arm([this](const std::string& what) {
            reports.push_back(what);
            const auto ms = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - actedAt).count();
            std::printf("[ timing ] %s reported %.1f ms after the mock's event\n", what.c_str(), ms / 1000.0);
        });
        dev.Advance(0);
    }
    // The clock is read before the call, so a delay includes the call itself. A failed call is
    // known by a reply that starts with "error"; rfind from position 0 looks only there, so the
    // word later in a reply does no harm.
    void Do(const Act& a) {
        actedAt = Clock::now();
        EXPECT_EQ(bus.Call(a.service, a.path, a.method, a.args).rfind("error", 0), std::string::npos) << a.method;
    }
    // Lets device time pass in small steps until `done`, or a few real
    // seconds (the mocks answer in their own time).
    bool Until(const std::function<bool()>& done, int realMs = 5000) {
        // The deadline is in real time while each pass sleeps at least 1 ms and moves the device
        // 10 ms. Quiet's 400 ms is therefore at most about 400 passes, or 4 s of device time.
        const auto until = Clock::now() + std::chrono::milliseconds(realMs);
        while (!done()) {
            if (Clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            dev.Advance(10);
        }
        return true;
    }
    // Waits for the number of reports, not for equality, so a wrong report fails at once instead
    // of after the full wait. An extra one that comes later goes unnoticed here, which is why
    // tests call Quiet and compare again.
    bool ReportsBecome(const Strings& want) {
        return Until([&] { return reports.size() >= want.size(); }) && reports == want;
    }
    // Long enough for any report the mocks' signals would bring.
    void Quiet() { Until([] { return false; }, 400); }
    // Asks the bus afresh on each pass, because a lock is taken or let go in another process and
    // may show a little later. An empty list waits until no inhibitor at all is left.
    bool InhibitorsBecome(const Strings& want) {
        return Until([&] { return bus.Inhibitors() == want; });
    }

    kvtest::BusMock bus;  // first made, last gone
    kvtest::TestDevice dev;
    std::unique_ptr<kv::phone::TamperWatch> watch;
    Strings reports;
    Clock::time_point actedAt = Clock::now();
};

}  // namespace

TEST(TamperWatch, EachKindIsReportedWhenItHappensWhileArmed) {
    // Each act must bring the report at the same index, so the two lists need the same length.
    struct Case {
        const char* name;
        std::vector<Act> acts;
        Strings reports;
    } cases[] = {
        {"the SIM pulled: the SIM's news, not the modem's", {kPullSim}, {"sim-removed"}},
        {"another SIM in its place", {kOtherSim}, {"sim-changed"}},
        {"pulled, then another put in", {kPullSim, kOtherSim}, {"sim-removed", "sim-inserted"}},
        {"flight mode", {kFlightMode}, {"modem-off"}},
        {"the charger pulled", {kUnplug}, {"charger-unplugged"}},
        {"a power-off asked for", {kPowerOff}, {"power-off"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Phone phone({});
        phone.Arm();
        // The expected list grows with each act, so the next act waits for the last one's report.
        // Pulled and then replaced is first checked as sim-removed alone, then as sim-removed,
        // sim-inserted.
        Strings want;
        for (std::size_t i = 0; i < c.acts.size(); ++i) {
            phone.Do(c.acts[i]);
            want.push_back(c.reports[i]);
            EXPECT_TRUE(phone.ReportsBecome(want)) << testing::PrintToString(phone.reports);
        }
        // Catches a second report for the same act, such as modem-off following a pulled SIM.
        phone.Quiet();
        EXPECT_EQ(phone.reports, c.reports);
        // The log line belongs to the watch, not to its reports: there is one even after two
        // reports.
        EXPECT_EQ(phone.dev.LogLines("tamper_watch").size(), 1u);
    }
}

TEST(TamperWatch, NothingIsReportedBeforeArmingOrAfterDisarming) {
    const std::vector<Act> everything = {kPullSim, kOtherSim, kFlightMode, kUnplug, kPowerOff};
    {
        Phone before({});
        for (const Act& act : everything) before.Do(act);
        // Lets the signals of the earlier acts arrive while still disarmed. Without this pause one
        // could land after Arm and look like fresh news.
        before.Quiet();
        before.Arm();
        before.Quiet();
        EXPECT_EQ(before.reports, Strings{});
    }
    Phone after({});
    after.Arm();
    // Disarmed with nothing having happened in between, so both the silence and the missing lock
    // below come from Disarm.
    after.watch->Disarm();
    for (const Act& act : everything) after.Do(act);
    after.Quiet();
    EXPECT_EQ(after.reports, Strings{});
    EXPECT_EQ(after.bus.Inhibitors(), Strings{});
}

TEST(TamperWatch, OnlyTheChosenTriggersReport) {
    Phone::Options o;
    // Starts from no triggers and adds one; the log line checked at the end must then name the
    // charger alone.
    o.kinds = TamperKinds{};
    o.kinds.charger = true;
    Phone phone(o);
    phone.Arm();
    for (const Act& act : {kPullSim, kPowerOff}) phone.Do(act);
    phone.Quiet();
    EXPECT_EQ(phone.reports, Strings{});
    EXPECT_EQ(phone.bus.Inhibitors(), Strings{}) << "no shutdown lock without the power trigger";
    // Shows that the watch was alive all along, so the silence above came from the choice of
    // triggers.
    phone.Do(kUnplug);
    EXPECT_TRUE(phone.ReportsBecome({"charger-unplugged"}));
    Strings log = phone.dev.LogLines("tamper_watch");
    ASSERT_EQ(log.size(), 1u);
    // Triggers that were not asked for are not listed as missing either, although their services
    // are running.
    EXPECT_NE(log[0].find("\"watching\":[\"charger\"],\"missing\":{}"), std::string::npos) << log[0];
}

TEST(TamperWatch, TheChargerCountsOnlyWhenPluggedInAtArming) {
    {
        Phone::Options o;
        o.plugged = false;
        Phone unplugged(o);
        unplugged.Arm();
        // The charger was offline at arming, so neither this plug-in nor the pull after it counts.
        // Compare the phone below, plugged in at arming, where a pull after replugging is reported
        // again.
        unplugged.Do(kPlugIn);
        unplugged.Quiet();
        unplugged.Do(kUnplug);
        unplugged.Quiet();
        EXPECT_EQ(unplugged.reports, Strings{}) << "plugging in while armed does nothing";
    }
    Phone plugged({});
    plugged.Arm();
    plugged.Do(kUnplug);
    EXPECT_TRUE(plugged.ReportsBecome({"charger-unplugged"}));
    // Plugged back and pulled again: the second pull is news too.
    plugged.Do(kPlugIn);
    // Gives the plug-in time to reach the watch before the next pull, so the two changes are seen
    // apart.
    plugged.Quiet();
    plugged.Do(kUnplug);
    EXPECT_TRUE(plugged.ReportsBecome({"charger-unplugged", "charger-unplugged"}));
}

// A modem whose power is cut (as some phones do for flight mode) goes from
// ModemManager altogether, as it does when the daemon stops.
TEST(TamperWatch, AModemThatGoesAwayIsSwitchedOff) {
    Phone phone({});
    phone.Arm();
    // No Do is involved here, so the start of the printed delay is set by hand.
    phone.actedAt = Clock::now();
    // Ends the process that owns ModemManager's name, so the whole service leaves the bus and not
    // just one modem object.
    kvtest::Stop(phone.bus.Bus().OwnerPid(kMM));
    EXPECT_TRUE(phone.ReportsBecome({"modem-off"})) << testing::PrintToString(phone.reports);
    phone.Quiet();
    EXPECT_EQ(phone.reports, Strings{"modem-off"}) << "nothing is known of the SIM meanwhile";
}

// A modem that sees its SIM tray open may be re-probed: it goes, and is back
// with whatever card is in. The card is judged once it is back.
TEST(TamperWatch, AModemReprobedAfterASwapIsJudgedByTheCardItComesBackWith) {
    // The argument is the card the modem returns with. Against the card known at arming, another
    // number means sim-changed, an empty one sim-removed, and the same number adds nothing to
    // modem-off.
    struct Case {
        const char* args;
        Strings reports;
    } cases[] = {
        {"('8900000000000000099',)", {"modem-off", "sim-changed"}},
        {"('',)", {"modem-off", "sim-removed"}},
        {"('8900000000000000001',)", {"modem-off"}},  // the same card back
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        Phone phone({});
        phone.Arm();
        phone.Do({kMM, kMMPath, kMock + ".ReprobeModem", c.args});
        EXPECT_TRUE(phone.ReportsBecome(c.reports)) << testing::PrintToString(phone.reports);
        // Matters most for the last case, where a SIM report must not follow once the modem is
        // back.
        phone.Quiet();
        EXPECT_EQ(phone.reports, c.reports);
    }
}

TEST(TamperWatch, AModemArmedWithoutASimReportsNoCardPutIn) {
    Phone::Options o;
    // Goes to the mock as its template parameters, so the modem has no SIM from before the watch
    // is made.
    o.modemParams = R"({"state": -1, "failed_reason": 2})";
    Phone phone(o);
    phone.Arm();
    // With no card at arming there is none to miss. This differs from the case of a SIM pulled
    // while armed, where the next card is reported as sim-inserted.
    phone.Do(kOtherSim);
    phone.Quiet();
    EXPECT_EQ(phone.reports, Strings{});
}

TEST(TamperWatch, TheShutdownLockIsHeldFromArmingToDisarming) {
    Phone phone({});
    EXPECT_EQ(phone.bus.Inhibitors(), Strings{});
    phone.Arm();
    // Checked without polling: the lock must already be held when Arm returns.
    EXPECT_EQ(phone.bus.Inhibitors(), Strings{kShutdownLock}) << "a delay lock, never a block";
    // Texts of another trigger are out: no power-off is under way to let go.
    phone.watch->ShutdownMayProceed();
    phone.Quiet();
    EXPECT_EQ(phone.bus.Inhibitors(), Strings{kShutdownLock});
    phone.watch->Disarm();
    phone.dev.Advance(0);
    EXPECT_TRUE(phone.InhibitorsBecome({}));
}

TEST(TamperWatch, APowerOffIsHeldUntilTheTextsAreOut) {
    Phone phone({});
    phone.Arm();
    phone.Do(kPowerOff);
    ASSERT_TRUE(phone.ReportsBecome({"power-off"}));
    // The report alone must not release the lock; only ShutdownMayProceed or the time limit may.
    phone.Quiet();
    EXPECT_EQ(phone.bus.Inhibitors(), Strings{kShutdownLock}) << "held while the last texts go";
    phone.watch->ShutdownMayProceed();
    phone.dev.Advance(0);
    EXPECT_TRUE(phone.InhibitorsBecome({}));
    // Called off after all: ready for the next one.
    phone.Do(kPowerOffCalledOff);
    // Calling off the power-off makes the watch take a new lock, and the next power-off is
    // reported as news again.
    EXPECT_TRUE(phone.InhibitorsBecome({kShutdownLock}));
    phone.Do(kPowerOff);
    EXPECT_TRUE(phone.ReportsBecome({"power-off", "power-off"}));
}

TEST(TamperWatch, APowerOffIsLetGoShortlyBeforeLogindsLimit) {
    // The three figures fit a margin of one second or a fifth of the limit, whichever is less:
    // 5000 gives 1000 either way, 30000 is capped at 1000, and 2000 leaves 400, hence 1600.
    EXPECT_EQ(kv::phone::ShutdownLock::LetGoAfterMs(5000), 4000) << "logind's default";
    EXPECT_EQ(kv::phone::ShutdownLock::LetGoAfterMs(30000), 29000);
    EXPECT_EQ(kv::phone::ShutdownLock::LetGoAfterMs(2000), 1600);

    // The property is in microseconds, so 2000000 is the 2000 ms limit from the third figure
    // above. It is added once the watch exists, so a limit read only while making the watch would
    // miss it.
    Phone phone({});
    // logind's InhibitDelayMaxSec=2 (the template leaves it out).
    ASSERT_EQ(phone.bus.Call(kLogind, kLogindPath, kMock + ".AddProperty",
                             "('org.freedesktop.login1.Manager', 'InhibitDelayMaxUSec', <uint64 2000000>)"),
              "()");
    phone.Arm();
    phone.Do(kPowerOff);
    ASSERT_TRUE(phone.ReportsBecome({"power-off"}));
    // Taken just before the call that asks for the power-off, so the measured time is, if
    // anything, too long and the check below stays strict.
    const auto signalled = phone.actedAt;
    EXPECT_EQ(phone.bus.Inhibitors(), Strings{kShutdownLock});
    // Nobody says the texts are out.
    ASSERT_TRUE(phone.InhibitorsBecome({}));
    const auto held = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - signalled).count();
    std::printf("[ timing ] the shutdown lock went %lld ms after PrepareForShutdown (limit 2000)\n",
                static_cast<long long>(held));
    EXPECT_LT(held, 2000);
}

TEST(TamperWatch, APhoneWithoutTheServicesLacksTheirTriggers) {
    Phone::Options o;
    o.modem = o.upower = o.logind = false;
    // Has to start before the phone is made, since the messages are printed while the watch is
    // constructed.
    testing::internal::CaptureStderr();
    Phone phone(o);
    const std::string err = testing::internal::GetCapturedStderr();
    for (const char* line : {"kelvora: no sim trigger (ModemManager is not running on the system bus)\n",
                             "kelvora: no modem trigger (ModemManager is not running on the system bus)\n",
                             "kelvora: no charger trigger (UPower is not running on the system bus)\n",
                             "kelvora: no power trigger (logind is not running on the system bus)\n"})
        EXPECT_NE(err.find(line), std::string::npos) << err;
    Strings log = phone.dev.LogLines("tamper_watch");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("\"watching\":[],\"missing\":{\"sim\":\"ModemManager is not running on the system bus\","),
              std::string::npos)
        << log[0];
    // Arming and disarming must still go through when there is nothing to watch.
    phone.Arm();
    phone.Quiet();
    EXPECT_EQ(phone.reports, Strings{});
    phone.watch->Disarm();
    phone.dev.Advance(0);
}

// The launcher's --tamper: the watch is the device's with the triggers asked
// for, and none without the option or the phone device.
TEST(TamperOption, TheLauncherWatchesWhatItIsAskedTo) {
    // The launcher started below inherits this bus as its system bus. Only logind is on it, so the
    // power trigger can be watched and the charger trigger cannot.
    kvtest::BusMock bus;
    std::string error;
    ASSERT_TRUE(bus.Start({"--template", "logind"}, kLogind, error)) << error;
    struct Case {
        std::vector<std::string> options;
        const char* line;  // the tamper_watch line's fields, "" for none
    } cases[] = {
        {{"--tamper", "power,charger"},
         R"("watching":["power"],"missing":{"charger":"UPower is not running on the system bus"}})"},
        {{"--tamper", "power"}, R"("watching":["power"],"missing":{}})"},
        {{"--tamper", "none"}, ""},
        {{}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.options));
        kvtest::Device dev;
        dev.options = c.options;
        const kvtest::RunResult r = dev.Run("wait 100\n");
        EXPECT_EQ(r.exitCode, 0) << r.stderrText;
        const auto lines = r.Events("tamper_watch");
        // An empty text means the launcher must log no tamper_watch line at all. Skipping on also
        // keeps the case without options from reaching options[1] below.
        if (!*c.line) {
            EXPECT_TRUE(lines.empty());
            continue;
        }
        ASSERT_EQ(lines.size(), 1u);
        // The expected text ends with both closing braces, so nothing may follow `missing` in the
        // line or be listed in it besides what is named.
        EXPECT_NE(lines[0].json.find(c.line), std::string::npos) << lines[0].json;
        // The warning must be there exactly when the charger was asked for, so both its absence
        // and a needless one fail.
        EXPECT_EQ(r.stderrText.find("kelvora: no charger trigger (UPower is not running on the system bus)") !=
                      std::string::npos,
                  c.options[1] == "power,charger")
            << r.stderrText;
    }
}
