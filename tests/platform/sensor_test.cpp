// The accelerometer service: samples of the device's tilt at the registered
// interval of device time, one stream per listener, none after removal.
#include "MediaFixtures.h"
#include "support/TestDevice.h"

#include <osp/uix.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Osp::Uix;
using namespace Osp::Base;
using kvtest::Bodies;
using kvtest::TestDevice;

namespace {

// at is the loop's time when the listener was called, timestamp the time the sample itself
// carried. Equality is exact, floats included, so any rounding on the way shows.
struct Sample {
    long long at;
    float x, y, z;
    long timestamp;
    bool operator==(const Sample&) const = default;
};

struct Samples : ISensorEventListener {
    std::vector<Sample> got;
    std::function<void()> onEach;
    void OnDataReceived(SensorType type, SensorData& data, result r) override {
        EXPECT_EQ(type, SENSOR_TYPE_ACCELERATION);
        EXPECT_EQ(r, E_SUCCESS);
        // The fields start at values the tests never set, so a key that was not filled in cannot
        // pass for a real reading.
        Sample s{kv::Runtime::Get().loop->Now(), -9, -9, -9, -1};
        EXPECT_EQ(data.GetValue(ACCELERATION_DATA_KEY_X, s.x), E_SUCCESS);
        EXPECT_EQ(data.GetValue(ACCELERATION_DATA_KEY_Y, s.y), E_SUCCESS);
        EXPECT_EQ(data.GetValue(ACCELERATION_DATA_KEY_Z, s.z), E_SUCCESS);
        EXPECT_EQ(data.GetValue(ACCELERATION_DATA_KEY_TIMESTAMP, s.timestamp), E_SUCCESS);
        got.push_back(s);
        // This comes last on purpose: the sample is already counted when onEach removes the
        // listener or deletes the manager, and nothing of the stream is used afterwards.
        if (onEach) onEach();
    }
    std::vector<long long> Times() const {
        std::vector<long long> t;
        for (const auto& s : got) t.push_back(s.at);
        return t;
    }
};

// The end is included when a step lands on it: Every(30, 30, 510) gives 17 times, 30 to 510. The
// step must be positive, or the loop does not end as meant.
std::vector<long long> Every(long long from, long long step, long long to) {
    std::vector<long long> t;
    for (long long v = from; v <= to; v += step) t.push_back(v);
    return t;
}

}  // namespace

TEST(SensorManager, SamplesTheTiltEveryIntervalOfDeviceTime) {
    TestDevice dev;
    SensorManager sensors;
    ASSERT_EQ(sensors.Construct(), E_SUCCESS);
    ASSERT_TRUE(sensors.IsAvailable(SENSOR_TYPE_ACCELERATION));
    Samples s;
    dev.Advance(20);
    // The interval counts from registration, not from the device's start: added at 20 with an
    // interval of 50, the first sample is due at 70.
    ASSERT_EQ(sensors.AddSensorListener(s, SENSOR_TYPE_ACCELERATION, 50, false), E_SUCCESS);
    dev.accel.Set(0.35f, -0.31f, 0.9f);
    // This brings the clock to 69, one millisecond short of the first sample.
    dev.Advance(49);
    EXPECT_TRUE(s.got.empty());
    dev.Advance(1);
    ASSERT_EQ(s.got.size(), 1u);
    EXPECT_EQ(s.got[0], (Sample{70, 0.35f, -0.31f, 0.9f, 70}));
    // Samples fall due at 120 and 170. The tilt is changed after that, so the one at 220 has to
    // show the new values.
    dev.Advance(100);
    dev.accel.Set(0.1f, 0.0f, -1.0f);  // the values exactly as the device reads them
    dev.Advance(50);
    EXPECT_EQ(s.got.back(), (Sample{220, 0.1f, 0.0f, -1.0f, 220}));
    dev.Advance(1000);
    // The clock stands at 1220, itself a sample time, so the list has 24 entries with no gap and
    // no double.
    EXPECT_EQ(s.Times(), Every(70, 50, 1220));
    // Registration writes one log line; the samples themselves write none.
    EXPECT_EQ(Bodies(dev.LogLines("sensor")),
              std::vector<std::string>{"{\"ev\":\"sensor\",\"op\":\"add\",\"interval\":50}"});
}

