// The sleep lock while a sensor listener is registered, against
// python3-dbusmock's logind template on a private bus.
#include "device/phone/LogindPowerHold.h"
#include "support/BusMock.h"
#include "support/TestDevice.h"

#include <osp/uix.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace Osp::Base;
using namespace Osp::Uix;
using Strings = std::vector<std::string>;

namespace {

// Each entry reads what/who/why/mode, as logind describes an inhibitor. The comparisons are on the
// whole list, so the order counts, block before delay.
const Strings kArmed = {"sleep/Kelvora/Guard mode is armed/block", "sleep/Kelvora/Guard mode is armed/delay"};

// The results of GetValue are ignored and the values start at 0, so a key that could not be read
// would look like a phone lying still.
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

// Lets device time pass in small steps until `done` or a few real seconds
// have gone (replies from another process arrive in their own time).
bool AdvanceUntil(kvtest::TestDevice& dev, const std::function<bool()>& done) {
    // The limit is on real time, because the awaited reply comes from another process that knows
    // nothing of the device's clock.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Samples go on arriving while this waits, and how many depends on the other process. A
        // test that uses it cannot count on a fixed number of samples.
        dev.Advance(10);
    }
    return true;
}

// Polls the bus without moving device time, since a released lock disappears from the list only
// when the other process has noticed. The list must match exactly; extra entries keep it waiting
// until the five seconds are over.
bool InhibitorsBecome(kvtest::BusMock& bus, const Strings& want) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (bus.Inhibitors() != want) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Members are destroyed in reverse order, so the listener would go before the manager that calls
// it. TearDown therefore unregisters it first.
class SleepLock : public testing::Test {
protected:
    // dev already exists here, so this puts the logind hold in the running device's place for one.
    // If an ASSERT fails, the test body is skipped but TearDown still runs, and has to cope with
    // an empty power and a listener never added.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(bus.Start({"--template", "logind"}, "org.freedesktop.login1", error)) << error;
        power = std::make_unique<kv::phone::LogindPowerHold>();
        kv::Runtime::Get().device.power = power.get();
        ASSERT_EQ(sensors.Construct(), E_SUCCESS);
    }
    void TearDown() override {
        // The result is ignored because a test may have removed the listener already. It comes
        // before power is reset so that the end of the stream can still let go of the lock.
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
    EXPECT_EQ(bus.Inhibitors(), Strings{});
    ASSERT_EQ(sensors.AddSensorListener(listener, SENSOR_TYPE_ACCELERATION, 50, false), E_SUCCESS);
    // Adding again replaces the stream: still one hold.
    ASSERT_EQ(sensors.AddSensorListener(listener, SENSOR_TYPE_ACCELERATION, 50, false), E_SUCCESS);
    dev.Advance(0);  // the reply lands before time moves
    auto taken = dev.LogLines("sleep_lock");
    ASSERT_EQ(taken.size(), 1u);
    // The match stops after the second lock name, so further locks may follow in the list. The
    // time of 0 shows that the hold was taken before the clock moved.
    EXPECT_NE(taken[0].find("\"t\":0,\"ev\":\"sleep_lock\",\"held\":true,\"locks\":[\"logind-block\",\"logind-delay\""),
              std::string::npos)
        << taken[0];
    EXPECT_EQ(bus.Inhibitors(), kArmed);

    ASSERT_EQ(sensors.RemoveSensorListener(listener), E_SUCCESS);
    dev.Advance(0);
    auto lines = dev.LogLines("sleep_lock");
    // One line for taking the hold and one for letting it go: the second Add wrote none.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[1].find("\"held\":false"), std::string::npos) << lines[1];
    EXPECT_TRUE(InhibitorsBecome(bus, {})) << bus.Inhibitors().size();
}

TEST_F(SleepLock, LetGoWhenTheDeviceEndsWhileArmed) {
    ASSERT_EQ(sensors.AddSensorListener(listener, SENSOR_TYPE_ACCELERATION, 50, false), E_SUCCESS);
    dev.Advance(0);
    EXPECT_EQ(bus.Inhibitors(), kArmed);
    // The hold is destroyed with the stream still registered, so its destructor alone has to
    // release both locks.
    power.reset();
    // TearDown still removes the listener, and that must find no hold rather than the deleted one.
    kv::Runtime::Get().device.power = nullptr;
    EXPECT_TRUE(InhibitorsBecome(bus, {}));
}

