// Shared by the PIN screen tests: arranging the store, tapping the real keypad
// keys, and looking at the asterisk row of a shot.
#pragma once

#include "PinKeypad.h"
#include "support/Headless.h"

#include <cairo.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace pintest {

// The settings store as the application creates it, with the given PASSWORD
// and contacts (name, phone) in row order.
inline void ArrangeStore(const kvtest::Device& dev, const std::string& password,
                         const std::vector<std::pair<std::string, std::string>>& contacts = {}) {
    std::string sql =
        "CREATE TABLE IF NOT EXISTS PrivateInfo ( _ID INTEGER PRIMARY KEY AUTOINCREMENT, PASSWORD VARCHAR(4), "
        "EMER_SOUND_IDX VARCHAR(1), EMER_MSG VARCHAR(100), SENSOR_ADJUST VARCHAR(1), MSG_POPUP VARCHAR(1) );"
        "CREATE TABLE IF NOT EXISTS EMERGENCY_CONTACT ( _ID INTEGER PRIMARY KEY AUTOINCREMENT, NAME VARCHAR(20), "
        "PHONE VARCHAR(20) );"
        "INSERT INTO PrivateInfo VALUES ('1', '" + password + "', '0', '0', '0', '1');";
    for (const auto& [name, phone] : contacts)
        sql += "INSERT INTO EMERGENCY_CONTACT (NAME, PHONE) VALUES ('" + name + "', '" + phone + "');";
    dev.Sql(sql);
}

inline std::string StoredPassword(const kvtest::Device& dev) {
    auto rows = dev.Query("select PASSWORD from PrivateInfo where _ID = 1");
    return rows.empty() ? "<no row>" : rows[0][0];
}

// Script lines tapping the centre of a key (index 0..10 in keypad order).
inline std::string TapKey(int keyIndex) {
    auto r = ComputePinKeyRects()[keyIndex];
    return "tap " + std::to_string(r.x + r.width / 2) + " " + std::to_string(r.y + r.height / 2) + "\n";
}

inline std::string TapDigits(const std::string& digits) {
    std::string s;
    for (char c : digits) s += TapKey(c == '0' ? 9 : c - '1');
    return s;
}

inline std::string TapBack() { return TapKey(PIN_KEY_BACK_INDEX); }

// The home screen's Start button, which opens the PIN confirmation screen.
inline const char* kTapStart = "tap 120 130\n";

// Pixels of a PNG shot (ARGB32), for comparing regions.
class Shot {
public:
    explicit Shot(const std::filesystem::path& png)
        : surface_(cairo_image_surface_create_from_png(png.c_str())) {}
    ~Shot() { cairo_surface_destroy(surface_); }
    Shot(const Shot&) = delete;
    Shot& operator=(const Shot&) = delete;

    bool Ok() const {
        return cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS &&
               cairo_image_surface_get_width(surface_) == 240 && cairo_image_surface_get_height(surface_) == 400;
    }
    uint32_t At(int x, int y) const {
        auto* data = cairo_image_surface_get_data(surface_);
        int stride = cairo_image_surface_get_stride(surface_);
        return reinterpret_cast<const uint32_t*>(data + y * stride)[x] & 0xFFFFFFu;
    }
    // How many pixels of the region differ from the same region of `other`.
    int DiffCount(const Shot& other, int x, int y, int w, int h) const {
        int n = 0;
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i)
                if (At(i, j) != other.At(i, j)) ++n;
        return n;
    }

private:
    cairo_surface_t* surface_;
};

// Which of the four asterisk places show something that the empty row does
// not: compares each place of `shot` against a shot of the empty row.
inline std::vector<bool> AsterisksShown(const Shot& shot, const Shot& emptyRow) {
    std::vector<bool> shown;
    for (int offset : PinKeypad::ASTERISK_OFFSETS)
        shown.push_back(shot.DiffCount(emptyRow, PinKeypad::ASTERISK_X + offset, PinKeypad::ASTERISK_Y, 36, 40) > 20);
    return shown;
}

inline std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Files under `dir` (recursively) whose bytes contain `needle`, except the
// settings store itself, which holds the digest by design.
inline std::vector<std::string> FilesContaining(const std::filesystem::path& dir, const std::string& needle) {
    std::vector<std::string> hits;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
        if (!e.is_regular_file()) continue;
        if (e.path().filename().string().rfind("kelvora.db", 0) == 0) continue;
        if (ReadFile(e.path()).find(needle) != std::string::npos) hits.push_back(e.path().string());
    }
    return hits;
}

}  // namespace pintest
