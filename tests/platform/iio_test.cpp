// The IIO accelerometer against fake sysfs trees in a temporary folder.
#include "device/phone/IioAccelerometer.h"
#include "support/TestDevice.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace fs = std::filesystem;
using kv::phone::IioAccelerometer;

namespace {

// A sysfs root with IIO devices under bus/iio/devices.
class Sysfs {
public:
    // root_ is built from dev_, so dev_ has to stay declared above it: members are initialized in
    // declaration order, whatever the initializer list says.
    Sysfs() : root_(dev_.DataDir() / "sys") { fs::create_directories(root_ / "bus/iio/devices"); }
    // Each map entry becomes one attribute file, so a key left out is a file that does not exist.
    // The returned path is what DevicePath() is compared with.
    fs::path Device(const std::string& name, const std::map<std::string, std::string>& files) {
        const fs::path d = root_ / "bus/iio/devices" / name;
        fs::create_directories(d);
        for (const auto& [file, text] : files) Write(d / file, text);
        return d;
    }
    // Adds the newline a sysfs attribute ends with, so the values are parsed with it in place. The
    // temporary stream closes at the end of the statement, which puts the text in the file before
    // the accelerometer looks.
    static void Write(const fs::path& p, const std::string& text) { std::ofstream(p) << text << "\n"; }
    std::string Root() const { return root_.string(); }
    const kv::IClock& Clock() const { return *kv::Runtime::Get().device.clock; }
    kvtest::TestDevice dev_;

private:
    fs::path root_;
};

// 1 g on a +-2 g, 16-bit part.
constexpr double kScale = 9.80665 / 16384;

// Twelve significant digits matter for so small a scale. std::to_string would write 0.000599 for
// 0.00059855, and 16384 counts would then read 1.00075 g, outside the 1e-4 the tests allow.
std::string Num(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.12g", v);
    return buf;
}

// Flat on a table: 16384 counts times kScale is 9.80665 m/s2 on z, which is 1 g.
const std::map<std::string, std::string> kFlat = {{"name", "accel-fake"},
                                                   {"in_accel_x_raw", "0"},
                                                   {"in_accel_y_raw", "0"},
                                                   {"in_accel_z_raw", "16384"},
                                                   {"in_accel_scale", Num(kScale)}};

// Takes base by value, so kFlat itself stays as it is. An entry in more replaces the one of the
// same name or adds a file.
std::map<std::string, std::string> With(std::map<std::string, std::string> base,
                                        const std::map<std::string, std::string>& more) {
    for (const auto& [k, v] : more) base[k] = v;
    return base;
}

// The expected values follow (raw + offset) * scale / 9.80665, then the matrix. Shared offset: x
// is 16384 - 16384 = 0, y is 0 - 16384 = -1 g, z is 0. Per-axis scale: 8192 counts at 2 * kScale
// is 1 g. Matrix: its second row, -1 0 0, turns 1 g on sensor x into -1 on device y. An unreadable
// scale counts as 1, so a raw 9.80665 gives 1 g. The all-zero mount_matrix would show as 0, 0, 0
// if it were picked.
TEST(IioAccelerometer, ReadingsInG) {
    struct Case {
        const char* what;
        std::map<std::string, std::string> files;
        float x, y, z;
    } cases[] = {
        {"flat on a table", kFlat, 0, 0, 1},
        {"shared offset", With(kFlat, {{"in_accel_offset", "-16384"}, {"in_accel_x_raw", "16384"}}), 0, -1, 0},
        {"per-axis scale wins over the shared one",
         With(kFlat, {{"in_accel_x_raw", "8192"}, {"in_accel_x_scale", Num(2 * kScale)}}), 1, 0, 1},
        {"per-axis offset wins over the shared one",
         With(kFlat, {{"in_accel_offset", "100"}, {"in_accel_z_offset", "-16384"}}), 100 * kScale / 9.80665f,
         100 * kScale / 9.80665f, 0},
        {"in_accel_mount_matrix: sensor x is device -y",
         With(kFlat, {{"in_accel_x_raw", "16384"}, {"in_accel_z_raw", "0"},
                      {"in_accel_mount_matrix", "0, 1, 0; -1, 0, 0; 0, 0, 1"}}),
         0, -1, 0},
        {"mount_matrix when the in_accel_ one is absent",
         With(kFlat, {{"mount_matrix", "-1, 0, 0; 0, -1, 0; 0, 0, -1"}}), 0, 0, -1},
        {"in_accel_mount_matrix wins over mount_matrix",
         With(kFlat, {{"in_accel_mount_matrix", "1, 0, 0; 0, 1, 0; 0, 0, -1"},
                      {"mount_matrix", "0, 0, 0; 0, 0, 0; 0, 0, 0"}}),
         0, 0, -1},
        {"a garbage matrix leaves the axes alone", With(kFlat, {{"in_accel_mount_matrix", "upside down"}}), 0, 0, 1},
        {"a matrix with a row short leaves the axes alone",
         With(kFlat, {{"in_accel_mount_matrix", "0, 1, 0; -1, 0, 0"}}), 0, 0, 1},
        {"no scale at all: raw counts", With(kFlat, {{"in_accel_scale", "x"}, {"in_accel_z_raw", "9.80665"}}), 0, 0,
         1},
    };
    for (const Case& c : cases) {
        Sysfs sys;
        const fs::path dir = sys.Device("iio:device0", c.files);
        IioAccelerometer accel(sys.Clock(), sys.Root());
        std::string error;
        ASSERT_TRUE(accel.Open(error)) << c.what << ": " << error;
        EXPECT_EQ(accel.DevicePath(), dir.string()) << c.what;
        EXPECT_TRUE(accel.Available()) << c.what;
        // 9 is a value no case expects, so a Read that leaves an output untouched fails the
        // checks.
        float x = 9, y = 9, z = 9;
        accel.Read(x, y, z);
        EXPECT_NEAR(x, c.x, 1e-4) << c.what;
        EXPECT_NEAR(y, c.y, 1e-4) << c.what;
        EXPECT_NEAR(z, c.z, 1e-4) << c.what;
    }
}

TEST(IioAccelerometer, FirstDeviceWithAllThreeAxesInNumberOrder) {
    Sysfs sys;
    // Device 0 has no acceleration files and device 1 lacks z, so both must be passed over. Device
    // 10 is complete but comes before device 2 when names are sorted as text, so the choice of 2
    // shows that the numbers are compared.
    sys.Device("iio:device0", {{"name", "light"}, {"in_illuminance_raw", "12"}});
    sys.Device("iio:device1", {{"name", "half"}, {"in_accel_x_raw", "1"}, {"in_accel_y_raw", "1"}});
    const fs::path want = sys.Device("iio:device2", With(kFlat, {{"name", "mpu6050"}}));
    sys.Device("iio:device10", With(kFlat, {{"name", "later"}}));
    IioAccelerometer accel(sys.Clock(), sys.Root());
    std::string error;
    ASSERT_TRUE(accel.Open(error)) << error;
    EXPECT_EQ(accel.DevicePath(), want.string());
    EXPECT_EQ(accel.DeviceName(), "mpu6050");

    accel.Announce();
    auto lines = sys.dev_.LogLines("accel");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("\"path\":\"" + want.string() + "\",\"name\":\"mpu6050\""), std::string::npos)
        << lines[0];
}

