// A sound output that proves each clip decodes and reports its length but
// makes no sound: the headless device's, and the window's when it has no
// sound device.
#pragma once

#include "device/Device.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace kv {

class SilentAudioOut : public IAudioOut {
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

// A sound file's length in milliseconds as a full decode with libsndfile
// would give it, taken from the header where the file shows the header true
// (and its first samples decode); nothing when the file is missing, empty or
// cannot be decoded.
std::optional<std::int64_t> PlayableLengthMs(const std::string& realPath);

}  // namespace kv
