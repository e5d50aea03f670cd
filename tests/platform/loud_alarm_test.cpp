// The loud alarm: which clip raises the system's output, and the system side
// (the sound server, feedbackd as python3-dbusmock on a private bus).
#include "MediaFixtures.h"
#include "device/phone/LoudAlarm.h"
#include "support/BusMock.h"
#include "support/ScopedEnv.h"
#include "support/TestDevice.h"

#include <osp/media.h>
#include <osp/uix.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace Osp::Base;
using namespace Osp::Media;
using namespace Osp::Uix;
using Strings = std::vector<std::string>;

namespace {

// Checks when a LoudAlarm passes a clip to the louder alarm stream and raises or restores the
// system's output. The fixture installs one LoudAlarm as both the audio output and the power hold,
// so playing clips and listening to the accelerometer meet in the same object. An accelerometer
// listener stands for guard mode, and call lists kept by the doubles below it show what came out
// and in which order. The later tests use SystemAlarmBoost itself with a mocked feedbackd on a
// private bus and read its results from the device log.
class Boost : public kv::phone::IAlarmBoost {
public:
    void Raise() override { calls.push_back("raise"); }
    void Restore() override { calls.push_back("restore"); }
    Strings calls;
};

// The device's sound output, telling which clips were played as the alarm.
class AlarmPlays : public kv::IAudioOut {
public:
    // Keeps a reference and owns nothing, so the wrapped output must outlive this object.
    explicit AlarmPlays(kv::IAudioOut& out) : out_(out) {}
    int Open(const std::string& path, std::int64_t& ms) override { return out_.Open(path, ms); }
    void Play(int h, int v, bool looping) override {
        calls.push_back("play");
        out_.Play(h, v, looping);
    }
    // Passed on as an ordinary looping Play, so the device below still sounds the clip and the
    // list alone tells the two kinds apart.
    void PlayAlarm(int h, int v) override {
        calls.push_back("alarm");
        out_.Play(h, v, true);
    }
    void SetVolume(int h, int v) override { out_.SetVolume(h, v); }
    void Stop(int h) override { out_.Stop(h); }
    void Close(int h) override { out_.Close(h); }
    Strings calls;

private:
    kv::IAudioOut& out_;
};

class Quiet : public IPlayerEventListener {
public:
    void OnPlayerOpened(result) override {}
    void OnPlayerEndOfClip() override {}
    void OnPlayerSeekCompleted(result) override {}
    void OnPlayerBuffering(int) override {}
    void OnPlayerErrorOccurred(PlayerErrorReason) override {}
    void OnPlayerInterrupted() override {}
    void OnPlayerReleased() override {}
};

class Still : public ISensorEventListener {
public:
    void OnDataReceived(SensorType, SensorData&, result) override {}
};

class LoudAlarmTest : public testing::Test {
protected:
    void SetUp() override {
        // One second of mono sound: 8000 frames at 8000 Hz. The fixture's tests never advance the
        // clock, so no clip ends by itself.
        kvtest::WriteWav(dev.ResourcePath("Res/a.wav"), 8000, 1, 8000);
        kv::Runtime::Get().device.audioOut = &loud;
        kv::Runtime::Get().device.power = &loud;
        ASSERT_EQ(sensors.Construct(), E_SUCCESS);
    }
    // Adding or removing the listener is all that turns guard mode on or off here. A failed ASSERT
    // leaves this helper, not the test that called it.
    void Arm(bool on) {
        if (on) ASSERT_EQ(sensors.AddSensorListener(watch, SENSOR_TYPE_ACCELERATION, 50, false), E_SUCCESS);
        else ASSERT_EQ(sensors.RemoveSensorListener(watch), E_SUCCESS);
    }
    // Gives the caller a playing clip to delete. It uses EXPECT because ASSERT needs a function
    // that returns void.
    Player* Start(bool looping) {
        auto* p = new Player();
        EXPECT_EQ(p->Construct(quiet), E_SUCCESS);
        EXPECT_EQ(p->OpenFile(L"/Res/a.wav"), E_SUCCESS);
        p->SetVolume(90);
        p->SetLooping(looping);
        EXPECT_EQ(p->Play(), E_SUCCESS);
        return p;
    }
    // The order of these members matters: plays holds a reference into dev, and loud holds
    // references to plays and boost, so each must be built before what uses it and go after it.
    kvtest::TestDevice dev;
    Boost boost;
    AlarmPlays plays{dev.audioOut};
    kv::phone::LoudAlarm loud{plays, nullptr, boost};
    Quiet quiet;
    Still watch;
    SensorManager sensors;
};

TEST_F(LoudAlarmTest, OnlyTheGuardsAlarmRaisesTheSystem) {
    // The Emergency button: a looping alarm with guard mode off.
    Player* emergency = Start(true);
    emergency->Stop();
    delete emergency;
    EXPECT_EQ(boost.calls, Strings{});

    Arm(true);
    // Guard mode is on, but a clip that does not loop must still go out as an ordinary play.
    Player* preview = Start(false);  // a clip that plays once
    delete preview;
    EXPECT_EQ(boost.calls, Strings{});

    Player* alarm = Start(true);
    EXPECT_EQ(boost.calls, Strings{"raise"});
    Player* second = Start(true);  // already loud: no second raise
    // The second clip goes while the first still sounds, so this must not restore the output.
    delete second;
    EXPECT_EQ(boost.calls, Strings{"raise"});
    // Only the guard's alarm has the alarm's stream.
    EXPECT_EQ(plays.calls, (Strings{"play", "play", "alarm", "play"}));
    alarm->Stop();
    // Stop already restores. The Close and delete that follow must not add a second "restore".
    EXPECT_EQ(boost.calls, (Strings{"raise", "restore"}));
    alarm->Close();
    delete alarm;
    EXPECT_EQ(boost.calls, (Strings{"raise", "restore"}));
    Arm(false);
}

TEST_F(LoudAlarmTest, PutBackWhenGuardModeEndsOrThePlayerGoes) {
    Arm(true);
    Player* alarm = Start(true);
    Arm(false);  // the right PIN while it sounds
    EXPECT_EQ(boost.calls, (Strings{"raise", "restore"}));
    // Guard mode's end has restored the output while the player was still playing, so its deletion
    // has nothing left to put back.
    delete alarm;
    EXPECT_EQ(boost.calls, (Strings{"raise", "restore"}));

    // A second round on the same LoudAlarm shows that it can raise again after a restore.
    Arm(true);
    alarm = Start(true);
    delete alarm;  // the guard screen goes
    EXPECT_EQ(boost.calls, (Strings{"raise", "restore", "raise", "restore"}));
    Arm(false);
}

// A power hold that is only told when the system woke.
class Waking : public kv::IPowerHold {
public:
    void HoldDisplay(bool) override {}
    void HoldAwake(bool) override {}
    std::uint64_t Resumes() const override { return resumes; }
    // The test raises this count by hand to act as a wake-up of the system.
    std::uint64_t resumes = 0;
};

class Tilts : public ISensorEventListener {
public:
    void OnDataReceived(SensorType, SensorData& data, result) override {
        float x = 0, y = 0;
        data.GetValue(ACCELERATION_DATA_KEY_X, x);
        data.GetValue(ACCELERATION_DATA_KEY_Y, y);
        got.push_back({x, y});
    }
    std::vector<std::vector<float>> got;
};

TEST(LoudAlarm, AWakeUpTheHoldUnderItSawReadsAsMovement) {
    kvtest::TestDevice dev;
    Boost boost;
    Waking hold;
    // With a hold beneath it, LoudAlarm must pass on that hold's resume count, or the sensor side
    // would never learn of the wake-up.
    kv::phone::LoudAlarm loud{dev.audioOut, &hold, boost};
    kv::Runtime::Get().device.power = &loud;
    Tilts tilts;
    SensorManager sensors;
    ASSERT_EQ(sensors.Construct(), E_SUCCESS);
    ASSERT_EQ(sensors.AddSensorListener(tilts, SENSOR_TYPE_ACCELERATION, 50, false), E_SUCCESS);
    dev.Advance(100);
    // At one reading per 50 ms, two readings come before this wake-up and two after it. Just the
    // first one after it, the third of four, is shifted.
    ++hold.resumes;
    dev.Advance(100);
    ASSERT_EQ(tilts.got.size(), 4u);
    const std::vector<float> flat = tilts.got[0];
    // Built from the first reading with float arithmetic, because the lists are compared exactly
    // and not within a tolerance.
    const std::vector<float> blind{flat[0] + 2.0f, flat[1] + 2.0f};
    EXPECT_EQ(tilts.got, (std::vector<std::vector<float>>{flat, flat, blind, flat}));
    ASSERT_EQ(sensors.RemoveSensorListener(tilts), E_SUCCESS);
}

TEST(SystemAlarmBoost, VibratesThroughFeedbackdAndSaysWhenNoSoundServerAnswers) {
    // Points the sound client at a socket that does not exist, so the volume half fails on any
    // machine while vibration can still succeed.
    kvtest::ScopedEnv pulse("PULSE_SERVER", "unix:/nonexistent/kelvora-test/native");
    kvtest::BusMock bus;
    std::string error;
    ASSERT_TRUE(bus.Start({"--session", "org.sigxcpu.Feedback", "/org/sigxcpu/Feedback", "org.sigxcpu.Feedback"},
                          "org.sigxcpu.Feedback", error))
        << error;
    const std::string mock = "org.freedesktop.DBus.Mock";
    // The mock's TriggerFeedback takes two strings, a dictionary and an int, and answers with the
    // id 7. EndFeedback must later be called with that same 7.
    ASSERT_EQ(bus.Call("org.sigxcpu.Feedback", "/org/sigxcpu/Feedback", mock + ".AddMethod",
                       "('org.sigxcpu.Feedback', 'TriggerFeedback', 'ssa{sv}i', 'u', 'ret = 7')"),
              "()");
    ASSERT_EQ(bus.Call("org.sigxcpu.Feedback", "/org/sigxcpu/Feedback", mock + ".AddMethod",
                       "('org.sigxcpu.Feedback', 'EndFeedback', 'u', '', '')"),
              "()");
    kvtest::TestDevice dev;
    {
        kv::phone::SystemAlarmBoost boost;
        boost.Raise();
        // The outcome is looked for after an advance of zero: no device time has to pass for it.
        dev.Advance(0);
        auto volume = dev.LogLines("alarm_volume");
        ASSERT_EQ(volume.size(), 1u);
        EXPECT_NE(volume[0].find("\"raised\":false,\"error\":\"sound server: "), std::string::npos) << volume[0];
        // The library itself was there to ask: only the server is missing.
        EXPECT_EQ(volume[0].find("cannot load"), std::string::npos) << volume[0];
        auto vibration = dev.LogLines("vibration");
        ASSERT_EQ(vibration.size(), 1u);
        EXPECT_NE(vibration[0].find("\"on\":true"), std::string::npos) << vibration[0];
        boost.Restore();
        dev.Advance(0);
        vibration = dev.LogLines("vibration");
        ASSERT_EQ(vibration.size(), 2u);
        EXPECT_NE(vibration[1].find("\"on\":false"), std::string::npos) << vibration[1];
        // Nothing was raised, so nothing is put back.
        EXPECT_EQ(dev.LogLines("alarm_volume").size(), 1u);
    }
    const std::string calls = bus.Call("org.sigxcpu.Feedback", "/org/sigxcpu/Feedback", mock + ".GetCalls");
    const auto trigger = calls.find("'TriggerFeedback', [<'org.kelvora.Kelvora'>, <'alarm-clock-elapsed'>");
    const auto end = calls.find("'EndFeedback', [<uint32 7>]");
    // Both searches need their own check. A missing EndFeedback gives npos, the largest size, and
    // the order check alone would then pass.
    EXPECT_NE(trigger, std::string::npos) << calls;
    EXPECT_NE(end, std::string::npos) << calls;
    EXPECT_LT(trigger, end) << calls;
}

TEST(SystemAlarmBoost, NoFeedbackdIsALogLine) {
    kvtest::ScopedEnv pulse("PULSE_SERVER", "unix:/nonexistent/kelvora-test/native");
    kvtest::BusMock bus;  // nobody on it
    kvtest::TestDevice dev;
    kv::phone::SystemAlarmBoost boost;
    boost.Raise();
    dev.Advance(0);
    auto vibration = dev.LogLines("vibration");
    ASSERT_EQ(vibration.size(), 1u);
    EXPECT_NE(vibration[0].find("\"on\":false,\"error\":\"feedbackd: "), std::string::npos) << vibration[0];
    boost.Restore();
    dev.Advance(0);
    // The vibration never began, so Restore has nothing to end and adds no second line.
    EXPECT_EQ(dev.LogLines("vibration").size(), 1u);
}

}  // namespace
