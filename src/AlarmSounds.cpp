/*
 * Opens an alarm sound on a player by trying resource files in turn, then a two-second WAV tone
 * computed in memory. The path table decides which numbers count as a choice. The tone reads no
 * file; it is built on first need and kept for later calls.
 */
#include "AlarmSounds.h"

#include <cmath>
#include <cstdint>

using namespace Osp::Base;

namespace {

// Both bounds must follow the cases in AlarmSoundPath: a case outside them is never tried as a
// substitute.
constexpr int FIRST_SOUND = 1;
constexpr int LAST_SOUND = 3;

constexpr int SIREN_RATE = 22050;
constexpr int SIREN_SECONDS = 2;
constexpr double SIREN_LOW_HZ = 650.0;
constexpr double SIREN_HIGH_HZ = 1300.0;

// Lowest byte first, as WAV requires: 22050 (0x5622) in 4 bytes gives 22 56 00 00.
void PutLittleEndian(std::vector<unsigned char>& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

void PutTag(std::vector<unsigned char>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

std::vector<unsigned char> MakeSiren() {
    const std::uint32_t frames = SIREN_RATE * SIREN_SECONDS;
    const std::uint32_t dataBytes = frames * 2;
    std::vector<unsigned char> wav;
    wav.reserve(44 + dataBytes);
    PutTag(wav, "RIFF");
    // The RIFF size leaves out its own first 8 bytes: 36 + 88200 = 88236 in a file of 88244.
    PutLittleEndian(wav, 36 + dataBytes, 4);
    PutTag(wav, "WAVE");
    PutTag(wav, "fmt ");
    PutLittleEndian(wav, 16, 4);
    PutLittleEndian(wav, 1, 2);  // PCM
    PutLittleEndian(wav, 1, 2);  // mono
    PutLittleEndian(wav, SIREN_RATE, 4);
    PutLittleEndian(wav, SIREN_RATE * 2, 4);
    PutLittleEndian(wav, 2, 2);
    PutLittleEndian(wav, 16, 2);
    PutTag(wav, "data");
    PutLittleEndian(wav, dataBytes, 4);

    // Up for one second and down for the next, the phase carried on so the
    // sweep has no clicks and the loop joins where it started.
    const double pi = std::acos(-1.0);
    double phase = 0.0;
    for (std::uint32_t i = 0; i < frames; ++i) {
        const double along = double(i % SIREN_RATE) / SIREN_RATE;
        const double rise = (i / SIREN_RATE) % 2 == 0 ? along : 1.0 - along;
        // Over both seconds `rise` averages one half, so the phase ends after 975 * 2 = 1950 whole
        // cycles.
        phase += 2.0 * pi * (SIREN_LOW_HZ + (SIREN_HIGH_HZ - SIREN_LOW_HZ) * rise) / SIREN_RATE;
        // A peak of 26000 stays inside the 16-bit limit of 32767.
        const auto sample = static_cast<std::int16_t>(std::lround(26000.0 * std::sin(phase)));
        PutLittleEndian(wav, static_cast<std::uint16_t>(sample), 2);
    }
    return wav;
}

}  // namespace

String AlarmSoundPath(int soundIdx) {
    switch (soundIdx) {
        case 1: return L"/Res/mp3/alert_sound.mp3";
        case 2: return L"/Res/mp3/fire_alram.mp3";
        case 3: return L"/Res/mp3/police_siren.mp3";
        default: return String();
    }
}

const std::vector<unsigned char>& SirenWav() {
    static const std::vector<unsigned char> siren = MakeSiren();
    return siren;
}

result OpenAlarmSound(Osp::Media::Player& player, int soundIdx) {
    // Choice 2 gives the order 2, 1, 3; an unknown 7 gives 1, 2, 3.
    std::vector<int> order;
    if (!AlarmSoundPath(soundIdx).IsEmpty()) order.push_back(soundIdx);
    for (int other = FIRST_SOUND; other <= LAST_SOUND; ++other)
        if (other != soundIdx) order.push_back(other);
    for (int sound : order)
        if (player.OpenFile(AlarmSoundPath(sound), false) == E_SUCCESS) return E_SUCCESS;
    const std::vector<unsigned char>& siren = SirenWav();
    return player.OpenBuffer(siren.data(), static_cast<int>(siren.size()), false);
}
