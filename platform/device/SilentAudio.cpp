/*
 * Keeps clips in a map by handle and plays nothing. Open first decodes the whole file through
 * DecodedLengthMs, so a handle is given only for a file that decoded to its end with at least one
 * frame. Play, SetVolume, Stop and Close then just change or erase that record, which Find
 * exposes.
 */
#include "device/SilentAudio.h"
#include "device/SoundFile.h"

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
    // libsndfile wants the format field zero before opening for reading, and DecodedLengthMs
    // passes `info` uninitialised.
    info = {};
    SndPtr f(sf_open(path.c_str(), SFM_READ, &info));
    if (!f) return nullptr;
    // Callers divide by the rate and size their buffers by the channel count, so both must be
    // positive; the cap of 64 bounds those buffers.
    if (info.samplerate <= 0 || info.channels <= 0 || info.channels > 64) return nullptr;
    return f;
}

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
    // The loop ends the same way at end of file and on an error, so sf_error has to tell them
    // apart.
    if (sf_error(f.get()) != SF_ERR_NO_ERROR || frames == 0) return std::nullopt;
    // Rounds down to whole milliseconds: 1000 frames at 44100 Hz give 22.
    return frames * 1000 / info.samplerate;
}

int SilentAudioOut::Open(const std::string& realPath, std::int64_t& durationMs) {
    auto length = DecodedLengthMs(realPath);
    if (!length) return 0;
    // Numbers start at 1 and are not reused, which keeps 0 free for failure and a closed handle
    // unknown.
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
