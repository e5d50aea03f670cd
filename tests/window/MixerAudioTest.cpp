// The window's sound on the real SDL_mixer, through SDL's silent dummy
// driver: clips decode to their lengths, several play at once each at its own
// level, and a microphone that is not there refuses to start.
#include "device/headless/HeadlessAudio.h"
#include "device/sdl/MixerAudio.h"
#include "platform/MediaFixtures.h"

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

    fs::path dir_;
};

TEST_F(MixerAudio, ClipsDecodeToTheLengthsTheHeadlessDeviceReports) {
    kvtest::WriteWav(dir_ / "tone.wav", 8000, 1, 8000 * 3 / 2);
    std::ofstream(dir_ / "empty.mp3").close();
    std::ofstream(dir_ / "notes.mp3") << "not a sound at all\n";
    kv::sdl::MixerAudioOut out;
    const fs::path res = fs::path(KV_SOURCE_DIR) / "Res" / "mp3";
    for (const fs::path& clip : {res / "alert_sound.mp3", res / "fire_alram.mp3", res / "police_siren.mp3",
                                 dir_ / "tone.wav"}) {
        const auto expected = kv::DecodedLengthMs(clip.string());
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
    kv::sdl::MixerAudioOut out;
    const fs::path res = fs::path(KV_SOURCE_DIR) / "Res" / "mp3";
    std::int64_t ms = 0;
    const int alarm = out.Open((res / "alert_sound.mp3").string(), ms);
    const int siren = out.Open((res / "police_siren.mp3").string(), ms);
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

TEST_F(MixerAudio, WithoutAnInputDeviceTheMicrophoneRefusesAndReadsSilence) {
    kv::sdl::MixerAudioOut out;  // the audio subsystem, on the dummy driver
    kv::sdl::SdlMic mic;
    EXPECT_FALSE(mic.Start(16000));
    std::vector<std::int16_t> samples(64, 77);
    mic.Read(samples.data(), samples.size());
    for (std::int16_t s : samples) EXPECT_EQ(s, 0);
    mic.Stop();
}

}  // namespace
