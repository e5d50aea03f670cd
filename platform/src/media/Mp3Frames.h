// The frame headers of an MPEG audio stream, walked without decoding: enough
// to know whether a file is one whole stream whose length its Xing (or Info)
// frame states.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kv::media {

struct Mp3Walk {
    bool whole = false;        // frame after frame from the start to the end (or an ID3v1 tag)
    std::int64_t frames = 0;   // audio frames walked (the Xing frame not counted)
    std::int64_t stated = -1;  // the frame count the Xing frame states, -1 without one
    // The stated frames' samples less the encoder's delay and padding, as a
    // LAME tag after the Xing frame gives them (what a gapless decoder
    // plays); -1 without one.
    std::int64_t samples = -1;
    int sampleRate = 0;
};

// An ID3v2 tag at the start is stepped over; anything else that is not a
// frame, a change of version, layer or rate, a free-format frame or one cut
// short ends the walk with `whole` false.
Mp3Walk WalkMp3Frames(const unsigned char* data, std::size_t size);

}  // namespace kv::media
