#include "device/headless/HeadlessAudio.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <system_error>

namespace kv {

namespace {

struct SndCloser {
    void operator()(SNDFILE* f) const { sf_close(f); }
};
using SndPtr = std::unique_ptr<SNDFILE, SndCloser>;

bool IsNonEmptyFile(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    auto size = std::filesystem::file_size(path, ec);
    return !ec && size > 0;
}

// Opens for reading; null unless the file is a sound libsndfile can decode.
SndPtr OpenSound(const std::string& path, SF_INFO& info) {
    if (!IsNonEmptyFile(path)) return nullptr;
    info = {};
    SndPtr f(sf_open(path.c_str(), SFM_READ, &info));
    if (!f) return nullptr;
    if (info.samplerate <= 0 || info.channels <= 0 || info.channels > 64) return nullptr;
    return f;
}

}  // namespace

std::optional<std::int64_t> DecodedLengthMs(const std::string& realPath) {
    SF_INFO info;
    SndPtr f = OpenSound(realPath, info);
    if (!f) return std::nullopt;
    // Decode every frame: a header alone proves nothing about the data after it.
    constexpr sf_count_t kChunk = 4096;
    std::vector<float> buf(static_cast<std::size_t>(kChunk * info.channels));
    sf_count_t frames = 0;
    for (;;) {
        sf_count_t n = sf_readf_float(f.get(), buf.data(), kChunk);
        if (n <= 0) break;
        frames += n;
    }
    if (sf_error(f.get()) != SF_ERR_NO_ERROR || frames == 0) return std::nullopt;
    return frames * 1000 / info.samplerate;
}

// ---- output ----

int HeadlessAudioOut::Open(const std::string& realPath, std::int64_t& durationMs) {
    auto length = DecodedLengthMs(realPath);
    if (!length) return 0;
    int handle = nextHandle_++;
    clips_[handle] = Clip{realPath, *length};
    durationMs = *length;
    return handle;
}

void HeadlessAudioOut::Play(int handle, int volume0to100, bool looping) {
    auto it = clips_.find(handle);
    if (it == clips_.end()) return;
    it->second.volume = std::clamp(volume0to100, 0, 100);
    it->second.looping = looping;
    it->second.playing = true;
}

void HeadlessAudioOut::SetVolume(int handle, int volume0to100) {
    auto it = clips_.find(handle);
    if (it != clips_.end()) it->second.volume = std::clamp(volume0to100, 0, 100);
}

void HeadlessAudioOut::Stop(int handle) {
    auto it = clips_.find(handle);
    if (it != clips_.end()) it->second.playing = false;
}

void HeadlessAudioOut::Close(int handle) { clips_.erase(handle); }

const HeadlessAudioOut::Clip* HeadlessAudioOut::Find(int handle) const {
    auto it = clips_.find(handle);
    return it == clips_.end() ? nullptr : &it->second;
}

// ---- microphone ----

namespace {

constexpr std::uint32_t kNoiseSeed = 0x6b76u;  // same room on every run
constexpr double kToneHz = 440.0;
constexpr double kToneAmplitude = 300.0;   // about -40 dBFS
constexpr int kNoiseAmplitude = 200;

std::uint32_t NextNoise(std::uint32_t& state) {
    // xorshift32: cheap, and its sequence depends on the seed alone
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

}  // namespace

SyntheticMic::SyntheticMic(std::optional<std::string> wavPath) : path_(std::move(wavPath)) {
    if (!path_) return;
    SF_INFO info;
    SndPtr f = OpenSound(*path_, info);
    if (!f) {
        error_ = "cannot read microphone file " + *path_;
        return;
    }
    const int ch = info.channels;
    std::vector<float> buf(static_cast<std::size_t>(4096 * ch));
    for (;;) {
        sf_count_t n = sf_readf_float(f.get(), buf.data(), 4096);
        if (n <= 0) break;
        for (sf_count_t i = 0; i < n; ++i) {
            float sum = 0;
            for (int c = 0; c < ch; ++c) sum += buf[static_cast<std::size_t>(i * ch + c)];
            source_.push_back(sum / static_cast<float>(ch));
        }
    }
    if (sf_error(f.get()) != SF_ERR_NO_ERROR || source_.empty()) {
        error_ = "cannot decode microphone file " + *path_;
        source_.clear();
        return;
    }
    sourceRate_ = info.samplerate;
}

bool SyntheticMic::Start(int sampleRate) {
    if (sampleRate <= 0 || !error_.empty()) return false;
    rate_ = sampleRate;
    position_ = 0;
    noise_ = kNoiseSeed;
    started_ = true;
    if (!source_.empty()) {
        // Linear interpolation is plenty for a test signal; done once per start.
        const double step = static_cast<double>(sourceRate_) / rate_;
        const auto count = static_cast<std::size_t>(
            std::max<double>(1.0, std::floor(static_cast<double>(source_.size()) / step)));
        loop_.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            double at = static_cast<double>(i) * step;
            auto i0 = static_cast<std::size_t>(at);
            std::size_t i1 = std::min(i0 + 1, source_.size() - 1);
            double frac = at - static_cast<double>(i0);
            double v = source_[i0] * (1.0 - frac) + source_[i1] * frac;
            loop_[i] = static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0, 1.0) * 32767.0));
        }
    }
    return true;
}

void SyntheticMic::Read(std::int16_t* out, std::size_t frames) {
    if (!started_) {
        std::fill(out, out + frames, std::int16_t{0});
        return;
    }
    if (!loop_.empty()) {
        for (std::size_t i = 0; i < frames; ++i) out[i] = loop_[(position_ + i) % loop_.size()];
        position_ += frames;
        return;
    }
    const double w = 2.0 * std::numbers::pi * kToneHz / rate_;
    for (std::size_t i = 0; i < frames; ++i) {
        // The tone's phase comes from the sample index, so chunking never shows.
        double tone = kToneAmplitude * std::sin(w * static_cast<double>((position_ + i) % static_cast<std::uint64_t>(rate_)));
        int noise = static_cast<int>(NextNoise(noise_) % (2 * kNoiseAmplitude + 1)) - kNoiseAmplitude;
        out[i] = static_cast<std::int16_t>(std::lround(tone) + noise);
    }
    position_ += frames;
}

void SyntheticMic::Stop() { started_ = false; }

std::string SyntheticMic::Describe() const {
    if (!path_) return "synthetic room noise";
    if (!error_.empty()) return error_;
    return "microphone file " + *path_;
}

}  // namespace kv