TEST(IioAccelerometer, EachSampleReadsTheFilesAgain) {
    Sysfs sys;
    const fs::path dir = sys.Device("iio:device0", kFlat);
    IioAccelerometer accel(sys.Clock(), sys.Root());
    std::string error;
    ASSERT_TRUE(accel.Open(error));
    float x, y, z;
    accel.Read(x, y, z);
    EXPECT_NEAR(x, 0, 1e-4);
    // The phone is lifted: the kernel's value changes in place (same inode).
    { std::ofstream(dir / "in_accel_x_raw", std::ios::in | std::ios::out) << "-8192 \n"; }
    // The write above opens with in and out, which does not truncate, and its text is longer than
    // the old "0", so no old characters remain. The space before the newline must not upset the
    // parsing. -8192 / 16384 is -0.5 g.
    accel.Read(x, y, z);
    EXPECT_NEAR(x, -0.5, 1e-4);
}

TEST(IioAccelerometer, NoDeviceIsToldOnceOnStderrAndInTheLog) {
    Sysfs sys;
    IioAccelerometer accel(sys.Clock(), sys.Root());
    std::string error;
    EXPECT_FALSE(accel.Open(error));
    EXPECT_NE(error.find("bus/iio/devices"), std::string::npos) << error;
    // Capturing starts after Open, so the one message has to come from the first Available() call,
    // and the second must add nothing. The log count covers Open as well: one line for all three
    // calls.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(accel.Available());
    EXPECT_FALSE(accel.Available());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "kelvora: no accelerometer: " + error + "\n");
    EXPECT_EQ(sys.dev_.LogLines("accel_error").size(), 1u);
}

