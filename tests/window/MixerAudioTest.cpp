// The window's sound on the real SDL_mixer, through SDL's silent dummy
// driver: clips decode to their lengths, several play at once each at its own
// level, the output is open only while something plays (and a moment after),
// the guard's alarm has a stream of its own, and a microphone that is not
// there refuses to start.
#include "device/headless/HeadlessAudio.h"
#include "device/headless/HeadlessDevice.h"
#include "device/sdl/MixerAudio.h"
#include "platform/MediaFixtures.h"
#include "support/ScopedEnv.h"

#include <SDL_mixer.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

class MixerAudio : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        SDL_SetMainReady();
    }
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("kv-mixer-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The volume of the clip playing on some channel other than `other`'s
    // (-1: none).
    static int OtherPlayingVolume(Mix_Chunk* other) {
        for (int c = 0; c < Mix_AllocateChannels(-1); ++c)
            if (Mix_Playing(c) && Mix_GetChunk(c) != other) return Mix_VolumeChunk(Mix_GetChunk(c), -1);
        return -1;
    }

    // One of the application's alarm sounds, opened on `out`.
    static int OpenAlarmSound(kv::sdl::MixerAudioOut& out, const char* name) {
        std::int64_t ms = 0;
        return out.Open((fs::path(KV_SOURCE_DIR) / "Res" / "mp3" / name).string(), ms);
    }

    // Whether the mixer has an output device open now (its own count).
    static bool OutputOpen() {
        int freq = 0, channels = 0;
        Uint16 format = 0;
        return Mix_QuerySpec(&freq, &format, &channels) > 0;
    }

    fs::path dir_;
    kv::headless::VirtualClock clock_{0};
};

TEST_F(MixerAudio, ClipsDecodeToTheLengthsTheHeadlessDeviceReports) {
    kvtest::WriteWav(dir_ / "tone.wav", 8000, 1, 8000 * 3 / 2);
    std::ofstream(dir_ / "empty.mp3").close();
    std::ofstream(dir_ / "notes.mp3") << "not a sound at all\n";
    kv::sdl::MixerAudioOut out(clock_);
    const fs::path res = fs::path(KV_SOURCE_DIR) / "Res" / "mp3";
    for (const fs::path& clip : {res / "alert_sound.mp3", res / "fire_alram.mp3", res / "police_siren.mp3",
                                 dir_ / "tone.wav"}) {
        const auto expected = kv::PlayableLengthMs(clip.string());
        ASSERT_TRUE(expected) << clip;
        std::int64_t ms = -1;
        const int handle = out.Open(clip.string(), ms);
        EXPECT_GT(handle, 0) << clip;
        // Decoders may differ by an MP3 frame of encoder delay, no more.
        EXPECT_NEAR(static_cast<double>(ms), static_cast<double>(*expected), 60.0) << clip;
        out.Close(handle);
    }
    for (const fs::path& bad : {dir_ / "empty.mp3", dir_ / "notes.mp3", dir_ / "missing.wav"}) {
        std::int64_t ms = -1;
        EXPECT_EQ(out.Open(bad.string(), ms), 0) << bad;
    }
}

TEST_F(MixerAudio, PlayersSoundTogetherEachAtItsOwnLevel) {
    kv::sdl::MixerAudioOut out(clock_);
    const int alarm = OpenAlarmSound(out, "alert_sound.mp3");
    const int siren = OpenAlarmSound(out, "police_siren.mp3");
    ASSERT_GT(alarm, 0);
    ASSERT_GT(siren, 0);

    out.Play(alarm, 90, true);
    ASSERT_EQ(Mix_Playing(-1), 1);
    Mix_Chunk* alarmChunk = nullptr;
    for (int c = 0; c < Mix_AllocateChannels(-1); ++c)
        if (Mix_Playing(c)) alarmChunk = Mix_GetChunk(c);
    ASSERT_NE(alarmChunk, nullptr);

    out.Play(siren, 10, true);
    EXPECT_EQ(Mix_Playing(-1), 2);
    // The players' 0..95 spread linearly over the mixer's 0..128.
    EXPECT_EQ(Mix_VolumeChunk(alarmChunk, -1), 121);
    EXPECT_EQ(OtherPlayingVolume(alarmChunk), 13);
    out.SetVolume(alarm, 95);
    EXPECT_EQ(Mix_VolumeChunk(alarmChunk, -1), MIX_MAX_VOLUME);
    out.SetVolume(alarm, 0);
    EXPECT_EQ(Mix_VolumeChunk(alarmChunk, -1), 0);

    out.Stop(alarm);
    EXPECT_EQ(Mix_Playing(-1), 1);
    out.Stop(alarm);  // twice: still only its own channel
    EXPECT_EQ(Mix_Playing(-1), 1);
    out.Play(alarm, 50, false);
    EXPECT_EQ(Mix_Playing(-1), 2);
    out.Close(siren);
    EXPECT_EQ(Mix_Playing(-1), 1);
    out.Close(alarm);
    EXPECT_EQ(Mix_Playing(-1), 0);
}

