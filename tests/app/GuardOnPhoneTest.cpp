// Guard mode with the phone's backends: the IIO accelerometer and the logind
// sleep lock (python3-dbusmock's logind on a private bus).
#include "GuardScenario.h"
#include "GuardStartForm.h"
#include "device/phone/LogindPowerHold.h"
#include "device/phone/IioAccelerometer.h"
#include "support/BusMock.h"
#include "support/ScopedEnv.h"
#include "support/TestDevice.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace guardtest;
using Osp::Base::E_SUCCESS;

namespace {

// Each temporary stream closes at the end of its statement, so the value is on disk before the
// next line runs. The three axes are separate files, so the clock should not be advanced between
// them, or a sample could mix old and new values.
void WriteRaw(const fs::path& dir, int x, int y, int z) {
    std::ofstream(dir / "in_accel_x_raw") << x << "\n";
    std::ofstream(dir / "in_accel_y_raw") << y << "\n";
    std::ofstream(dir / "in_accel_z_raw") << z << "\n";
}

// Matches the raw log text, so it relies on the key and value being written without a space
// between them. Other player operations are left out.
std::vector<std::string> Plays(const kvtest::TestDevice& dev) {
    std::vector<std::string> plays;
    for (const auto& l : dev.LogLines("player"))
        if (l.find("\"op\":\"play\"") != std::string::npos) plays.push_back(l);
    return plays;
}

// The guard screen watching a phone lying flat: its session's sensor listener fed
// by the IIO accelerometer of a fake sysfs tree that the test rewrites. (The
// arming itself asks the application's root form for the black screen, so
// the screen is registered here as its arming would.)
class PhoneOnTheTable : public testing::Test {
protected:
    // The order matters: the fake sensor files must exist before Open, and the accelerometer must
    // be in the runtime before the listener is added.
    void SetUp() override {
        fs::create_directories(dev.ResourcePath("Res/mp3"));
        fs::copy_file(fs::path(KV_SOURCE_DIR) / "Res/mp3/alert_sound.mp3",
                      dev.ResourcePath("Res/mp3/alert_sound.mp3"));
        fs::create_directories(iioDir);
        std::ofstream(iioDir / "name") << "mpu6050\n";
        std::ofstream(iioDir / "in_accel_scale") << "0.000598550\n";
        std::ofstream(iioDir / "in_accel_mount_matrix") << "0, 1, 0; -1, 0, 0; 0, 0, 1\n";
        // Flat on the table: 16384 times the scale 0.00059855 is about 9.81 m/s², that is 1 g on z
        // and nothing on the other axes.
        WriteRaw(iioDir, 0, 0, 16384);
        std::string error;
        ASSERT_TRUE(iio.Open(error)) << error;
        // The runtime gets a plain pointer to the fixture's own member, which stays owned here.
        kv::Runtime::Get().device.accel = &iio;
        form = new GuardStartForm();
        ASSERT_TRUE(form->Initialize());
        form->OnInitializing();
        ASSERT_EQ(sensors.Construct(), E_SUCCESS);
        // Registered by hand with a 50 ms interval, with the form's session as the listener that
        // judges the samples.
        ASSERT_EQ(sensors.AddSensorListener(form->Session(), Osp::Uix::SENSOR_TYPE_ACCELERATION, 50, false), E_SUCCESS);
        dev.Advance(2000);
        // The baseline for the tests: two seconds lying flat, about 40 samples, play nothing, so a
        // play found later comes from what the test itself did.
        ASSERT_TRUE(Plays(dev).empty());
    }
    // The listener is removed while the form still exists, because it is reached through the form;
    // deleting first would leave the sensor manager with a dangling pointer.
    void TearDown() override {
        sensors.RemoveSensorListener(form->Session());
        form->OnTerminating();
        delete form;
        dev.Drain();
    }
    // Members are initialised in the order declared, so the device must stay first: iioDir and iio
    // take their paths from it, and iio also dereferences the runtime's clock while being built.
    kvtest::TestDevice dev;
    fs::path iioDir = dev.DataDir() / "sys/bus/iio/devices/iio:device0";
    kv::phone::IioAccelerometer iio{*kv::Runtime::Get().device.clock, (dev.DataDir() / "sys").string()};
    GuardStartForm* form = nullptr;
    Osp::Uix::SensorManager sensors;
};

TEST_F(PhoneOnTheTable, LiftingItRaisesTheAlarm) {
    // Lifted and tilted: about 0.6 g on both device axes.
    WriteRaw(iioDir, 10000, -10000, 12000);
    // Two sampling intervals, enough for the new values to be read. 10000 times the scale is about
    // 5.99 m/s², or 0.61 g; the mount matrix swaps x and y and flips one sign, which leaves both
    // sizes equal.
    dev.Advance(100);
    auto plays = Plays(dev);
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_NE(plays[0].find("\"volume\":90,\"looping\":true"), std::string::npos) << plays[0];
}

// The inner block ends the power hold before the bus it talks to goes away. Inside it, Unplug is
// declared after the hold and so runs before the hold is destroyed, clearing the runtime's pointer
// even when an assertion returns early.
TEST_F(PhoneOnTheTable, ASuspendWhileWatchingRaisesTheAlarmOnWaking) {
    kvtest::BusMock bus;
    std::string error;
    ASSERT_TRUE(bus.Start({"--template", "logind"}, "org.freedesktop.login1", error)) << error;
    {
        kv::phone::LogindPowerHold power;
        // Armed again with the lock in place.
        sensors.RemoveSensorListener(form->Session());
        kv::Runtime::Get().device.power = &power;
        struct Unplug {
            ~Unplug() { kv::Runtime::Get().device.power = nullptr; }
        } unplug;
        // Adding the listener again is what takes the lock, since SetUp registered it before there
        // was a power hold. The single sleep_lock line below confirms it.
        ASSERT_EQ(sensors.AddSensorListener(form->Session(), Osp::Uix::SENSOR_TYPE_ACCELERATION, 50, false), E_SUCCESS);
        dev.Advance(100);
        ASSERT_EQ(dev.LogLines("sleep_lock").size(), 1u);
        // True announces that the system is going to sleep and false that it has woken, so the
        // pair plays one whole suspend.
        for (const char* sleeping : {"true", "false"})
            ASSERT_EQ(bus.Call("org.freedesktop.login1", "/org/freedesktop/login1",
                               "org.freedesktop.DBus.Mock.EmitSignal",
                               std::string("('org.freedesktop.login1.Manager', 'PrepareForSleep', 'b', [<") +
                                   sleeping + ">])"),
                      "()");
        // Signals cross the bus in real time while the guard runs on the device's clock, so both
        // are moved: 5 ms of real sleep, then 10 ms of device time. After 500 rounds, about 2.5
        // real seconds, the loop gives up and the assertions below report it.
        for (int i = 0; i < 500 && dev.LogLines("guard_resumed").empty(); ++i) {
            g_usleep(5000);
            dev.Advance(10);
        }
        ASSERT_EQ(dev.LogLines("guard_suspended").size(), 1u);
        ASSERT_EQ(dev.LogLines("guard_resumed").size(), 1u);
        dev.Advance(100);
        // Still flat on the table, yet the guard was blind: the alarm sounds.
        EXPECT_EQ(Plays(dev).size(), 1u);
        // Removed while the power hold is still plugged in, so the lock is released through the
        // object that took it. TearDown removes the listener again and ignores the result.
        sensors.RemoveSensorListener(form->Session());
        dev.Advance(0);
    }
}

std::vector<kvtest::LogEvent> Locks(const kvtest::RunResult& r) { return r.Events("sleep_lock"); }

TEST(GuardOnPhone, SleepLockFromArmingToThePinAndToTheEnd) {
    kvtest::BusMock bus;
    std::string error;
    ASSERT_TRUE(bus.Start({"--template", "logind"}, "org.freedesktop.login1", error)) << error;
    kvtest::Device dev;
    dev.options = {"--power", "logind"};
    Arrange(dev, Store{});
    // Two armed spells: the first ends with the PIN, the second is still running when the script
    // ends, so both ways of letting the lock go are covered.
    auto r = dev.Run(ToGuardScreen() + ArmGuard() + "wait 1000\n" + EnterPinOnBlackScreen() + ArmGuard() +
                     "wait 1000\n");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    auto locks = Locks(r);
    auto adds = Ops(r, "sensor", "add");
    auto removes = Ops(r, "sensor", "remove");
    // These counts are fatal because the table below takes the addresses of the first two entries
    // of each list.
    ASSERT_EQ(adds.size(), 2u);
    ASSERT_EQ(removes.size(), 2u);
    ASSERT_EQ(locks.size(), 4u) << r.stderrText;
    // Taken as the sensor is registered, let go as it is removed: at the PIN
    // and when the application ends.
    const std::vector<std::pair<const kvtest::LogEvent*, std::string>> expect = {
        {&adds[0], "true"}, {&removes[0], "false"}, {&adds[1], "true"}, {&removes[1], "false"}};
    // Comparing the times ties each lock change to its sensor change: the two must carry the same
    // time stamp, not merely come in the right order.
    for (std::size_t i = 0; i < expect.size(); ++i) {
        EXPECT_EQ(locks[i].t, expect[i].first->t) << locks[i].json;
        EXPECT_EQ(locks[i].Field("held"), expect[i].second) << locks[i].json;
    }
    // A search from position 0 that returns 0 is a prefix test, so further locks may follow these
    // two in the list.
    EXPECT_EQ(locks[0].Field("locks").rfind("[\"logind-block\",\"logind-delay\"", 0), 0u) << locks[0].json;
    // Asked of logind itself after the run: no inhibitor may outlive the application.
    EXPECT_EQ(bus.Inhibitors(), std::vector<std::string>{});
}

TEST(GuardOnPhone, NoIioAccelerometerEndsGuardModeWithAMessage) {
    kvtest::Device dev;
    // The directory exists but holds no device, so the search itself comes up empty.
    fs::create_directories(dev.Data() / "sys/bus/iio/devices");
    dev.options = {"--accel", "iio:" + (dev.Data() / "sys").string()};
    Arrange(dev, Store{});
    auto r = dev.Run(ToGuardScreen() + ArmGuard() + "wait 1000\n");
    // A missing sensor still ends in an ordinary exit with code 0; the error shows only in stderr
    // and the log.
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    const std::string want = "no IIO accelerometer (in_accel_x_raw) under " + (dev.Data() / "sys/bus/iio/devices").string();
    EXPECT_EQ(r.stderrText, "kelvora: no accelerometer: " + want + "\n");
    const kvtest::LogEvent* accel = r.First("accel");
    ASSERT_NE(accel, nullptr);
    // The failure is logged at time 0, at start-up, well before the script reaches the guard
    // screen and arms.
    EXPECT_EQ(accel->t, 0);
    EXPECT_EQ(accel->Str("error"), want);
    const kvtest::LogEvent* told = r.First("accel_error");
    const kvtest::LogEvent* exit = r.Last("exit");
    ASSERT_NE(told, nullptr);
    ASSERT_NE(exit, nullptr);
    // The user must be told no later than the exit; the same time stamp is accepted.
    EXPECT_LE(told->t, exit->t);
    // No listener was ever registered, so guard mode did not start watching without a sensor.
    EXPECT_TRUE(r.Events("sensor").empty());
}

}  // namespace

