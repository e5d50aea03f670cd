// Small helpers for the media, SMS and sensor tests: real sound files made
// and read back with libsndfile, log lines without their time, and a scoped
// file-size limit that makes the disk look full.
#pragma once

#include <sndfile.h>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace kvtest {

// A log line with its "t" field taken out, so expectations read as the
// effect alone: {"ev":"player","id":1,"op":"stop"}.
inline std::string Body(const std::string& line) {
    auto at = line.find(",\"ev\":");
    return at == std::string::npos ? line : "{" + line.substr(at + 1);
}

inline std::vector<std::string> Bodies(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const auto& l : lines) out.push_back(Body(l));
    return out;
}

// The "t" of a log line.
inline long long TimeOf(const std::string& line) { return std::stoll(line.substr(line.find(':') + 1)); }

// A tone, written with libsndfile in the given major format (WAV or MPEG).
inline void WriteTone(const std::filesystem::path& path, int format, int rate, int channels, long long frames) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    std::filesystem::create_directories(path.parent_path());
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    std::vector<short> buf(static_cast<std::size_t>(frames * channels));
    for (std::size_t i = 0; i < buf.size(); ++i)
        buf[i] = static_cast<short>(8000 * std::sin(static_cast<double>(i / channels) * 0.07));
    ASSERT_EQ(sf_writef_short(f, buf.data(), frames), frames);
    sf_close(f);
}

inline void WriteMp3(const std::filesystem::path& path, long long ms) {
    WriteTone(path, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 22050, 1, ms * 22050 / 1000);
}

inline void WriteWav(const std::filesystem::path& path, int rate, int channels, long long frames) {
    WriteTone(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, rate, channels, frames);
}

struct Wav {
    bool ok = false;
    SF_INFO info{};
    std::vector<std::int16_t> samples;
};

inline Wav ReadWav(const std::filesystem::path& path) {
    Wav w;
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &w.info);
    if (!f) return w;
    w.samples.resize(static_cast<std::size_t>(w.info.frames * w.info.channels));
    sf_count_t got = sf_read_short(f, w.samples.data(), static_cast<sf_count_t>(w.samples.size()));
    w.ok = got == static_cast<sf_count_t>(w.samples.size()) && sf_error(f) == SF_ERR_NO_ERROR;
    sf_close(f);
    return w;
}

// While alive, no file of this process can grow past `bytes`: writes beyond
// fail as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old_);
        rlimit lim = old_;
        lim.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lim);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
};

}  // namespace kvtest
