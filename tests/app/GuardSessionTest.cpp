// The guard session on its own, without its screen: the owner it tells is a
// small recorder of calls, time is the test device's clock, the trigger is
// the device's accelerometer, and what comes out is the event log, the SMS
// handed to the device and the WAV file in the recording folder.
#include "GuardSession.h"
#include "SessionSetup.h"
#include "support/PrivateBus.h"
#include "support/StoreFixture.h"
#include "support/TestDevice.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct OwnerCalls : GuardSession::Owner {
    void OnCountdownTick() override { calls.push_back("tick"); }
    void OnWatchStarting() override { calls.push_back("watch starting"); }
    void OnWatching() override { calls.push_back("watching"); }
    bool Saw(const std::string& call) const { return std::find(calls.begin(), calls.end(), call) != calls.end(); }
    std::vector<std::string> calls;
};

using sessiontest::Has;
using sessiontest::Ops;
using sessiontest::Time;

// How long the WAV file at `path` plays; -1 when it cannot be read.
double WavSeconds(const fs::path& path) {
    SF_INFO info{};
    SNDFILE* wav = sf_open(path.c_str(), SFM_READ, &info);
    if (wav == nullptr) return -1;
    sf_close(wav);
    return info.samplerate > 0 ? double(info.frames) / info.samplerate : -1;
}

// Another process holding the store's write lock (BEGIN EXCLUSIVE) until it
// is stopped: no connection of ours can read the store meanwhile. Its PID
// once it holds the lock, or -1.
pid_t HoldStoreLock(const fs::path& db) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return -1;
    const pid_t pid = kvtest::Spawn(
        {"/usr/bin/python3", "-c",
         "import sqlite3, sys, time\n"
         "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
         "c.execute('BEGIN EXCLUSIVE')\n"
         "print('locked', flush=True)\n"
         "time.sleep(600)\n",
         db.string()},
        out[1]);
    ::close(out[1]);
    char said[7] = {};
    const bool locked = pid > 0 && ::read(out[0], said, 6) == 6 && std::string(said) == "locked";
    ::close(out[0]);
    if (locked) return pid;
    if (pid > 0) kvtest::Stop(pid);
    return -1;
}

// A store with one contact, the session armed on it and the countdown running.
class ArmedSession : public testing::Test {
protected:
    void SetUp() override {
        sessiontest::BeginOnOneContact(dev, store, session, kvtest::SettingsRow{.emerMsg = "At the back door"});
        if (HasFatalFailure()) return;
        session.GuardOn();
    }
    void TearDown() override {
        session.End();
        dev.Drain();
    }

    // Past the countdown, then moved: the alarm starts on the next sample.
    void Trigger() {
        dev.Advance(5100);
        dev.accel.Set(0.9f, -0.9f, 0.0f);
        dev.Advance(100);
    }

    std::vector<fs::path> Recordings() const {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(dev.HomeDir() / "Record")) out.push_back(e.path());
        return out;
    }

    kvtest::TestDevice dev;
    SettingsStore store;
    OwnerCalls owner;
    GuardSession session{store, owner};
};

TEST_F(ArmedSession, CountsDownFiveSecondsThenWatchesTheAccelerometer) {
    EXPECT_TRUE(session.IsOn());
    dev.Advance(4900);
    EXPECT_EQ(session.Countdown(), 1);
    EXPECT_FALSE(owner.Saw("watch starting"));
    EXPECT_TRUE(Ops(dev, "sensor", "add").empty());

    dev.Advance(200);
    // The owner stops what it plays first, and hears of the watch once it is on.
    auto starting = std::find(owner.calls.begin(), owner.calls.end(), "watch starting");
    ASSERT_NE(starting, owner.calls.end());
    ASSERT_NE(starting + 1, owner.calls.end());
    EXPECT_EQ(*(starting + 1), "watching");
    auto adds = Ops(dev, "sensor", "add");
    ASSERT_EQ(adds.size(), 1u);
    EXPECT_TRUE(Has(adds[0], "\"interval\":50")) << adds[0];
    EXPECT_TRUE(Ops(dev, "player", "play").empty()) << "lying still";
}