TEST_F(SleepLock, ASuspendWhileArmedIsLoggedAndReadsAsMovementOnWaking) {
    ASSERT_EQ(sensors.AddSensorListener(listener, SENSOR_TYPE_ACCELERATION, 50, false), E_SUCCESS);
    // Four samples at rest, at 50, 100, 150 and 200, give the later readings something to differ
    // from.
    dev.Advance(200);
    ASSERT_FALSE(listener.xs.empty());
    EXPECT_EQ(listener.xs.back(), 0.0f);  // flat on the table

    // The mock sends the signal in logind's name. PrepareForSleep carries true before a suspend
    // and false after waking, and the "()" expected from the call is just an empty reply.
    const std::string emit = "org.freedesktop.DBus.Mock.EmitSignal";
    EXPECT_EQ(bus.Call("org.freedesktop.login1", "/org/freedesktop/login1", emit,
                       "('org.freedesktop.login1.Manager', 'PrepareForSleep', 'b', [<true>])"),
              "()");
    ASSERT_TRUE(AdvanceUntil(dev, [&] { return !dev.LogLines("guard_suspended").empty(); }));
    // The delay lock goes so that the suspend can happen; the block stays.
    EXPECT_TRUE(InhibitorsBecome(bus, {kArmed[0]}));

    // Samples also arrived during the wait for the suspend, so the search for the waking sample
    // starts from here and not from the fourth.
    const std::size_t before = listener.xs.size();
    EXPECT_EQ(bus.Call("org.freedesktop.login1", "/org/freedesktop/login1", emit,
                       "('org.freedesktop.login1.Manager', 'PrepareForSleep', 'b', [<false>])"),
              "()");
    ASSERT_TRUE(AdvanceUntil(dev, [&] { return !dev.LogLines("guard_resumed").empty(); }));
    EXPECT_NE(dev.LogLines("guard_resumed")[0].find("\"asleep_ms\":"), std::string::npos);
    // Two intervals, which leaves room for the movement sample and a real one behind it.
    dev.Advance(100);
    ASSERT_GT(listener.xs.size(), before + 1);
    // The first sample after waking reads as movement, the next is real again.
    std::size_t first = before;
    while (first < listener.xs.size() && listener.xs[first] == 0.0f) ++first;
    // Samples at rest may still come in before the resume is noticed, so the loop above skips
    // zeros. This makes sure that a movement sample was found and that another follows it.
    ASSERT_LT(first + 1, listener.xs.size());
    EXPECT_EQ(listener.xs[first], 2.0f);
    EXPECT_EQ(listener.ys[first], 2.0f);
    EXPECT_EQ(listener.xs[first + 1], 0.0f);
    // And the delay lock is back for the next suspend.
    EXPECT_TRUE(InhibitorsBecome(bus, kArmed));
}

TEST(SleepLockMissing, NoLogindIsLoggedAndToldOnStderr) {
    kvtest::BusMock bus;  // a bus with nobody on it
    kvtest::TestDevice dev;
    kv::phone::LogindPowerHold power;
    // power is a local made after dev, so it is destroyed first. The runtime's pointer is cleared
    // at the end of the test for that reason.
    kv::Runtime::Get().device.power = &power;
    SensorManager sensors;
    Samples listener;
    ASSERT_EQ(sensors.Construct(), E_SUCCESS);
    // Capturing starts before the registration and ends after Advance(0), because the failed
    // request may be reported at either point.
    testing::internal::CaptureStderr();
    ASSERT_EQ(sensors.AddSensorListener(listener, SENSOR_TYPE_ACCELERATION, 50, false), E_SUCCESS);
    dev.Advance(0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("kelvora: no sleep lock (logind block: "), std::string::npos) << err;
    EXPECT_NE(err.find("the phone may suspend while guard mode is armed"), std::string::npos) << err;
    auto lines = dev.LogLines("sleep_lock");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("\"held\":false,\"locks\":[],\"errors\":["), std::string::npos) << lines[0];
    // The guard still watches.
    dev.Advance(100);
    EXPECT_FALSE(listener.xs.empty());
    // The listener is removed while the hold, the manager and the listener itself all still exist.
    sensors.RemoveSensorListener(listener);
    dev.Advance(0);
    kv::Runtime::Get().device.power = nullptr;
}

}  // namespace