TEST_F(MixerAudio, TheOutputIsOpenOnlyWhileSomethingPlaysAndAMomentAfter) {
    kvtest::WriteWav(dir_ / "blip.wav", 8000, 1, 4000);  // half a second
    kv::sdl::MixerAudioOut out(clock_);
    EXPECT_FALSE(OutputOpen()) << "open at start, with nothing to play";
    const int loop = OpenAlarmSound(out, "alert_sound.mp3");
    std::int64_t ms = 0;
    const int blip = out.Open((dir_ / "blip.wav").string(), ms);
    ASSERT_GT(loop, 0);
    ASSERT_GT(blip, 0);
    EXPECT_EQ(ms, 500);
    EXPECT_FALSE(OutputOpen()) << "opening a clip decodes it without the output";
    EXPECT_EQ(out.CloseDueMs(), -1);

    // A loop keeps it open however long it plays; stopped, it closes a moment later.
    out.Play(loop, 50, true);
    EXPECT_TRUE(OutputOpen());
    EXPECT_EQ(out.CloseDueMs(), -1);
    clock_.Set(60000);
    out.CloseIfIdle();
    EXPECT_TRUE(OutputOpen());
    out.Stop(loop);
    EXPECT_EQ(out.CloseDueMs(), 60000 + kv::sdl::MixerAudioOut::kLingerMs);
    clock_.Set(60000 + kv::sdl::MixerAudioOut::kLingerMs - 1);
    out.CloseIfIdle();
    EXPECT_TRUE(OutputOpen());
    clock_.Set(60000 + kv::sdl::MixerAudioOut::kLingerMs);
    out.CloseIfIdle();
    EXPECT_FALSE(OutputOpen());
    EXPECT_EQ(out.CloseDueMs(), -1);

    // A clip played once: its own length, then the moment after. The mixer
    // plays on the dummy driver's time, so wait until it has.
    out.Play(blip, 50, false);
    EXPECT_TRUE(OutputOpen());
    EXPECT_EQ(out.CloseDueMs(), 60000 + kv::sdl::MixerAudioOut::kLingerMs + 500 + kv::sdl::MixerAudioOut::kLingerMs);
    while (Mix_Playing(-1) > 0) SDL_Delay(20);
    clock_.Set(out.CloseDueMs());
    out.CloseIfIdle();
    EXPECT_FALSE(OutputOpen());

    // Played again, and closed with the clip while it plays.
    out.Play(loop, 50, true);
    EXPECT_TRUE(OutputOpen());
    out.Close(loop);
    clock_.Set(clock_.NowMs() + kv::sdl::MixerAudioOut::kLingerMs);
    out.CloseIfIdle();
    EXPECT_FALSE(OutputOpen());
    out.Close(blip);
}