TEST_F(ArmedSession, APassingSampleSoundsTheAlarmSendsTheSmsAndHoldsTheAlarmThirtySeconds) {
    Trigger();
    auto plays = Ops(dev, "player", "play");
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_TRUE(Has(plays[0], "\"volume\":90,\"looping\":true")) << plays[0];

    // The poll after the trigger sends the message to every contact.
    dev.Advance(600);
    dev.Drain();
    ASSERT_EQ(dev.smsSent.size(), 1u);
    EXPECT_EQ(dev.smsSent[0], std::vector<std::string>{"+15550100"});
    auto sms = dev.LogLines("sms");
    ASSERT_EQ(sms.size(), 1u);
    EXPECT_TRUE(Has(sms[0], "At the back door")) << sms[0];

    // Further movement starts no second alarm; the alarm's thirty seconds
    // start when the confirmation has closed.
    dev.accel.Set(-0.9f, 0.9f, 0.0f);
    dev.Advance(40000);
    EXPECT_EQ(Ops(dev, "player", "play").size(), 1u);
    auto confirmed = dev.LogLines("msgbox_result");
    auto stops = Ops(dev, "player", "stop");
    ASSERT_EQ(confirmed.size(), 1u);
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(Time(stops[0]) - Time(confirmed[0]), 30000) << stops[0];
}

TEST_F(ArmedSession, HalfASecondAfterTheAlarmThirtySecondsAreRecordedToAWaveFile) {
    Trigger();
    dev.Advance(70000);
    auto alarmStops = Ops(dev, "player", "stop");
    auto records = Ops(dev, "recorder", "record");
    auto recordStops = Ops(dev, "recorder", "stop");
    ASSERT_EQ(alarmStops.size(), 1u);
    ASSERT_EQ(records.size(), 1u);
    ASSERT_EQ(recordStops.size(), 1u);
    EXPECT_FALSE(Has(records[0], "\"ok\":false")) << records[0];
    EXPECT_EQ(Time(records[0]) - Time(alarmStops[0]), 500);
    EXPECT_EQ(Time(recordStops[0]) - Time(records[0]), 30000);

    auto files = Recordings();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].extension(), ".wav");
    EXPECT_NEAR(WavSeconds(files[0]), 30.0, 1.0);
}

TEST_F(ArmedSession, GuardOffDuringTheCountdownNeverWatches) {
    dev.Advance(2100);
    session.GuardOff();
    EXPECT_FALSE(session.IsOn());
    EXPECT_EQ(session.Countdown(), GuardSession::COUNTDOWN_START);
    dev.accel.Set(0.9f, -0.9f, 0.0f);
    dev.Advance(10000);
    EXPECT_FALSE(owner.Saw("watch starting"));
    EXPECT_TRUE(Ops(dev, "sensor", "add").empty());
    EXPECT_TRUE(Ops(dev, "player", "play").empty());
    EXPECT_TRUE(dev.smsSent.empty());
}

TEST_F(ArmedSession, EndingWhileRecordingKeepsWhatWasRecorded) {
    Trigger();
    dev.Advance(32000);
    auto records = Ops(dev, "recorder", "record");
    ASSERT_EQ(records.size(), 1u);
    dev.Advance(Time(records[0]) + 5000 - dev.Now());
    session.End();
    dev.Drain();
    EXPECT_EQ(Ops(dev, "recorder", "stop").size(), 1u);
    EXPECT_EQ(Ops(dev, "sensor", "remove").size(), 1u);
    auto files = Recordings();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_NEAR(WavSeconds(files[0]), 5.0, 0.5);
    // Nothing the session made is left counting.
    dev.Advance(60000);
    EXPECT_EQ(Ops(dev, "recorder", "stop").size(), 1u);
    EXPECT_EQ(Ops(dev, "recorder", "record").size(), 1u);
}

// What arming read is what the trigger sends when the store cannot be read
// then: the contacts still get the text.
TEST_F(ArmedSession, AStoreBusyAtTheTriggerStillSendsWhatArmingRead) {
    const pid_t locker = HoldStoreLock(dev.HomeDir() / "kelvora.db");
    ASSERT_GT(locker, 0);
    Trigger();
    dev.Advance(600);
    dev.Drain();
    kvtest::Stop(locker);

    auto sms = dev.LogLines("sms");
    ASSERT_EQ(sms.size(), 1u);
    EXPECT_TRUE(Has(sms[0], "\"to\":[\"+15550100\"],\"text\":\"At the back door\"")) << sms[0];
    ASSERT_EQ(dev.smsSent.size(), 1u);
    EXPECT_EQ(dev.smsSent[0], std::vector<std::string>{"+15550100"});
    EXPECT_EQ(Ops(dev, "player", "play").size(), 1u);
}

}  // namespace