// Stands in for the kernel refusing reads: EBUSY while a buffer is enabled,
// EACCES for a file we may not read (root reads everything, so a mode would
// not show it here).
int g_failWith = 0;
// Handed to the accelerometer in place of pread, and keeps its contract: -1 with errno set on
// failure, otherwise the real bytes.
ssize_t FailingRead(int fd, void* buf, size_t count, off_t offset) {
    if (g_failWith) {
        errno = g_failWith;
        return -1;
    }
    return ::pread(fd, buf, count, offset);
}

TEST(IioAccelerometer, AFailingReadKeepsTheLastGoodReadingAndIsLoggedAtMostOnceASecond) {
    for (int e : {EBUSY, EACCES, ENODEV}) {
        Sysfs sys;
        sys.Device("iio:device0", With(kFlat, {{"in_accel_y_raw", "4096"}}));
        IioAccelerometer accel(sys.Clock(), sys.Root(), FailingRead);
        std::string error;
        ASSERT_TRUE(accel.Open(error));
        g_failWith = 0;
        // No Read succeeds before the failures start, so the 0.25 (4096 / 16384) and 1 expected
        // below must come from a reading taken during Open or this call.
        ASSERT_TRUE(accel.Available());
        g_failWith = e;
        // A sensor another program holds is there; one we may not read is not.
        EXPECT_EQ(accel.Available(), e == EBUSY) << e;
        float x = 9, y = 9, z = 9;
        for (int i = 0; i < 30; ++i) {  // 1.5 s of samples at 50 ms
            accel.Read(x, y, z);
            sys.dev_.Advance(50);
        }
        // The next turn calls Open before it clears the variable itself, so it must not be left
        // set here.
        g_failWith = 0;
        EXPECT_NEAR(y, 0.25, 1e-4) << e;
        EXPECT_NEAR(z, 1, 1e-4) << e;
        auto errors = sys.dev_.LogLines("accel_error");
        // The trial read's (none for a held sensor), then one at 0 ms and
        // one a second later.
        const std::size_t trial = e == EBUSY ? 0 : 1;
        // Reads fall at 0, 50, ... 1450 ms, so a limit of one line a second lets through those at
        // 0 and 1000. The trial read's line is also at 0 ms and does not use up the first slot:
        // two lines for EBUSY, three for the others.
        ASSERT_EQ(errors.size(), trial + 2) << e;
        EXPECT_NE(errors[trial].find("\"t\":0,"), std::string::npos) << errors[trial];
        EXPECT_NE(errors[trial + 1].find("\"t\":1000,"), std::string::npos) << errors[trial + 1];
        EXPECT_NE(errors[trial].find("\"errno\":" + std::to_string(e)), std::string::npos) << errors[trial];
    }
}

// Rows are split by semicolons and numbers by commas, with spaces optional, and m is indexed row
// first. Exactly three rows of three are accepted: the bad texts are empty, one number short, one
// row too many, not numeric, and four numbers in a row.
TEST(IioAccelerometer, MountMatrixText) {
    double m[3][3];
    EXPECT_TRUE(kv::phone::ParseMountMatrix("0, 1, 0; -1, 0, 0; 0, 0, 1", m));
    EXPECT_EQ(m[1][0], -1);
    EXPECT_TRUE(kv::phone::ParseMountMatrix("0.7071,0.7071,0;-0.7071,0.7071,0;0,0,1", m));
    EXPECT_DOUBLE_EQ(m[0][1], 0.7071);
    for (const char* bad : {"", "1, 0, 0; 0, 1, 0; 0, 0", "1, 0, 0; 0, 1, 0; 0, 0, 1; 1", "a, b, c; d, e, f; g, h, i",
                            "1, 0, 0, 0; 0, 1, 0; 0, 0, 1"})
        EXPECT_FALSE(kv::phone::ParseMountMatrix(bad, m)) << bad;
}

}  // namespace
