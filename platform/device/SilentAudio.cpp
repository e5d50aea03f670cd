#include "device/SilentAudio.h"
#include "device/SoundFile.h"
#include "media/Mp3Frames.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace kv {

namespace {

bool IsNonEmptyFile(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    auto size = std::filesystem::file_size(path, ec);
    return !ec && size > 0;
}

}  // namespace

SndPtr OpenSound(const std::string& path, SF_INFO& info) {
    if (!IsNonEmptyFile(path)) return nullptr;
    info = {};
    const snd::Library* snd = snd::Sndfile();
    if (!snd) return nullptr;
    SndPtr f(snd->open(path.c_str(), SFM_READ, &info));
    if (!f) return nullptr;
    if (info.samplerate <= 0 || info.channels <= 0 || info.channels > 64) return nullptr;
    return f;
}

namespace {

// The whole file decoded, frame by frame: a length no header can overstate.
std::optional<std::int64_t> DecodeEveryFrame(SNDFILE* f, const SF_INFO& info) {
    constexpr sf_count_t kChunk = 4096;
    std::vector<float> buf(static_cast<std::size_t>(kChunk * info.channels));
    sf_count_t frames = 0;
    for (;;) {
        sf_count_t n = snd::Sndfile()->readfFloat(f, buf.data(), kChunk);
        if (n <= 0) break;
        frames += n;
    }
    if (snd::Sndfile()->error(f) != SF_ERR_NO_ERROR || frames == 0) return std::nullopt;
    return frames * 1000 / info.samplerate;
}

bool IsPlainSamples(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_S8: case SF_FORMAT_PCM_U8: case SF_FORMAT_PCM_16: case SF_FORMAT_PCM_24:
        case SF_FORMAT_PCM_32: case SF_FORMAT_FLOAT: case SF_FORMAT_DOUBLE: case SF_FORMAT_ULAW:
        case SF_FORMAT_ALAW:
            return true;
        default:
            return false;
    }
}

// The frame headers of the file, mapped, not read: only the pages holding
// them are touched.
media::Mp3Walk WalkFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    struct stat st {};
    void* bytes = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0
                      ? ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0)
                      : MAP_FAILED;
    ::close(fd);
    if (bytes == MAP_FAILED) return {};
    const media::Mp3Walk walk =
        media::WalkMp3Frames(static_cast<const unsigned char*>(bytes), static_cast<std::size_t>(st.st_size));
    ::munmap(bytes, static_cast<std::size_t>(st.st_size));
    return walk;
}

// A stream walked whole, frame after frame, with as many frames as its Xing
// frame states: what a decoder reaches, since it stops only where frames do.
bool IsWholeStream(const media::Mp3Walk& walk) {
    return walk.whole && walk.stated > 0 && walk.frames == walk.stated;
}

// Whether the frame count libsndfile read from the header is the count a
// full decode would reach. For plain samples in WAV or AIFF libsndfile takes
// it from the data that is there (a header claiming more is cut to the
// file); an MPEG stream's comes from its Xing frame, so it holds only for a
// whole stream. Any other file is decoded to the end.
bool HeaderLengthHolds(const SF_INFO& info, const media::Mp3Walk& walk) {
    if (info.frames <= 0) return false;
    const int major = info.format & SF_FORMAT_TYPEMASK;
    if ((major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_AIFF) &&
        IsPlainSamples(info.format))
        return true;
    return major == SF_FORMAT_MPEG && IsWholeStream(walk) && walk.sampleRate == info.samplerate;
}

}  // namespace

std::optional<std::int64_t> PlayableLengthMs(const std::string& realPath) {
    if (!IsNonEmptyFile(realPath)) return std::nullopt;
    // A whole MP3 with the LAME tag's gapless length needs no decoder at all:
    // the length is the one libsndfile would give.
    const media::Mp3Walk walk = WalkFile(realPath);
    if (IsWholeStream(walk) && walk.samples > 0) return walk.samples * 1000 / walk.sampleRate;
    SF_INFO info;
    SndPtr f = OpenSound(realPath, info);
    if (!f) return std::nullopt;
    if (!HeaderLengthHolds(info, walk)) return DecodeEveryFrame(f.get(), info);
    // A whole MPEG stream is not decoded here; plain samples are read for
    // one block, so that a file that cannot be read is still refused.
    if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG) return info.frames * 1000 / info.samplerate;
    constexpr sf_count_t kChunk = 1024;
    std::vector<float> buf(static_cast<std::size_t>(kChunk * info.channels));
    const snd::Library* snd = snd::Sndfile();
    if (snd->readfFloat(f.get(), buf.data(), kChunk) <= 0 || snd->error(f.get()) != SF_ERR_NO_ERROR) return std::nullopt;
    return info.frames * 1000 / info.samplerate;
}

int SilentAudioOut::Open(const std::string& realPath, std::int64_t& durationMs) {
    auto length = PlayableLengthMs(realPath);
    if (!length) return 0;
    int handle = nextHandle_++;
    clips_[handle] = Clip{realPath, *length};
    durationMs = *length;
    return handle;
}

void SilentAudioOut::Play(int handle, int volume0to100, bool looping) {
    auto it = clips_.find(handle);
    if (it == clips_.end()) return;
    it->second.volume = std::clamp(volume0to100, 0, 100);
    it->second.looping = looping;
    it->second.playing = true;
}

void SilentAudioOut::SetVolume(int handle, int volume0to100) {
    auto it = clips_.find(handle);
    if (it != clips_.end()) it->second.volume = std::clamp(volume0to100, 0, 100);
}

void SilentAudioOut::Stop(int handle) {
    auto it = clips_.find(handle);
    if (it != clips_.end()) it->second.playing = false;
}

void SilentAudioOut::Close(int handle) { clips_.erase(handle); }

const SilentAudioOut::Clip* SilentAudioOut::Find(int handle) const {
    auto it = clips_.find(handle);
    return it == clips_.end() ? nullptr : &it->second;
}

}  // namespace kv
