// The sleep lock while a sensor listener is registered, against
// python3-dbusmock's logind template on a private bus.
#include "device/phone/LogindPowerHold.h"
#include "support/BusMock.h"
#include "support/TestDevice.h"

#include <osp/uix.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace Osp::Base;
using namespace Osp::Uix;
using Strings = std::vector<std::string>;

namespace {

// Lists are compared whole and in order, so the block must come before the delay. The suspend test
// uses the first entry alone for the time when only the block is left.
const Strings kArmed = {"sleep/Kelvora/Guard mode is armed/block", "sleep/Kelvora/Guard mode is armed/delay"};

// Keeps the x and y of each reading in order of arrival; the same index in both lists is the same
// reading.
class Samples : public ISensorEventListener {
public:
    void OnDataReceived(SensorType, SensorData& data, Osp::Base::result) override {
        float x = 0, y = 0;
        data.GetValue(ACCELERATION_DATA_KEY_X, x);
        data.GetValue(ACCELERATION_DATA_KEY_Y, y);
        xs.push_back(x);
        ys.push_back(y);
    }
    std::vector<float> xs, ys;
};

// Waits until the bus lists exactly these inhibitors, in this order, and gives up after five
// seconds. Releases are seen by another process in its own time, so a single look could come too
// early.
bool InhibitorsBecome(kvtest::BusMock& bus, const Strings& want) {
    // Real time, not the test device's: the mock is a separate process that dev.Advance does not
    // move.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (bus.Inhibitors() != want) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

class SleepLock : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        // The mock must own logind's name before the hold is made, and the hold must be in the
        // runtime before a listener is added, since adding one is what takes the locks.
        ASSERT_TRUE(bus.Start({"--template", "logind"}, "org.freedesktop.login1", error)) << error;
        power = std::make_unique<kv::phone::LogindPowerHold>();
        kv::Runtime::Get().device.power = power.get();
        ASSERT_EQ(sensors.Construct(), E_SUCCESS);
    }
    void TearDown() override {
        // A test may have removed the listener or ended the hold already. The result is therefore
        // not checked, and resetting an empty pointer does nothing.
        sensors.RemoveSensorListener(listener);
        power.reset();
    }
    kvtest::BusMock bus;  // first made, last gone
    kvtest::TestDevice dev;
    std::unique_ptr<kv::phone::LogindPowerHold> power;
    SensorManager sensors;
    Samples listener;
};

TEST_F(SleepLock, HeldFromRegistrationToRemoval) {
    // Making the hold and constructing the manager take no lock by themselves.
    EXPECT_EQ(bus.Inhibitors(), Strings{});
    ASSERT_EQ(sensors.AddSensorListener(listener, SENSOR_TYPE_ACCELERATION, 50, false), E_SUCCESS);
    // Adding again replaces the stream: still one hold.
    ASSERT_EQ(sensors.AddSensorListener(listener, SENSOR_TYPE_ACCELERATION, 50, false), E_SUCCESS);
    dev.Advance(0);  // the reply lands before time moves
    auto taken = dev.LogLines("sleep_lock");
    ASSERT_EQ(taken.size(), 1u);
    // The searched text stops before the list's closing bracket, so whatever the line says after
    // the two logind locks does not matter here. Time is still 0 because Advance(0) only lets
    // answers in.
    EXPECT_NE(taken[0].find("\"t\":0,\"ev\":\"sleep_lock\",\"held\":true,\"locks\":[\"logind-block\",\"logind-delay\""),
              std::string::npos)
        << taken[0];
    EXPECT_EQ(bus.Inhibitors(), kArmed);

    ASSERT_EQ(sensors.RemoveSensorListener(listener), E_SUCCESS);
    dev.Advance(0);
    auto lines = dev.LogLines("sleep_lock");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[1].find("\"held\":false"), std::string::npos) << lines[1];
    // A logind inhibitor lasts until its file descriptor is closed, which the service notices a
    // little later. The log can thus say "held":false before the list is empty.
    EXPECT_TRUE(InhibitorsBecome(bus, {})) << bus.Inhibitors().size();
}

