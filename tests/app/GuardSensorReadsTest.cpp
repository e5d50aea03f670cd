// What guard mode makes of an accelerometer that reads badly: values that
// are no reading, and a sensor another program holds (a phone's screen
// rotation). The guard screen runs in-process on the test device, its
// accelerometer the device's tilt or the IIO reader over a fake sysfs tree.
#include "GuardScenario.h"
#include "GuardStartForm.h"
#include "SessionSetup.h"
#include "device/phone/IioAccelerometer.h"
#include "support/BusMock.h"
#include "support/Places.h"
#include "support/StoreFixture.h"
#include "support/TestDevice.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace Osp::Base;

namespace {

std::vector<std::string> Plays(const kvtest::TestDevice& dev) {
    std::vector<std::string> out;
    for (const auto& line : dev.LogLines("player"))
        if (line.find("\"op\":\"play\"") != std::string::npos) out.push_back(line);
    return out;
}

bool Has(const std::string& line, const std::string& part) { return line.find(part) != std::string::npos; }

// The kernel refuses sysfs reads with EBUSY while the orientation service
// has the device's buffer enabled for the screen's rotation.
bool g_busy = false;
ssize_t BusyRead(int fd, void* buf, size_t count, off_t offset) {
    if (g_busy) {
        errno = EBUSY;
        return -1;
    }
    return ::pread(fd, buf, count, offset);
}

struct NoOwner : GuardSession::Owner {
    void OnCountdownTick() override {}
    void OnWatchStarting() override {}
    void OnWatching() override {}
};

// A guard session on a stored phone (Normal, one contact), switched on by
// the test; its accelerometer the device's tilt unless a test puts in the
// IIO reader.
class Guard : public testing::Test {
protected:
    void SetUp() override { sessiontest::BeginOnOneContact(dev, store, session); }
    void TearDown() override {
        session.End();
        dev.Drain();
        kv::Runtime::Get().device.accel = &dev.accel;
        g_busy = false;
    }
    // The IIO reader over a fake sysfs tree with one device, `files` in it.
    fs::path UseIio(const std::vector<std::pair<std::string, std::string>>& files,
                    kv::phone::IioAccelerometer::ReadFn read = nullptr) {
        const fs::path dir = dev.DataDir() / "sys/bus/iio/devices/iio:device0";
        fs::create_directories(dir);
        for (const auto& [name, text] : files) std::ofstream(dir / name) << text << "\n";
        iio = std::make_unique<kv::phone::IioAccelerometer>(*kv::Runtime::Get().device.clock,
                                                            (dev.DataDir() / "sys").string(), read);
        std::string error;
        EXPECT_TRUE(iio->Open(error)) << error;
        kv::Runtime::Get().device.accel = iio.get();
        return dir;
    }
    // A phone standing upright whose sysfs reads are refused with EBUSY from
    // now on, the orientation service asked for or not; armed.
    fs::path HeldAndArmed(bool askTheService) {
        const fs::path dir = UseIio({{"name", "mpu6050"},
                                     {"in_accel_scale", "0.000598550"},
                                     {"in_accel_x_raw", "0"},
                                     {"in_accel_y_raw", "-16384"},
                                     {"in_accel_z_raw", "0"}},
                                    BusyRead);
        if (askTheService) iio->WatchOrientationService();
        g_busy = true;
        EXPECT_TRUE(session.SensorBlocked());
        session.GuardOn();
        dev.Advance(5000 + 1000);
        return dir;
    }

    kvtest::TestDevice dev;
    std::unique_ptr<kv::phone::IioAccelerometer> iio;
    SettingsStore store;
    NoOwner owner;
    GuardSession session{store, owner};
};

// A value that is no reading is a failed read: never a sample, never the
// reading the watch compares with. The watch starts from the first real
// reading and raises the alarm on real movement.
TEST_F(Guard, AValueThatIsNoReadingIsAFailedReadNeverTheRestReading) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* what;
        float x, y, z;
    } cases[] = {
        {"nan", nan, nan, nan},
        {"nan on Z alone", 0.0f, -1.0f, nan},
        {"infinity", inf, -inf, 0.0f},
        {"20 g", 20.0f, 20.0f, 1.0f},
        {"just past 16 g", 0.0f, -16.5f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dev.logLines.clear();
        GuardSession session{store, owner};
        session.UseSettings({});
        session.Begin();
        dev.accel.Set(c.x, c.y, c.z);
        session.GuardOn();
        dev.Advance(5000 + 1000);  // armed, then a second of bad values
        EXPECT_TRUE(Plays(dev).empty());
        auto errors = dev.LogLines("accel_error");
        ASSERT_FALSE(errors.empty());
        EXPECT_TRUE(Has(errors[0], "\"errno\":34,\"error\":\"not a reading: ")) << errors[0];
        EXPECT_LE(errors.size(), 2u) << "at most once a second";

        // The phone stands against the door: that is the rest reading.
        dev.accel.Set(0.0f, -1.0f, 0.0f);
        dev.Advance(1000);
        EXPECT_TRUE(Plays(dev).empty());
        // Someone opens the door.
        dev.accel.Set(0.71f, -0.2f, -0.67f);
        dev.Advance(100);
        EXPECT_EQ(Plays(dev).size(), 1u);
        session.End();
        dev.Drain();
    }
}

