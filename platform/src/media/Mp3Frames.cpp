#include "media/Mp3Frames.h"

#include <cstring>

namespace kv::media {

namespace {

// kbit/s by [layer I, II, III][index]; index 0 (free format) is not walked.
constexpr int kBitrateV1[3][15] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
};
constexpr int kBitrateV2[3][15] = {
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
};

struct Header {
    int version = 0;  // the header's two bits: 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    int layer = 0;    // 1, 2 or 3
    int sampleRate = 0;
    bool mono = false;
    std::size_t length = 0;  // the whole frame's bytes, header included
};

bool ParseHeader(const unsigned char* h, Header& out) {
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return false;
    const int version = (h[1] >> 3) & 3;
    const int layerBits = (h[1] >> 1) & 3;
    const int bitrateIndex = h[2] >> 4;
    const int rateIndex = (h[2] >> 2) & 3;
    if (version == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) return false;
    static constexpr int kRates[3] = {44100, 48000, 32000};
    const int divisor = version == 3 ? 1 : version == 2 ? 2 : 4;
    out.version = version;
    out.layer = 4 - layerBits;
    out.sampleRate = kRates[rateIndex] / divisor;
    out.mono = (h[3] >> 6) == 3;
    const long kbps = (version == 3 ? kBitrateV1 : kBitrateV2)[out.layer - 1][bitrateIndex];
    const long padding = (h[2] >> 1) & 1;
    if (out.layer == 1) out.length = static_cast<std::size_t>((12000 * kbps / out.sampleRate + padding) * 4);
    else if (out.layer == 3 && version != 3) out.length = static_cast<std::size_t>(72000 * kbps / out.sampleRate + padding);
    else out.length = static_cast<std::size_t>(144000 * kbps / out.sampleRate + padding);
    return out.length >= 4;
}

std::uint32_t Be32(const unsigned char* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// The frame count a Xing or Info frame states (it follows the side
// information of a layer III frame), -1 when the frame is none; `samples`
// from the LAME tag after it, when there is one.
std::int64_t XingFrames(const unsigned char* frame, const Header& h, std::int64_t& samples) {
    if (h.layer != 3) return -1;
    const std::size_t at = 4 + (h.version == 3 ? (h.mono ? 17 : 32) : (h.mono ? 9 : 17));
    if (at + 12 > h.length) return -1;
    const unsigned char* tag = frame + at;
    if (std::memcmp(tag, "Xing", 4) != 0 && std::memcmp(tag, "Info", 4) != 0) return -1;
    const std::uint32_t flags = Be32(tag + 4);
    if ((flags & 1) == 0) return -1;  // no frame count in it
    const std::int64_t frames = Be32(tag + 8);
    // Frames, then bytes, table of contents and quality, each when flagged.
    const std::size_t lame = at + 8 + 4 + (flags & 2 ? 4 : 0) + (flags & 4 ? 100 : 0) + (flags & 8 ? 4 : 0);
    if (lame + 24 <= h.length && std::memcmp(frame + lame, "LAME", 4) == 0) {
        const unsigned char* d = frame + lame + 21;
        const int delay = d[0] << 4 | d[1] >> 4;
        const int padding = (d[1] & 0x0F) << 8 | d[2];
        const int perFrame = h.layer == 3 && h.version != 3 ? 576 : 1152;
        const std::int64_t all = frames * perFrame - delay - padding;
        if (all > 0) samples = all;
    }
    return frames;
}

// The bytes of an ID3v2 tag at the start (0 without one).
std::size_t Id3v2Length(const unsigned char* data, std::size_t size) {
    if (size < 10 || std::memcmp(data, "ID3", 3) != 0) return 0;
    std::size_t body = 0;
    for (int i = 6; i < 10; ++i) {
        if (data[i] & 0x80) return 0;
        body = body << 7 | data[i];
    }
    const bool footer = data[5] & 0x10;
    return 10 + body + (footer ? 10 : 0);
}

}  // namespace

Mp3Walk WalkMp3Frames(const unsigned char* data, std::size_t size) {
    Mp3Walk walk;
    std::size_t at = Id3v2Length(data, size);
    Header first;
    bool seenFirst = false;
    for (;;) {
        if (at == size || (size - at == 128 && std::memcmp(data + at, "TAG", 3) == 0)) {
            walk.whole = seenFirst;
            return walk;
        }
        Header h;
        if (at > size || size - at < 4 || !ParseHeader(data + at, h) || h.length > size - at) return walk;
        if (!seenFirst) {
            seenFirst = true;
            first = h;
            walk.sampleRate = h.sampleRate;
            walk.stated = XingFrames(data + at, h, walk.samples);
            if (walk.stated < 0) ++walk.frames;
        } else {
            if (h.version != first.version || h.layer != first.layer || h.sampleRate != first.sampleRate)
                return walk;
            ++walk.frames;
        }
        at += h.length;
    }
}

}  // namespace kv::media
