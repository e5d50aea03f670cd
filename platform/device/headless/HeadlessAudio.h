// Sound for the headless device: the silent output, and a microphone that
// gives the same samples on every run.
#pragma once

#include "device/Device.h"
#include "device/SilentAudio.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kv {

using HeadlessAudioOut = SilentAudioOut;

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
