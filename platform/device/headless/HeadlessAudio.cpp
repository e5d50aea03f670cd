/*
 * Makes microphone samples without any sound hardware. A given file is decoded once, at
 * construction, to mono at its own rate; each start converts that to the rate asked for. With no
 * file, each start reseeds a noise generator whose output is added to a sine tone. Reads advance
 * one running position, so the samples do not depend on the size of the chunks. A file that fails
 * to load leaves an error text, and that makes every later start refuse.
 */
#include "device/headless/HeadlessAudio.h"
#include "device/SoundFile.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kv {

// ---- microphone ----

namespace {

constexpr std::uint32_t kNoiseSeed = 0x6b76u;  // same room on every run
constexpr double kToneHz = 440.0;
constexpr double kToneAmplitude = 300.0;   // about -40 dBFS
constexpr int kNoiseAmplitude = 200;

// A state of 0 would stay 0 for good, so the seed must not be 0.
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
        // Counts here are frames, not values: one frame holds `ch` interleaved floats, hence the
        // buffer of 4096 * ch.
        sf_count_t n = snd::Sndfile()->readfFloat(f.get(), buf.data(), 4096);
        if (n <= 0) break;
        for (sf_count_t i = 0; i < n; ++i) {
            float sum = 0;
            for (int c = 0; c < ch; ++c) sum += buf[static_cast<std::size_t>(i * ch + c)];
            source_.push_back(sum / static_cast<float>(ch));
        }
    }
    // An error part way through drops what was decoded, so a damaged file is refused rather than
    // played short.
    if (snd::Sndfile()->error(f.get()) != SF_ERR_NO_ERROR || source_.empty()) {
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
        // From 48000 to 16000 the step is 3, so 48000 source frames give 16000 samples. At least
        // one is made, since Read takes an empty loop_ to mean no file.
        const auto count = static_cast<std::size_t>(
            std::max<double>(1.0, std::floor(static_cast<double>(source_.size()) / step)));
        loop_.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            double at = static_cast<double>(i) * step;
            auto i0 = static_cast<std::size_t>(at);
            // The last source sample has no right neighbour and is paired with itself.
            std::size_t i1 = std::min(i0 + 1, source_.size() - 1);
            double frac = at - static_cast<double>(i0);
            double v = source_[i0] * (1.0 - frac) + source_[i1] * frac;
            // Clamped first, because a value beyond 1 would not fit 16 bits after scaling.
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
    // Radians per sample. The index below wraps after one second, which holds 440 whole cycles, so
    // the tone runs on without a jump.
    const double w = 2.0 * std::numbers::pi * kToneHz / rate_;
    for (std::size_t i = 0; i < frames; ++i) {
        // The tone's phase comes from the sample index, so chunking never shows.
        double tone = kToneAmplitude * std::sin(w * static_cast<double>((position_ + i) % static_cast<std::uint64_t>(rate_)));
        // The remainder is 0 to 400, shifted to -200 to 200.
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