TEST_F(MixerAudio, TheGuardsAlarmHasAnOutputInTheAlarmRole) {
    kv::sdl::MixerAudioOut out(clock_);
    const int preview = OpenAlarmSound(out, "police_siren.mp3");
    const int alarm = OpenAlarmSound(out, "alert_sound.mp3");
    std::string role = "?";
    out.Play(preview, 30, true);
    ASSERT_TRUE(out.OutputOpen(&role));
    EXPECT_EQ(role, "");

    // The alarm opens the output afresh as an alarm's; the loop that played
    // goes on in it at its own level.
    out.PlayAlarm(alarm, 90);
    ASSERT_TRUE(out.OutputOpen(&role));
    EXPECT_EQ(role, "alarm");
    EXPECT_EQ(Mix_Playing(-1), 2);
    int levels = 0;
    for (int c = 0; c < Mix_AllocateChannels(-1); ++c)
        if (Mix_Playing(c)) levels += Mix_VolumeChunk(Mix_GetChunk(c), -1);
    EXPECT_EQ(levels, kv::sdl::MixerVolume(30) + kv::sdl::MixerVolume(90));
    // The role is the alarm stream's alone: nothing is left behind for the
    // streams opened after it (the microphone's).
    EXPECT_EQ(std::getenv("PULSE_PROP_media.role"), nullptr);
    EXPECT_EQ(SDL_GetHint(SDL_HINT_AUDIO_DEVICE_STREAM_ROLE), nullptr);

    // Other clips join the open alarm stream rather than interrupt it.
    out.Stop(preview);
    out.Play(preview, 30, true);
    ASSERT_TRUE(out.OutputOpen(&role));
    EXPECT_EQ(role, "alarm");
    EXPECT_EQ(Mix_Playing(-1), 2);

    out.Stop(alarm);
    out.Stop(preview);
    clock_.Set(kv::sdl::MixerAudioOut::kLingerMs);
    out.CloseIfIdle();
    EXPECT_FALSE(out.OutputOpen());
    out.Play(preview, 30, false);
    ASSERT_TRUE(out.OutputOpen(&role));
    EXPECT_EQ(role, "") << "the next stream is no alarm's";
}

// An alarm whose output will not open when it starts (the sound server
// away for a moment) is tried again until it sounds, not left silent. SDL's
// disk driver writes the output to a file: with the file's folder gone the
// output cannot open.
TEST_F(MixerAudio, AnAlarmWhoseOutputWillNotOpenIsTriedAgainUntilItSounds) {
    const fs::path folder = dir_ / "out";
    fs::create_directories(folder);
    kvtest::ScopedEnv env("SDL_AUDIODRIVER", "disk");
    env.Set("SDL_DISKAUDIOFILE", (folder / "sound.raw").string());
    const struct {
        const char* name;
        bool guard;  // the guard's alarm (its own stream) or the home screen's
    } cases[] = {{"the guard's alarm", true}, {"Emergency on the home screen", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directories(folder);
        kv::sdl::MixerAudioOut out(clock_);
        ASSERT_TRUE(out.Audible());
        const int alarm = OpenAlarmSound(out, "alert_sound.mp3");
        ASSERT_GT(alarm, 0);
        fs::remove_all(folder);
        if (c.guard) out.PlayAlarm(alarm, 90);
        else out.Play(alarm, 90, true);
        EXPECT_FALSE(out.OutputOpen());
        // Still away at the next try; back at the one after.
        const std::int64_t first = out.CloseDueMs();
        ASSERT_GT(first, clock_.NowMs()) << "a try is due";
        clock_.Set(first);
        out.CloseIfIdle();
        EXPECT_FALSE(out.OutputOpen());
        fs::create_directories(folder);
        clock_.Set(out.CloseDueMs());
        out.CloseIfIdle();
        std::string role;
        EXPECT_TRUE(out.OutputOpen(&role));
        EXPECT_EQ(role, c.guard ? "alarm" : "");
        EXPECT_GT(Mix_Playing(-1), 0);
        EXPECT_LE(clock_.NowMs() - first, 1000) << "tried again within a second";
        out.Close(alarm);
    }
}

TEST_F(MixerAudio, WithoutAnInputDeviceTheMicrophoneRefusesAndReadsSilence) {
    kv::sdl::MixerAudioOut out(clock_);  // the audio subsystem, on the dummy driver
    kv::sdl::SdlMic mic;
    EXPECT_FALSE(mic.Start(16000));
    std::vector<std::int16_t> samples(64, 77);
    mic.Read(samples.data(), samples.size());
    for (std::int16_t s : samples) EXPECT_EQ(s, 0);
    mic.Stop();
}

}  // namespace