// The listener stays registered here, so it is the end of the hold itself that must give the locks
// back.
TEST_F(SleepLock, LetGoWhenTheDeviceEndsWhileArmed) {
    ASSERT_EQ(sensors.AddSensorListener(listener, SENSOR_TYPE_ACCELERATION, 50, false), E_SUCCESS);
    dev.Advance(0);
    EXPECT_EQ(bus.Inhibitors(), kArmed);
    power.reset();
    // The runtime has only a plain pointer to the hold. It is cleared because TearDown still
    // removes the listener, which must not reach a destroyed object.
    kv::Runtime::Get().device.power = nullptr;
    EXPECT_TRUE(InhibitorsBecome(bus, {}));
}

TEST_F(SleepLock, ASuspendWhileArmedIsLoggedAndReadsAsMovementOnWaking) {
    ASSERT_EQ(sensors.AddSensorListener(listener, SENSOR_TYPE_ACCELERATION, 50, false), E_SUCCESS);
    dev.Advance(200);
    ASSERT_FALSE(listener.xs.empty());
    EXPECT_EQ(listener.xs.back(), 0.0f);  // flat on the table

    const std::string emit = "org.freedesktop.DBus.Mock.EmitSignal";
    // The mock sends the signal logind would send: true announces a suspend, and false, further
    // down, says that the machine woke. Nothing really sleeps.
    EXPECT_EQ(bus.Call("org.freedesktop.login1", "/org/freedesktop/login1", emit,
                       "('org.freedesktop.login1.Manager', 'PrepareForSleep', 'b', [<true>])"),
              "()");
    // The signal crosses from another process, so no fixed step of device time is sure to include
    // its arrival.
    ASSERT_TRUE(kvtest::AdvanceUntil(dev, [&] { return !dev.LogLines("guard_suspended").empty(); }));
    // The delay lock goes so that the suspend can happen; the block stays.
    EXPECT_TRUE(InhibitorsBecome(bus, {kArmed[0]}));

    // Samples from here on may still be ordinary zeros, taken before the waking signal is handled.
    // The loop below skips those to find the one that reads as movement.
    const std::size_t before = listener.xs.size();
    EXPECT_EQ(bus.Call("org.freedesktop.login1", "/org/freedesktop/login1", emit,
                       "('org.freedesktop.login1.Manager', 'PrepareForSleep', 'b', [<false>])"),
              "()");
    ASSERT_TRUE(kvtest::AdvanceUntil(dev, [&] { return !dev.LogLines("guard_resumed").empty(); }));
    EXPECT_NE(dev.LogLines("guard_resumed")[0].find("\"asleep_ms\":"), std::string::npos);
    dev.Advance(100);
    ASSERT_GT(listener.xs.size(), before + 1);
    // The first sample after waking reads as movement, the next is real again.
    std::size_t first = before;
    while (first < listener.xs.size() && listener.xs[first] == 0.0f) ++first;
    // Guards both reads below. With before at 5 and new samples 0, 2, 0, first stops at 6 of 8
    // entries, xs[6] is the movement and xs[7] is flat again. Had no movement come, first would
    // equal the size and the test would stop here.
    ASSERT_LT(first + 1, listener.xs.size());
    EXPECT_EQ(listener.xs[first], 2.0f);
    EXPECT_EQ(listener.ys[first], 2.0f);
    EXPECT_EQ(listener.xs[first + 1], 0.0f);
    // And the delay lock is back for the next suspend.
    EXPECT_TRUE(InhibitorsBecome(bus, kArmed));
}

// A device with the sleep lock under it, on whatever bus the test made.
struct Guarded {
    // The members are complete before this body runs, so power already exists. A test must make
    // its bus before its Guarded, so that the hold finds that bus and is gone before it.
    Guarded() {
        kv::Runtime::Get().device.power = power.get();
        EXPECT_EQ(sensors.Construct(), E_SUCCESS);
    }
    // The order matters: the release is asked for and its answer let in while hold and device both
    // live, then the hold ends, then the runtime forgets it. The device goes last, being the first
    // member.
    ~Guarded() {
        sensors.RemoveSensorListener(listener);
        dev.Advance(0);
        power.reset();
        kv::Runtime::Get().device.power = nullptr;
    }
    // Arms (registers the sensor) and lets the answers land; what went to stderr.
    std::string Arm() {
        testing::internal::CaptureStderr();
        // EXPECT and not ASSERT: a failing ASSERT returns without a value, which a function
        // returning a string cannot do, and it would leave stderr captured.
        EXPECT_EQ(sensors.AddSensorListener(listener, SENSOR_TYPE_ACCELERATION, 50, false), E_SUCCESS);
        dev.Advance(0);
        return testing::internal::GetCapturedStderr();
    }
    kvtest::TestDevice dev;
    std::unique_ptr<kv::phone::LogindPowerHold> power = std::make_unique<kv::phone::LogindPowerHold>();
    SensorManager sensors;
    Samples listener;
};

