// The three alarm sounds the application plays in a loop from /Res/mp3.
#pragma once

#include <string>
#include <vector>

namespace kv {

inline constexpr int kSampleRate = 44100;

struct SoundEntry {
    std::string name;  // file name inside Res/mp3
    std::vector<float> (*synthesize)();
};

const std::vector<SoundEntry>& SoundCatalogue();

// Writes 16-bit mono WAV; throws on failure.
void WriteWav(const std::string& path, const std::vector<float>& samples);
// Encodes a WAV file to MP3 with the `lame` command; throws on failure.
void EncodeMp3(const std::string& wavPath, const std::string& mp3Path);

struct DecodedInfo {
    long long frames = 0;
    int sampleRate = 0;
    int channels = 0;
    double seconds() const { return sampleRate ? double(frames) / sampleRate : 0; }
};
// Decodes a sound file with libsndfile (which reads MP3); throws when it cannot.
DecodedInfo ProbeSound(const std::string& path);

}  // namespace kv