TEST(SensorManager, SampleKeysOutsideTheirKindFail) {
    TestDevice dev;
    SensorManager sensors;
    ASSERT_EQ(sensors.Construct(), E_SUCCESS);
    // The checks sit inside the callback, so the call count below is what proves that they ran at
    // all.
    struct Probe : ISensorEventListener {
        int calls = 0;
        void OnDataReceived(SensorType, SensorData& data, result) override {
            ++calls;
            float f = 42;
            long l = 42;
            EXPECT_NE(data.GetValue(ACCELERATION_DATA_KEY_TIMESTAMP, f), E_SUCCESS);
            EXPECT_NE(data.GetValue(ACCELERATION_DATA_KEY_X, l), E_SUCCESS);
            // A refused GetValue must leave the caller's variable as it was.
            EXPECT_EQ(f, 42);
            EXPECT_EQ(l, 42);
        }
    } probe;
    ASSERT_EQ(sensors.AddSensorListener(probe, SENSOR_TYPE_ACCELERATION, 50, false), E_SUCCESS);
    dev.Advance(50);
    EXPECT_EQ(probe.calls, 1);
}

// A listener has at most one stream. A second Add for the same listener drops the old timing and
// starts anew from the current time, while the streams of other listeners run on undisturbed.
TEST(SensorManager, AddingAgainReplacesTheStream) {
    TestDevice dev;
    SensorManager sensors;
    ASSERT_EQ(sensors.Construct(), E_SUCCESS);
    Samples s, other;
    ASSERT_EQ(sensors.AddSensorListener(s, SENSOR_TYPE_ACCELERATION, 50, false), E_SUCCESS);
    ASSERT_EQ(sensors.AddSensorListener(other, SENSOR_TYPE_ACCELERATION, 30, false), E_SUCCESS);
    dev.Advance(120);
    // Guard mode armed again on the same screen: Construct, then Add again.
    ASSERT_EQ(sensors.Construct(), E_SUCCESS);
    ASSERT_EQ(sensors.AddSensorListener(s, SENSOR_TYPE_ACCELERATION, 100, false), E_SUCCESS);
    dev.Advance(400);
    std::vector<long long> expected = {50, 100};
    // Added again at 120 with an interval of 100, the stream goes on at 220, 320, 420 and 520. If
    // the old one were still running, a sample at 150 would show it.
    for (long long t : Every(220, 100, 520)) expected.push_back(t);
    EXPECT_EQ(s.Times(), expected) << "one stream, restarted at the new interval";
    // The second Construct must not end existing streams, or this list would stop at 120.
    EXPECT_EQ(other.Times(), Every(30, 30, 510)) << "another listener keeps its own";
}