// The desktop's inhibit beside logind's locks: counted only when the service
// confirmed it, and let go with the others.
TEST(SleepLockDesktop, OnlyAnInhibitTheDesktopConfirmedIsCounted) {
    const std::string mock = "org.freedesktop.DBus.Mock";
    const std::string portalMock = std::string(KV_SOURCE_DIR) + "/tests/mocks/portal.py";
    const std::string kPortal = "org.freedesktop.portal.Desktop", kPortalPath = "/org/freedesktop/portal/desktop";
    const std::string kSession = "org.gnome.SessionManager", kSessionPath = "/org/gnome/SessionManager";
    struct Case {
        const char* name;
        bool sessionManager;
        int portalResponse;  // -2: no portal; -1: a portal that never responds
        // Matched with its closing bracket, so one lock too many fails just as one too few does.
        const char* locks;
        const char* error;  // in `errors`, "" for none
    } cases[] = {
        {"the session manager answers", true, 0, R"(["logind-block","logind-delay","session-manager"])", ""},
        {"the portal holds", false, 0, R"(["logind-block","logind-delay","portal"])", ""},
        {"the portal's backend refuses", false, 2, R"(["logind-block","logind-delay"])",
         "portal: refused by its backend"},
        {"the portal's backend never responds", false, -1, R"(["logind-block","logind-delay"])",
         "portal: no response from its backend"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kvtest::BusMock bus;
        std::string error;
        ASSERT_TRUE(bus.Start({"--template", "logind"}, "org.freedesktop.login1", error)) << error;
        if (c.sessionManager) {
            ASSERT_TRUE(bus.Start({"--session", kSession, kSessionPath, kSession}, kSession, error)) << error;
            // The arguments are interface (empty for the mock's own), name, input types, output
            // types and the code to run. The 42 returned here is the cookie that Uninhibit must
            // hand back later.
            ASSERT_EQ(bus.Call(kSession, kSessionPath, mock + ".AddMethod", "('', 'Inhibit', 'susu', 'u', 'ret = 42')"),
                      "()");
            ASSERT_EQ(bus.Call(kSession, kSessionPath, mock + ".AddMethod", "('', 'Uninhibit', 'u', '', '')"), "()");
        }
        // The first row has a portal as well as a session manager, yet expects only the session
        // manager to be named: once that one has answered, no portal request is held.
        if (c.portalResponse > -2) {
            ASSERT_TRUE(bus.Start({"--template", portalMock, "-p",
                                   "{\"response\": " + std::to_string(c.portalResponse) + "}"},
                                  kPortal, error))
                << error;
        }
        Guarded g;
        g.Arm();
        auto lines = g.dev.LogLines("sleep_lock");
        // One line must be there when Arm returns, even in the row whose portal never responds, so
        // the verdict on the desktop is part of that single line and not a later one.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(std::string("\"held\":true,\"locks\":") + c.locks), std::string::npos) << lines[0];
        if (*c.error) {
            EXPECT_NE(lines[0].find(c.error), std::string::npos) << lines[0];
        } else {
            EXPECT_EQ(lines[0].find("errors"), std::string::npos) << lines[0];
        }
        if (c.sessionManager) {
            // The flags are added up: 4 for suspend and 8 for idle make the 12 looked for.
            EXPECT_NE(bus.Call(kSession, kSessionPath, mock + ".GetCalls")
                          .find("'Inhibit', [<'org.kelvora.Kelvora'>, <uint32 0>, <'Guard mode is armed'>, <uint32 12>]"),
                      std::string::npos)
                << "suspend and idle";
        }
        if (c.portalResponse > -2) {
            // Held exactly when the log names it.
            EXPECT_EQ(bus.Call(kPortal, kPortalPath, mock + ".GetRequests").find("[(4, ") != std::string::npos,
                      std::string(c.locks).find("portal") != std::string::npos);
        }

        ASSERT_EQ(g.sensors.RemoveSensorListener(g.listener), E_SUCCESS);
        g.dev.Advance(0);
        EXPECT_TRUE(InhibitorsBecome(bus, {}));
        if (c.sessionManager) {
            // The cookie from Inhibit comes back; any other number would leave the session
            // manager's inhibit in place.
            EXPECT_NE(bus.Call(kSession, kSessionPath, mock + ".GetCalls").find("'Uninhibit', [<uint32 42>]"),
                      std::string::npos);
        }
        if (c.portalResponse > -2) {
            // An empty list is the whole reply, so a refused or unanswered request must be closed
            // too, not just one that was granted.
            EXPECT_EQ(bus.Call(kPortal, kPortalPath, mock + ".GetRequests"), "([],)");
        }
    }
}

// The lock let go as a device ends (the session manager taking its time to
// answer) is that device's news: the next device on the same platform is told
// nothing of it.
TEST(SleepLockDesktop, ALockLetGoAsItsDeviceEndsIsNoLaterDevicesNews) {
    const std::string mock = "org.freedesktop.DBus.Mock";
    const std::string kSession = "org.gnome.SessionManager", kSessionPath = "/org/gnome/SessionManager";
    kvtest::BusMock bus;
    std::string error;
    ASSERT_TRUE(bus.Start({"--template", "logind"}, "org.freedesktop.login1", error)) << error;
    ASSERT_TRUE(bus.Start({"--session", kSession, kSessionPath, kSession}, kSession, error)) << error;
    ASSERT_EQ(bus.Call(kSession, kSessionPath, mock + ".AddMethod", "('', 'Inhibit', 'susu', 'u', 'ret = 42')"), "()");
    // The 0.3 seconds of sleep keep the release unanswered while the device below comes to its
    // end.
    ASSERT_EQ(bus.Call(kSession, kSessionPath, mock + ".AddMethod",
                       "('', 'Uninhibit', 'u', '', \"__import__('time').sleep(0.3)\")"),
              "()");
    // Made outside the block so that it outlives the first device, as a platform object does when
    // one device follows another.
    auto power = std::make_unique<kv::phone::LogindPowerHold>();
    {
        kvtest::TestDevice dev;
        kv::Runtime::Get().device.power = power.get();
        SensorManager sensors;
        ASSERT_EQ(sensors.Construct(), E_SUCCESS);
        Samples listener;
        ASSERT_EQ(sensors.AddSensorListener(listener, SENSOR_TYPE_ACCELERATION, 50, false), E_SUCCESS);
        dev.Advance(0);
        ASSERT_EQ(dev.LogLines("sleep_lock").size(), 1u);
        ASSERT_EQ(sensors.RemoveSensorListener(listener), E_SUCCESS);  // the release is on its way
    }
    power.reset();  // it has answered
    EXPECT_TRUE(InhibitorsBecome(bus, {}));
    kvtest::TestDevice next;
    // A whole second of device time gives late news the chance to show up in the new log before it
    // is checked.
    next.Advance(1000);
    EXPECT_EQ(next.LogLines("sleep_lock"), Strings{});
    EXPECT_EQ(next.Now(), 1000);
}

// The bus itself works but nobody owns logind's name, so the request fails with an error that can
// be reported. Arm still expects the registration to succeed: a missing lock must not stop the
// guard.
TEST(SleepLockMissing, NoLogindIsLoggedAndToldOnStderr) {
    kvtest::BusMock bus;  // a bus with nobody on it
    Guarded g;
    auto& dev = g.dev;
    const std::string err = g.Arm();
    EXPECT_NE(err.find("kelvora: no sleep lock (logind block: "), std::string::npos) << err;
    EXPECT_NE(err.find("the phone may suspend while guard mode is armed"), std::string::npos) << err;
    auto lines = dev.LogLines("sleep_lock");
    ASSERT_EQ(lines.size(), 1u);
    // Failure is logged as an event of its own, with an empty lock list and the reasons, so the
    // log tells "tried and not held" from "never tried".
    EXPECT_NE(lines[0].find("\"held\":false,\"locks\":[],\"errors\":["), std::string::npos) << lines[0];
    // The guard still watches.
    dev.Advance(100);
    EXPECT_FALSE(g.listener.xs.empty());
}

}  // namespace
