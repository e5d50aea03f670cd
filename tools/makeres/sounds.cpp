#include "sounds.h"

#include <sndfile.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

extern char** environ;

namespace kv {

namespace {

constexpr double kTwoPi = 6.28318530717958647692;
constexpr double kPeak = 0.8;  // headroom for the encoder's overshoot

std::size_t Samples(double seconds) { return static_cast<std::size_t>(std::lround(seconds * kSampleRate)); }

// Raised-cosine edge: 0 at x <= 0, 1 at x >= 1, smooth in between.
double Edge(double x)
{
    if (x <= 0) return 0;
    if (x >= 1) return 1;
    return 0.5 - 0.5 * std::cos(x * kTwoPi / 2);
}

void Normalize(std::vector<float>& v, double peak)
{
    float m = 0;
    for (float s : v) m = std::max(m, std::fabs(s));
    if (m <= 0) return;
    const double g = peak / m;
    for (float& s : v) s = static_cast<float>(s * g);
}

// A small fixed pseudo-random sequence, so that every build makes the same file.
struct Lcg {
    std::uint32_t state;
    double Next()  // in [-1, 1)
    {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) / double(1u << 23) - 1.0;
    }
};

// Alert: three short, bright beeps and a rest, four times. Every beep starts
// and ends at zero on a raised-cosine edge, and the file ends in the rest, so
// the loop joins silence to silence.
std::vector<float> AlertSound()
{
    const double cycle = 1.0, beepLen = 0.11, beepStep = 0.16, edge = 0.004;
    const double pitches[3] = {1480, 1480, 1976};  // two beeps, then one a fourth higher
    std::vector<float> out(Samples(4 * cycle), 0.f);
    for (std::size_t n = 0; n < out.size(); ++n) {
        const double t = double(n) / kSampleRate;
        const double tc = std::fmod(t, cycle);
        const int k = static_cast<int>(tc / beepStep);
        if (k > 2) continue;
        const double tb = tc - k * beepStep;
        if (tb >= beepLen) continue;
        const double env = Edge(tb / edge) * Edge((beepLen - tb) / edge);
        const double ph = kTwoPi * pitches[k] * tb;
        // Odd harmonics make it cut through a small speaker like a real beeper.
        const double s = std::sin(ph) + 0.28 * std::sin(3 * ph) + 0.12 * std::sin(5 * ph);
        out[n] = static_cast<float>(env * s);
    }
    Normalize(out, kPeak);
    return out;
}

// Fire alarm: an electric bell, its clapper striking about 22 times a second,
// rung in the temporal-three code (three half-second rings half a second apart,
// then a long pause). The bell is a sum of decaying inharmonic partials excited
// at every strike; the pause lets it die away to silence before the loop ends.
std::vector<float> FireAlarm()
{
    const double cycle = 4.0, strike = 1.0 / 22;
    const double f0 = 830;
    const double ratio[5] = {1.0, 2.32, 2.98, 4.16, 5.43};
    const double amp[5] = {1.0, 0.62, 0.45, 0.3, 0.2};
    const double tau[5] = {0.30, 0.16, 0.11, 0.07, 0.045};
    std::vector<float> out(Samples(cycle), 0.f);
    Lcg rng{0x4b56u};
    // One strike's ring, 1.2 s long (the lowest partial is down 35 dB by then)
    // and faded over its last 0.2 s so that cutting it off makes no step.
    const std::size_t ring = Samples(1.2), ringFade = Samples(0.2);
    std::vector<float> response(ring);
    for (std::size_t i = 0; i < ring; ++i) {
        const double t = double(i) / kSampleRate;
        double s = 0;
        for (int p = 0; p < 5; ++p) s += amp[p] * std::exp(-t / tau[p]) * std::sin(kTwoPi * f0 * ratio[p] * t);
        const std::size_t left = ring - 1 - i;
        if (left < ringFade) s *= Edge(double(left) / ringFade);
        response[i] = static_cast<float>(s);
    }
    const int strikesPerRing = static_cast<int>(std::floor(0.5 / strike));
    for (int burst = 0; burst < 3; ++burst) {
        for (int k = 0; k < strikesPerRing; ++k) {
            const std::size_t at = Samples(burst * 1.0 + k * strike);
            const double force = 1.0 + 0.08 * rng.Next();  // a real clapper never hits twice the same
            for (std::size_t i = 0; i < ring && at + i < out.size(); ++i)
                out[at + i] += static_cast<float>(force * response[i]);
            // The metallic click of the hit: a few milliseconds of decaying noise.
            for (std::size_t i = 0; i < Samples(0.003) && at + i < out.size(); ++i) {
                const double e = std::exp(-double(i) / Samples(0.0008));
                out[at + i] += static_cast<float>(0.25 * e * rng.Next());
            }
        }
    }
    // The click noise may leave a few non-zero samples at the very start; begin
    // on a short ramp and end on a fade so that both ends of the loop are zero.
    const std::size_t in = Samples(0.002), fade = Samples(0.3);
    for (std::size_t i = 0; i < in; ++i) out[i] *= static_cast<float>(Edge(double(i) / in));
    for (std::size_t i = 0; i < fade; ++i) out[out.size() - 1 - i] *= static_cast<float>(Edge(double(i) / fade));
    // The strikes' peaks stand far above the ring between them; a soft
    // saturation brings the ring up so the bell sounds as loud as the others.
    Normalize(out, 1.0);
    for (float& v : out) v = static_cast<float>(std::tanh(2.2 * v));
    Normalize(out, kPeak);
    return out;
}

// Police siren: the wail, a horn tone that sweeps up quickly and falls back
// slowly between 620 and about 1400 Hz, twice. The lowest frequency is adjusted
// so that the whole file holds a whole number of waveform cycles: the phase is
// zero at the first sample and would be zero again at the sample after the
// last, so the loop joins without a step.
std::vector<float> PoliceSiren()
{
    const double period = 2.5;
    const int sweeps = 2;
    const std::size_t n = Samples(period * sweeps);
    const double span = 780;
    std::vector<double> shape(n);
    double shapeSum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double u = std::fmod(double(i) / kSampleRate, period) / period;
        const double rise = 0.42;
        double g;
        if (u < rise) {
            const double x = u / rise;
            g = 1 - (1 - x) * (1 - x);  // a motor spinning up
        } else {
            g = 0.5 + 0.5 * std::cos((u - rise) / (1 - rise) * kTwoPi / 2);  // coasting down
        }
        shape[i] = g;
        shapeSum += g;
    }
    const double seconds = double(n) / kSampleRate;
    const double nominalBase = 620;
    const double cycles = std::round(nominalBase * seconds + span * shapeSum / kSampleRate);
    const double base = (cycles - span * shapeSum / kSampleRate) / seconds;