namespace {

// The phone's address book through the real launcher: Plasma Mobile's card
// folder answers when the data folder has no book, and the picker lists it.
TEST(PhoneDevice, ThePickerListsThePhonesCardFolder) {
    kvtest::Device dev;
    const fs::path xdg = dev.Data() / "xdg";
    fs::create_directories(xdg / "kpeoplevcard");
    std::ofstream(xdg / "kpeoplevcard" / "ann.vcf") << "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann Lund\r\n"
                                                       "TEL;TYPE=CELL:+15550101\r\nEND:VCARD\r\n";
    fs::create_directories(dev.Data() / "sys/bus/iio/devices");
    // Declared outside the block so that the result outlives the environment override, which
    // covers only the run.
    kvtest::RunResult r;
    {
        // Points the card folder lookup at the test's own tree, so the address book of the machine
        // running the tests is not read.
        const kvtest::ScopedEnv env("XDG_DATA_HOME", xdg.string());
        dev.options = {"--device", "phone", "--accel", "iio:" + (dev.Data() / "sys").string()};
        Arrange(dev, Store{});
        // The item tapped is the FN value of the card written above, not its file name.
        r = dev.Run("wait 100\nrequest 104\nwait 100\ntap-item Ann Lund\nwait 50\n");
    }
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    const kvtest::LogEvent* contacts = r.First("contacts");
    ASSERT_NE(contacts, nullptr);
    // The logged source is the folder, not the single card in it.
    EXPECT_EQ(contacts->Str("source"), (xdg / "kpeoplevcard").string());
}

}  // namespace