// The four blocks share one device, so its clock runs on and its log collects the streams of all
// four managers for the count at the end.
TEST(SensorManager, NoSampleAfterRemovalOrDeletion) {
    TestDevice dev;
    {
        SensorManager sensors;
        ASSERT_EQ(sensors.Construct(), E_SUCCESS);
        Samples s;
        EXPECT_EQ(sensors.RemoveSensorListener(s), E_OBJ_NOT_FOUND) << "guard off before any arming";
        ASSERT_EQ(sensors.AddSensorListener(s, SENSOR_TYPE_ACCELERATION, 50, false), E_SUCCESS);
        dev.Advance(100);
        ASSERT_EQ(sensors.RemoveSensorListener(s), E_SUCCESS);
        // Twenty further samples would have been due in this second.
        dev.Advance(1000);
        EXPECT_EQ(s.Times(), (std::vector<long long>{50, 100}));
        EXPECT_EQ(sensors.RemoveSensorListener(s), E_OBJ_NOT_FOUND);
    }
    {
        // Removing itself from inside its own sample.
        SensorManager sensors;
        ASSERT_EQ(sensors.Construct(), E_SUCCESS);
        Samples s;
        // The stream must still count as registered while its own sample is being delivered, since
        // the removal is expected to succeed here.
        s.onEach = [&] { EXPECT_EQ(sensors.RemoveSensorListener(s), E_SUCCESS); };
        ASSERT_EQ(sensors.AddSensorListener(s, SENSOR_TYPE_ACCELERATION, 50, false), E_SUCCESS);
        dev.Advance(1000);
        EXPECT_EQ(s.got.size(), 1u);
    }
    {
        // The screen, its manager and its listener go; the due samples go with them.
        auto s = std::make_unique<Samples>();
        auto sensors = std::make_unique<SensorManager>();
        ASSERT_EQ(sensors->Construct(), E_SUCCESS);
        ASSERT_EQ(sensors->AddSensorListener(*s, SENSOR_TYPE_ACCELERATION, 50, false), E_SUCCESS);
        dev.Advance(50);
        // The manager goes without RemoveSensorListener being called, so its deletion alone has to
        // end the stream and cancel the sample due next.
        sensors.reset();
        s.reset();  // under ASan a late sample would be a use after free
        dev.Advance(1000);
    }
    {
        // The manager deleted from inside a sample.
        Samples s;
        auto sensors = std::make_unique<SensorManager>();
        // The stream ends while its own callback is still on the stack, so the code that delivers
        // a sample may not touch the manager or the stream after the listener returns.
        s.onEach = [&] { sensors.reset(); };
        ASSERT_EQ(sensors->Construct(), E_SUCCESS);
        ASSERT_EQ(sensors->AddSensorListener(s, SENSOR_TYPE_ACCELERATION, 50, false), E_SUCCESS);
        dev.Advance(1000);
        EXPECT_EQ(s.got.size(), 1u);
    }
    auto ops = Bodies(dev.LogLines("sensor"));
    std::size_t adds = 0, removes = 0;
    // Any line that is not an add counts as a removal. The two removals that found nothing must
    // therefore leave no line, or the count would be six.
    for (const auto& l : ops) (l.find("\"op\":\"add\"") != std::string::npos ? adds : removes)++;
    EXPECT_EQ(adds, 4u);
    EXPECT_EQ(removes, 4u) << "every stream's end is logged, also on deletion";
}

TEST(SensorManager, RefusesWhatItCannotSample) {
    TestDevice dev;
    Samples s;
    // Without Construct the Add fails on the manager's state, although every argument is good.
    SensorManager unconstructed;
    EXPECT_EQ(unconstructed.AddSensorListener(s, SENSOR_TYPE_ACCELERATION, 50, false), E_INVALID_STATE);

    SensorManager sensors;
    ASSERT_EQ(sensors.Construct(), E_SUCCESS);
    EXPECT_FALSE(sensors.IsAvailable(SENSOR_TYPE_MAGNETIC));
    EXPECT_EQ(sensors.AddSensorListener(s, SENSOR_TYPE_MAGNETIC, 50, false), E_INVALID_ARG);
    EXPECT_EQ(sensors.AddSensorListener(s, SENSOR_TYPE_ACCELERATION, 0, false), E_INVALID_ARG);
    EXPECT_EQ(sensors.AddSensorListener(s, SENSOR_TYPE_ACCELERATION, -50, false), E_INVALID_ARG);

    dev.accel.SetAvailable(false);
    EXPECT_FALSE(sensors.IsAvailable(SENSOR_TYPE_ACCELERATION));
    // Only failure is asked for here, not a particular code.
    EXPECT_NE(sensors.AddSensorListener(s, SENSOR_TYPE_ACCELERATION, 50, false), E_SUCCESS);
    // A device with no accelerometer at all is a separate case from one that reports itself
    // unavailable. Both have to be answered without using the pointer blindly.
    kv::Runtime::Get().device.accel = nullptr;
    EXPECT_FALSE(sensors.IsAvailable(SENSOR_TYPE_ACCELERATION));
    // A stream started by mistake at 50 ms would deliver ten samples in this time.
    dev.Advance(500);
    EXPECT_TRUE(s.got.empty());
    // Refused registrations write nothing to the log.
    EXPECT_TRUE(dev.LogLines("sensor").empty());
}
