// Sound for the headless device: an output that proves each clip decodes and
// reports its length but makes no sound, and a microphone that gives the same
// samples on every run.
#pragma once

#include "device/Device.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kv {

class HeadlessAudioOut : public IAudioOut {
public:
    struct Clip {
        std::string path;
        std::int64_t durationMs = 0;
        int volume = 0;
        bool looping = false;
        bool playing = false;
    };

    int Open(const std::string& realPath, std::int64_t& durationMs) override;
    void Play(int handle, int volume0to100, bool looping) override;
    void SetVolume(int handle, int volume0to100) override;
    void Stop(int handle) override;
    void Close(int handle) override;

    // What the device holds, for tests: null once closed (or never opened).
    const Clip* Find(int handle) const;
    std::size_t OpenCount() const { return clips_.size(); }

private:
    std::map<int, Clip> clips_;
    int nextHandle_ = 1;
};

// Decodes a whole sound file with libsndfile. The length in milliseconds, or
// nothing when the file is missing, empty or cannot be decoded.
std::optional<std::int64_t> DecodedLengthMs(const std::string& realPath);

// Mono 16-bit samples: quiet room noise with a faint tone from a fixed seed,
// or the samples of a WAV file (mixed to mono, resampled, looped).
class SyntheticMic : public IAudioIn {
public:
    explicit SyntheticMic(std::optional<std::string> wavPath = std::nullopt);

    // Empty when usable; otherwise why the WAV file given cannot be used (the
    // microphone then refuses to start).
    const std::string& Error() const { return error_; }

    bool Start(int sampleRate) override;
    void Read(std::int16_t* out, std::size_t frames) override;
    void Stop() override;
    std::string Describe() const override;

private:
    std::optional<std::string> path_;
    std::string error_;
    std::vector<float> source_;  // the file's samples, mono, -1..1
    int sourceRate_ = 0;
    std::vector<std::int16_t> loop_;  // the file at the rate asked for
    int rate_ = 0;
    bool started_ = false;
    std::uint64_t position_ = 0;  // samples delivered since Start
    std::uint32_t noise_ = 0;
};

}  // namespace kv