// The same through the IIO reader: the kernel's files answer "nan" while the
// guard arms. A sensor that reads badly is there: the application goes on.
TEST_F(Guard, AnIioSensorAnsweringNanAtArmingStillWatches) {
    const fs::path dir = UseIio({{"name", "accel-fake"},
                                 {"in_accel_scale", "0.000598550"},  // 1 g = 16384
                                 {"in_accel_x_raw", "nan"},
                                 {"in_accel_y_raw", "nan"},
                                 {"in_accel_z_raw", "nan"}});
    const auto write = [&](const char* x, const char* y, const char* z) {
        std::ofstream(dir / "in_accel_x_raw") << x << "\n";
        std::ofstream(dir / "in_accel_y_raw") << y << "\n";
        std::ofstream(dir / "in_accel_z_raw") << z << "\n";
    };
    session.GuardOn();
    dev.Advance(5000 + 500);
    EXPECT_EQ(dev.LogLines("sensor").size(), 1u);
    EXPECT_FALSE(dev.LogLines("accel_error").empty());
    EXPECT_TRUE(Plays(dev).empty());
    write("0", "-16384", "0");  // standing upright
    dev.Advance(500);
    EXPECT_TRUE(Plays(dev).empty());
    write("11633", "-3277", "-10977");  // the door opens
    dev.Advance(100);
    EXPECT_EQ(Plays(dev).size(), 1u);
}

// The launcher on the phone's reader (--accel iio:ROOT) over a tree whose
// files say "nan" and 20 g: the guard arms, and says each second that the
// sensor reads badly, instead of watching a comparison that can never pass.
TEST(GuardOnIio, ValuesThatAreNoReadingAreLogged) {
    for (const char* raw : {"nan", "327680"}) {
        SCOPED_TRACE(raw);
        kvtest::Device dev;
        guardtest::Arrange(dev, guardtest::Store{});
        const fs::path dir = dev.Data() / "sys/bus/iio/devices/iio:device0";
        fs::create_directories(dir);
        std::ofstream(dir / "in_accel_scale") << "0.000598550\n";
        for (const char* axis : {"x", "y", "z"}) std::ofstream(dir / ("in_accel_" + std::string(axis) + "_raw")) << raw << "\n";
        dev.options = {"--accel", "iio:" + (dev.Data() / "sys").string()};
        auto r = dev.Run(guardtest::ToGuardScreen() + guardtest::ArmGuard() + "wait 2000\n");
        ASSERT_EQ(r.exitCode, 0) << r.stderrText;
        EXPECT_EQ(guardtest::Ops(r, "sensor", "add").size(), 1u);
        auto errors = r.Events("accel_error");
        ASSERT_GE(errors.size(), 2u);
        EXPECT_LE(errors.size(), 3u);
        EXPECT_EQ(errors[0].Int("errno"), 34);
        EXPECT_EQ(errors[0].Str("error").rfind("not a reading: ", 0), 0u) << errors[0].json;
        EXPECT_TRUE(guardtest::AlarmPlays(r).empty());
    }
}

// Held by the screen rotation, with nothing to stand in: the log says the
// watch is blocked, and nothing stale is judged; once the rotation is locked
// the watch sees the phone from its first real reading.
TEST_F(Guard, HeldTheWatchIsBlockedThenResumesFromTheFirstRealReading) {
    const fs::path dir = HeldAndArmed(false);
    auto ways = dev.LogLines("sensor_watch");
    ASSERT_EQ(ways.size(), 1u);
    EXPECT_TRUE(Has(ways[0], "\"way\":\"blocked\",\"why\":\"" + dir.string() + ": busy")) << ways[0];
    EXPECT_TRUE(Plays(dev).empty());

    // The rotation is locked: the proxy lets go of the sensor.
    g_busy = false;
    dev.Advance(500);
    ways = dev.LogLines("sensor_watch");
    ASSERT_EQ(ways.size(), 2u);
    EXPECT_TRUE(Has(ways[1], "\"way\":\"full\"")) << ways[1];
    EXPECT_TRUE(Plays(dev).empty()) << "the upright phone is the rest reading, not the flat one it never read";
    std::ofstream(dir / "in_accel_x_raw") << "11633\n";  // the door opens
    std::ofstream(dir / "in_accel_y_raw") << "-3277\n";
    dev.Advance(100);
    EXPECT_EQ(Plays(dev).size(), 1u);
}

