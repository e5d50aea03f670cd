// Any bytes as an MPEG audio stream: the walk ends inside the bytes, and
// what it calls whole is frames laid end to end.
#include "FuzzCheck.h"
#include "media/Mp3Frames.h"

#include <cstdint>

using kvfuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const kv::media::Mp3Walk walk = kv::media::WalkMp3Frames(data, size);
    Check(walk.frames >= 0 && walk.stated >= -1, "counts out of range");
    // The smallest frame is more than four bytes.
    Check(walk.frames <= static_cast<std::int64_t>(size / 4), "more frames than the bytes hold");
    if (walk.whole) Check(walk.sampleRate >= 8000 && walk.sampleRate <= 48000, "whole without a rate");
    if (walk.samples >= 0) Check(walk.samples > 0 && walk.samples <= walk.stated * 1152, "more samples than frames");
    return 0;
}
