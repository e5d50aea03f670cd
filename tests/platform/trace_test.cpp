// Accelerometer trace files, as both devices read them, and the `trace`
// script line of the headless device.
#include "device/Trace.h"
#include "device/headless/HeadlessDevice.h"
#include "support/Headless.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using kv::ParseTrace;
using kv::TraceSample;

TEST(TraceFile, ReadsSamplesPastHeaderCommentsBlankLinesAndCarriageReturns) {
    // Covers line ends with and without a carriage return, spaces around values and a last line
    // without a newline. Two samples share the time 50: times may repeat but not go back.
    const std::string text =
        "# recorded on the desk\n"
        "t_ms,x,y,z\r\n"
        "\n"
        "0,0,0,1\r\n"
        "  50 , 0.25 , -0.5 , 0.98\n"
        "50,1e-1,0,1\n"
        "120,-2,3.5,-1";
    std::vector<TraceSample> s;
    std::string error;
    ASSERT_TRUE(ParseTrace(text, s, error)) << error;
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(s[1].tMs, 50);
    EXPECT_EQ(s[1].value.x, 0.25f);
    EXPECT_EQ(s[1].value.y, -0.5f);
    EXPECT_EQ(s[1].value.z, 0.98f);
    // Exact comparison works because the parsed value must be the float nearest to the decimal
    // text, the same one the compiler picks for 0.1f.
    EXPECT_EQ(s[2].value.x, 0.1f);
    EXPECT_EQ(s[3].tMs, 120);
    EXPECT_EQ(s[3].value.y, 3.5f);
}

TEST(TraceFile, RefusesBadLinesNamingThem) {
    struct Case {
        const char* text;
        const char* says;
    };
    const Case cases[] = {
        {"", "no samples"},
        {"# only a comment\n", "no samples"},
        {"0,0,0\n", "line 1"},
        {"0,0,0,1,5\n", "line 1"},
        {"0,0,0,1\n50,x,0,1\n", "line 2"},
        {"0,0,0,1\n50,,0,1\n", "line 2"},
        {"100,0,0,1\n50,0,0,1\n", "line 2: times"},
        {"-5,0,0,1\n", "line 1: times"},
        {"0,0,0,1\n\n0,nan,0,1\n", "line 3"},
        {"0,0,100,1\n", "line 1: readings"},
        {"t_ms,x,y,z\n0,0,0,1\nt_ms,x,y,z\n", "line 3"},  // a header only at the top
    };
    for (const Case& c : cases) {
        std::vector<TraceSample> s;
        std::string error;
        EXPECT_FALSE(ParseTrace(c.text, s, error)) << c.text;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.text << " -> " << error;
    }
}

TEST(HeadlessAccelerometer, PlaysATraceAgainstTheClockThenReadsTheTiltAgain) {
    kv::headless::VirtualClock clock(0);
    kv::headless::TiltAccelerometer accel;
    accel.Set(0.1f, 0.2f, 0.9f);
    std::vector<TraceSample> trace;
    std::string error;
    ASSERT_TRUE(ParseTrace("0,0,0,1\n50,0.4,0,1\n200,0.4,-0.6,1\n", trace, error)) << error;
    // The clock is moved off zero before playing, so that sample times have to count from the
    // moment Play is called and not from the clock's origin.
    clock.Set(700);
    accel.Play(trace, clock);
    struct Case {
        std::int64_t at;  // after the trace line
        float x, y, z;
    };
    // Each reading holds until the next one's time. The last starts at 200, the one before it
    // lasted 200 - 50 = 150, so the trace ends at 350 and the tilt set earlier returns.
    const Case cases[] = {
        {0, 0, 0, 1},          {49, 0, 0, 1},          {50, 0.4f, 0, 1},       {199, 0.4f, 0, 1},
        // The last reading lasts as long as the one before it did.
        {200, 0.4f, -0.6f, 1}, {349, 0.4f, -0.6f, 1},  {350, 0.1f, 0.2f, 0.9f}, {5000, 0.1f, 0.2f, 0.9f},
    };
    for (const Case& c : cases) {
        clock.Set(700 + c.at);
        float x = 0, y = 0, z = 0;
        accel.Read(x, y, z);
        EXPECT_EQ(x, c.x) << c.at;
        EXPECT_EQ(y, c.y) << c.at;
        EXPECT_EQ(z, c.z) << c.at;
    }
    EXPECT_EQ(accel.TraceMs(), 350);

    // A tilt is the reading from then on, also in the middle of a trace.
    accel.Play(trace, clock);
    // At 60 into the replay the trace would give 0.4, 0, 1. The tilt set next must win over it.
    clock.Set(clock.NowMs() + 60);
    accel.Set(0.0f, -1.0f, 0.0f);
    float x = 0, y = 0, z = 0;
    accel.Read(x, y, z);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, -1.0f);
}

TEST(TraceLine, AnUnreadableFileOrABadLineEndsTheRunNamingFileAndLine) {
    kvtest::Device dev;
    const std::filesystem::path bad = dev.Data() / "bad.csv";
    std::ofstream(bad) << "t_ms,x,y,z\n0,0,0,1\n50,0.1,oops,1\n";
    struct Case {
        std::string file;
        std::string says;
    };
    // What is not a file of rows is refused before anything is read: a FIFO
    // would wait for a writer, /dev/zero would never end.
    const std::filesystem::path fifo = dev.Data() / "fifo.csv";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::filesystem::path huge = dev.Data() / "huge.csv";
    { std::ofstream(huge) << "t_ms,x,y,z\n0,0,0,1\n"; }
    std::filesystem::resize_file(huge, kv::kMaxTraceBytes + 1);  // sparse: no disk used
    const std::string tooBig = huge.string() + ": larger than 16 MiB, too long for a trace";
    const Case cases[] = {
        {(dev.Data() / "missing.csv").string(), "cannot read " + (dev.Data() / "missing.csv").string()},
        {bad.string(), bad.string() + ": line 3: want t_ms,x,y,z"},
        {fifo.string(), fifo.string() + ": not a regular file"},
        {"/dev/zero", "/dev/zero: not a regular file"},
        {dev.Data().string(), dev.Data().string() + ": not a regular file"},
        {huge.string(), tooBig},
    };
    // A reader that waits on the FIFO is let go (it then reads nothing), so
    // a wait shows as a wrong message rather than a hung test.
    std::atomic<bool> done{false};
    std::thread writer([&] {
        while (!done) {
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    });
    for (const Case& c : cases) {
        kvtest::RunResult r = dev.Run("wait 100\ntrace " + c.file + "\nshot after.png\n");
        EXPECT_EQ(r.exitCode, 2) << c.file;
        EXPECT_NE(r.stderrText.find("script.txt:2: "), std::string::npos) << r.stderrText;
        EXPECT_NE(r.stderrText.find(c.says), std::string::npos) << r.stderrText;
        EXPECT_EQ(std::count(r.stderrText.begin(), r.stderrText.end(), '\n'), 1) << r.stderrText;
        EXPECT_FALSE(std::filesystem::exists(dev.Shots() / "after.png")) << c.file;
    }
    done = true;
    writer.join();
}

}  // namespace