// Held by the screen rotation on a phone where iio-sensor-proxy answers
// (python3-dbusmock's template on a private bus): the guard claims the
// accelerometer there and judges the orientation it reports, so turning the
// phone onto its side raises the alarm; the claim is let go at the end.
TEST_F(Guard, HeldByTheScreenRotationTheProxysOrientationStandsIn) {
    kvtest::BusMock bus;
    std::string error;
    ASSERT_TRUE(bus.Start({"--template", "iio-sensors-proxy", "-p",
                           R"({"has_accelerometer": true, "accelerometer_orientation": "normal"})"},
                          "net.hadess.SensorProxy", error))
        << error;
    HeldAndArmed(true);
    auto ways = dev.LogLines("sensor_watch");
    ASSERT_EQ(ways.size(), 1u);
    EXPECT_TRUE(Has(ways[0], "\"way\":\"orientation\"")) << ways[0];
    const std::string owners = "org.freedesktop.DBus.Mock.GetInternalProperty";
    const std::string claimed =
        bus.Call("net.hadess.SensorProxy", "/net/hadess/SensorProxy", owners, "('AccelerometerOwners',)");
    EXPECT_TRUE(Has(claimed, "([':")) << claimed;  // one unique name: ours
    EXPECT_TRUE(Plays(dev).empty()) << "still upright";

    // Laid on its side: the proxy reports the new orientation.
    ASSERT_EQ(bus.Call("net.hadess.SensorProxy", "/net/hadess/SensorProxy",
                       "org.freedesktop.DBus.Mock.SetInternalProperty",
                       "('net.hadess.SensorProxy', 'AccelerometerOrientation', <'left-up'>)"),
              "()");
    for (int i = 0; i < 400 && Plays(dev).empty(); ++i) {
        g_usleep(5000);
        dev.Advance(10);
    }
    EXPECT_EQ(Plays(dev).size(), 1u);

    session.End();
    kv::Runtime::Get().device.accel = &dev.accel;
    iio.reset();
    EXPECT_EQ(bus.Call("net.hadess.SensorProxy", "/net/hadess/SensorProxy", owners, "('AccelerometerOwners',)"),
              "([],)");
}

// Held, and no orientation service on the bus: the watch is blocked, and
// says why.
TEST_F(Guard, HeldWithNoOrientationServiceTheWatchIsBlocked) {
    kvtest::BusMock bus;  // a system bus with logind on it, and no sensor proxy
    std::string error;
    ASSERT_TRUE(bus.Start({"--template", "logind"}, "org.freedesktop.login1", error)) << error;
    HeldAndArmed(true);
    auto ways = dev.LogLines("sensor_watch");
    ASSERT_EQ(ways.size(), 1u);
    EXPECT_TRUE(Has(ways[0], "\"way\":\"blocked\"")) << ways[0];
    EXPECT_TRUE(Has(ways[0], "; iio-sensor-proxy: ")) << ways[0];
    EXPECT_TRUE(Plays(dev).empty());
}

// A sensor read in full says so.
TEST_F(Guard, AFullyReadSensorIsWatchedInFull) {
    EXPECT_FALSE(session.SensorBlocked());
    session.GuardOn();
    dev.Advance(5100);
    auto ways = dev.LogLines("sensor_watch");
    ASSERT_EQ(ways.size(), 1u);
    EXPECT_TRUE(Has(ways[0], "\"way\":\"full\"")) << ways[0];
}

// The guard screen tells the user before the countdown starts, with a box
// that says why and what to do; with the sensor read in full, no box.
TEST(GuardScreenSensor, HeldByTheScreenRotationIsToldBeforeArming) {
    for (const bool busy : {true, false}) {
        SCOPED_TRACE(busy ? "held" : "free");
        kvtest::TestDevice dev;
        const fs::path dir = dev.DataDir() / "sys/bus/iio/devices/iio:device0";
        fs::create_directories(dir);
        for (const char* axis : {"x", "y", "z"}) std::ofstream(dir / ("in_accel_" + std::string(axis) + "_raw")) << "0\n";
        kv::phone::IioAccelerometer iio(*kv::Runtime::Get().device.clock, (dev.DataDir() / "sys").string(), BusyRead);
        std::string error;
        ASSERT_TRUE(iio.Open(error)) << error;
        kv::Runtime::Get().device.accel = &iio;
        g_busy = busy;

        auto* form = new GuardStartForm();
        ASSERT_TRUE(form->Initialize());
        form->OnInitializing();
        const Osp::Ui::TouchEventInfo info;
        form->OnTouchPressed(*form, places::guard::On, info);
        form->OnTouchReleased(*form, places::guard::On, info);
        dev.Drain();
        auto boxes = dev.LogLines("msgbox");
        if (busy) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_TRUE(Has(boxes[0], "The motion sensor is in use for screen rotation: guard mode cannot feel "
                                      "every movement until you lock the screen rotation."))
                << boxes[0];
        } else {
            EXPECT_TRUE(boxes.empty());
        }
        EXPECT_TRUE(form->Session().IsOn());
        EXPECT_TRUE(dev.LogLines("sensor").empty()) << "told before arming";
        g_busy = false;
        form->OnTerminating();
        delete form;
        dev.Drain();
        kv::Runtime::Get().device.accel = &dev.accel;
    }
}

}  // namespace