    std::vector<float> out(n);
    double phase = 0;  // in cycles, kept exact by summing in double
    for (std::size_t i = 0; i < n; ++i) {
        const double ph = kTwoPi * (phase - std::floor(phase));
        double s = std::sin(ph) + 0.5 * std::sin(2 * ph) + 0.3 * std::sin(3 * ph) + 0.12 * std::sin(4 * ph);
        s = std::tanh(1.4 * s);  // the slight growl of a driven horn speaker
        out[i] = static_cast<float>(s);
        phase += (base + span * shape[i]) / kSampleRate;
    }
    if (std::fabs(phase - cycles) > 1e-6) throw std::logic_error("siren does not close its loop");
    Normalize(out, kPeak);
    return out;
}

}  // namespace

const std::vector<SoundEntry>& SoundCatalogue()
{
    static const std::vector<SoundEntry> list = {
        {"alert_sound.mp3", AlertSound},
        {"fire_alram.mp3", FireAlarm},  // the name the application opens
        {"police_siren.mp3", PoliceSiren},
    };
    return list;
}

void WriteWav(const std::string& path, const std::vector<float>& samples)
{
    SF_INFO info{};
    info.samplerate = kSampleRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) throw std::runtime_error(path + ": " + sf_strerror(nullptr));
    sf_command(f, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    const sf_count_t want = static_cast<sf_count_t>(samples.size());
    const sf_count_t wrote = sf_writef_float(f, samples.data(), want);
    const int rc = sf_close(f);
    if (wrote != want || rc != 0) throw std::runtime_error(path + ": short write");
}

void EncodeMp3(const std::string& wavPath, const std::string& mp3Path)
{
    // Constant 64 kbit/s mono: plenty for alarm tones, and small. The encoder's
    // info frame records its delay and padding, so gapless players loop cleanly.
    std::vector<std::string> args = {"lame", "--quiet", "--noreplaygain", "-m", "m", "-b", "64", "-q", "2",
                                     wavPath, mp3Path};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "lame", nullptr, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("cannot run lame (is it installed?)");
    int status = 0;
    if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("lame failed on " + wavPath);
}

DecodedInfo ProbeSound(const std::string& path)
{
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) throw std::runtime_error(path + ": " + sf_strerror(nullptr));
    // Count by decoding: an MP3's header-derived length is only an estimate.
    std::vector<float> buf(4096 * std::max(1, info.channels));
    long long frames = 0;
    for (;;) {
        const sf_count_t got = sf_readf_float(f, buf.data(), 4096);
        if (got <= 0) break;
        frames += got;
    }
    sf_close(f);
    return {frames, info.samplerate, info.channels};
}

}  // namespace kv
