// Real sound for the window: players on SDL_mixer channels, and the
// microphone through SDL audio capture.
#pragma once

#include "device/Device.h"
#include "device/SilentAudio.h"

#include <SDL.h>

#include <map>
#include <string>

struct Mix_Chunk;

namespace kv::sdl {

// The players' volume 0..95 onto the mixer's 0..128.
int MixerVolume(int volume0to100);

// Each clip is decoded whole when opened (libsndfile, as the headless device
// does) and played on a mixer channel of its own, so that a loop restarts
// without a gap and several players sound at once.
//
// The output is open only while something plays and a moment after: an open
// output wakes its thread some 40 times a second and keeps the sound server's
// sink running, all day on a phone that is only waiting. The guard's alarm
// opens it as an alarm's stream.
class MixerAudioOut : public IAudioOut {
public:
    // Finds the default output device (opening it once to see that it
    // answers); without one, SDL's dummy driver (silent), saying so once on
    // stderr. `clock` times the clips and the moment the output closes.
    explicit MixerAudioOut(const IClock& clock);
    ~MixerAudioOut() override;
    MixerAudioOut(const MixerAudioOut&) = delete;
    MixerAudioOut& operator=(const MixerAudioOut&) = delete;

    int Open(const std::string& realPath, std::int64_t& durationMs) override;
    void Play(int handle, int volume0to100, bool looping) override;
    void PlayAlarm(int handle, int volume0to100) override;
    void SetVolume(int handle, int volume0to100) override;
    void Stop(int handle) override;
    void Close(int handle) override;

    // When the open output, with nothing left playing, is to close (device
    // ms); -1 while something plays or the output is closed. While a loop
    // waits for an output that would not open: when it is tried again.
    std::int64_t CloseDueMs() const;
    // Closes the output once it is due, or tries again to open it for a loop
    // that waits (the window calls it as time passes).
    void CloseIfIdle();

    // How soon an output that would not open for a loop is tried again.
    static constexpr std::int64_t kRetryMs = 500;
    // The media role the output is open with ("" for none); false when closed.
    bool OutputOpen(std::string* role = nullptr) const;

    // False when the device is silent (dummy driver, or no mixer at all).
    bool Audible() const { return audible_; }

    // How long the output stays open after the last clip ends: a sound that
    // follows soon finds it open, and the system has time to put the alarm
    // stream's volume back before the stream goes.
    static constexpr std::int64_t kLingerMs = 2000;

private:
    struct Clip {
        Mix_Chunk* chunk = nullptr;
        std::int64_t durationMs = 0;
        int channel = -1;
        bool looping = false;
        std::int64_t endsMs = -1;  // device ms the clip is done; -1: not playing
    };
    bool OpenOutput(const std::string& role);
    void CloseOutput();
    void Start(Clip& clip, int level, bool looping);  // level: the mixer's 0..128
    bool PlayingOn(const Clip& clip) const;
    // An output that would not open: said once; a loop (an alarm) waits for
    // it and is started as soon as it opens.
    void CannotOpen(int handle, int level, bool looping, const std::string& role);
    void TryOwed();

    const IClock& clock_;
    std::map<int, Clip> clips_;
    int nextHandle_ = 1;
    int channels_ = 0;
    bool mixer_ = false;  // the audio subsystem answers (maybe on the dummy driver)
    bool audible_ = false;
    bool open_ = false;
    std::string role_;
    std::int64_t lastEndMs_ = -1;  // when the last clip stopped or is to end
    bool warned_ = false;
    // The loop waiting for the output (0: none), its level and role.
    int owed_ = 0;
    int owedLevel_ = 0;
    std::string owedRole_;
    std::int64_t owedTryMs_ = -1;
    // When even the dummy driver cannot be opened the clips are still decoded
    // and timed, as on the headless device.
    SilentAudioOut fallback_;
};

// Mono 16-bit samples from the default input device, converted by SDL to the
// rate asked for. Read gives what has been captured and pads with silence, so
// that a recording's length follows device time.
class SdlMic : public IAudioIn {
public:
    SdlMic() = default;
    ~SdlMic() override;
    SdlMic(const SdlMic&) = delete;
    SdlMic& operator=(const SdlMic&) = delete;

    bool Start(int sampleRate) override;
    void Read(std::int16_t* out, std::size_t frames) override;
    void Stop() override;
    std::string Describe() const override;

private:
    SDL_AudioDeviceID device_ = 0;
    std::string name_;
    bool warned_ = false;
    // The loop waiting for the output (0: none), its level and role.
    int owed_ = 0;
    int owedLevel_ = 0;
    std::string owedRole_;
    std::int64_t owedTryMs_ = -1;
};

}  // namespace kv::sdl
