// What the guard mode tests share: a store with a PIN and contacts, the
// script lines a person would use to get to the guard screen and work it,
// and readers for what comes out (player and recorder events, WAV files).
#pragma once

#include "PinKeypad.h"
#include "support/Headless.h"
#include "support/Places.h"
#include "support/StoreFixture.h"

#include <cairo.h>
#include <sndfile.h>

#include <cstdint>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace guardtest {

struct Store {
    std::string pin = "1234";  // legacy four-digit form, compared directly
    std::string soundIdx = "0";
    std::string emerMsg = "0";
    std::string sensorAdjust = "0";
    std::string msgPopup = "0";  // most tests do not want the notice in the way
    std::vector<std::pair<std::string, std::string>> contacts = {{"Ann", "+15550100"}};
};

inline void Arrange(const kvtest::Device& dev, const Store& s) {
    std::vector<kvtest::ContactRow> contacts;
    for (const auto& [name, phone] : s.contacts) contacts.push_back({name, phone});
    dev.Sql(kvtest::StoreSql(kvtest::SettingsRow{s.pin, s.soundIdx, s.emerMsg, s.sensorAdjust, s.msgPopup}, contacts));
}

inline std::string Setting(const kvtest::Device& dev, const std::string& column) {
    auto rows = dev.Query("select " + column + " from PrivateInfo where _ID = 1");
    return rows.empty() ? "<no row>" : rows[0][0];
}

// Guard screen elements, tapped at their centres.
inline const std::string kTapOn = places::Tap(places::guard::On);
inline const std::string kTapOff = places::Tap(places::guard::Off);
inline const std::string kTapBack = places::Tap(places::guard::Back);
inline const std::string kTapRightArrow = places::Tap(places::guard::RightArrow);
inline const std::string kOpenPanel = places::Tap(places::guard::OpenPanel);
inline const std::string kClosePanel = places::Tap(places::guard::ClosePanel);
inline const std::string kTapMessage = places::Tap(places::guard::Message);
inline const std::string kTapSensor = places::Tap(places::guard::Sensor);
inline const std::string kTapBlackScreen = places::Tap(places::black::Anywhere);

using places::TapDigits;

// Home screen Start, then the PIN: the guard screen is current afterwards.
inline std::string ToGuardScreen(const std::string& pin = "1234") {
    return places::Wait(300) + places::Tap(places::home::Start) + places::Wait(300) + TapDigits(pin) +
           places::Wait(300);
}

// Guard on, then past the five-second arming: the black screen is current and
// the accelerometer is watched.
inline std::string ArmGuard() { return std::string(kTapOn) + "wait 5300\n"; }

// The black screen asks for the PIN; the right one ends guard mode.
inline std::string EnterPinOnBlackScreen(const std::string& pin = "1234") {
    return std::string(kTapBlackScreen) + "wait 300\n" + TapDigits(pin) + "wait 300\n";
}

inline std::vector<kvtest::LogEvent> Ops(const kvtest::RunResult& r, const std::string& ev, const std::string& op) {
    std::vector<kvtest::LogEvent> out;
    for (const auto& e : r.Events(ev))
        if (e.Str("op") == op) out.push_back(e);
    return out;
}

// Alarm starts: plays at the alarm volume.
inline std::vector<kvtest::LogEvent> AlarmPlays(const kvtest::RunResult& r) {
    std::vector<kvtest::LogEvent> out;
    for (const auto& e : Ops(r, "player", "play"))
        if (e.Int("volume") == 90) out.push_back(e);
    return out;
}

inline std::vector<std::string> Recordings(const kvtest::Device& dev) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dev.Home() / "Record"))
        if (e.is_regular_file()) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Pixels of a shot the launcher wrote.
class Picture {
public:
    explicit Picture(const std::filesystem::path& png) : surface_(cairo_image_surface_create_from_png(png.c_str())) {}
    ~Picture() { cairo_surface_destroy(surface_); }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    bool Ok() const {
        return cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS &&
               cairo_image_surface_get_width(surface_) == 240 && cairo_image_surface_get_height(surface_) == 400;
    }
    std::uint32_t At(int x, int y) const {
        const unsigned char* data = cairo_image_surface_get_data(surface_);
        return reinterpret_cast<const std::uint32_t*>(data + y * cairo_image_surface_get_stride(surface_))[x];
    }
    // Pixels of the rectangle that differ from the same rectangle of `other`.
    int DiffCount(const Picture& other, int x, int y, int w, int h) const {
        int n = 0;
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i)
                if (At(i, j) != other.At(i, j)) ++n;
        return n;
    }
    int DiffCount(const Picture& other, const Osp::Graphics::Rectangle& r) const {
        return DiffCount(other, r.x, r.y, r.width, r.height);
    }

private:
    cairo_surface_t* surface_;
};

struct Wav {
    bool ok = false;
    long long frames = 0;
    int sampleRate = 0;
    double Seconds() const { return sampleRate > 0 ? double(frames) / sampleRate : 0.0; }
};

inline Wav ReadWav(const std::filesystem::path& path) {
    Wav w;
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (f == nullptr) return w;
    w.ok = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV;
    w.frames = info.frames;
    w.sampleRate = info.samplerate;
    sf_close(f);
    return w;
}

}  // namespace guardtest
