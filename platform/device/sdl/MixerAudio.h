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

// Each clip is decoded whole into a chunk when opened (MP3 through the
// mixer's mpg123 decoder, WAV), and played on a mixer channel of its own, so
// that a loop restarts without a gap and several players sound at once.
class MixerAudioOut : public IAudioOut {
public:
    // Opens the default output device; without one, SDL's dummy driver (silent),
    // saying so once on stderr.
    MixerAudioOut();
    ~MixerAudioOut() override;
    MixerAudioOut(const MixerAudioOut&) = delete;
    MixerAudioOut& operator=(const MixerAudioOut&) = delete;

    int Open(const std::string& realPath, std::int64_t& durationMs) override;
    void Play(int handle, int volume0to100, bool looping) override;
    void SetVolume(int handle, int volume0to100) override;
    void Stop(int handle) override;
    void Close(int handle) override;

    // False when the device is silent (dummy driver, or no mixer at all).
    bool Audible() const { return audible_; }

private:
    struct Clip {
        Mix_Chunk* chunk = nullptr;
        int channel = -1;
    };
    bool PlayingOn(const Clip& clip) const;

    std::map<int, Clip> clips_;
    int nextHandle_ = 1;
    int channels_ = 0;
    bool mixer_ = false;
    bool audible_ = false;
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
};

}  // namespace kv::sdl
