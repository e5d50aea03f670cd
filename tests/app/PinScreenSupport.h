// Shared by the PIN screen tests: tapping the real keypad keys, reading the
// stored PIN, looking at the asterisk row of a shot.
#pragma once

#include "PinKeypad.h"
#include "StoreSetup.h"
#include "support/Files.h"
#include "support/Headless.h"
#include "support/Places.h"

#include <filesystem>
#include <string>
#include <vector>

namespace pintest {

// A shot that also counts how much of a region changed.
class Shot : public kvtest::Shot {
public:
    using kvtest::Shot::Shot;
    // How many pixels of the region differ from the same region of `other`.
    int DiffCount(const kvtest::Shot& other, int x, int y, int w, int h) const {
        int n = 0;
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i)
                if (Pixel(i, j) != other.Pixel(i, j)) ++n;
        return n;
    }
};

inline std::string StoredPassword(const kvtest::Device& dev) {
    auto rows = dev.Query("select PASSWORD from PrivateInfo where _ID = 1");
    return rows.empty() ? "<no row>" : rows[0][0];
}

// Script lines tapping the centre of a key (index 0..10 in keypad order).
inline std::string TapKey(int keyIndex) { return places::Tap(places::pin::Key(keyIndex)); }

using places::TapDigits;

inline std::string TapBack() { return places::Tap(places::pin::Back()); }

// The home screen's Start button, which opens the PIN confirmation screen.
inline std::string TapStart() { return places::Tap(places::home::Start); }

// Which of the four asterisk places show something that the empty row does
// not: compares each place of `shot` against a shot of the empty row.
inline std::vector<bool> AsterisksShown(const kvtest::Shot& shot, const kvtest::Shot& emptyRow) {
    std::vector<bool> shown;
    for (int offset : PinKeypad::ASTERISK_OFFSETS)
        shown.push_back(!shot.SameInside(emptyRow, PinKeypad::ASTERISK_X + offset, PinKeypad::ASTERISK_Y, 36, 40));
    return shown;
}

// For each asterisk place, the first column (from a little left of the place)
// where `shot` differs from the empty row in the asterisk band; -1 when none.
// The same glyph drawn at each place, so the columns step as the places do.
inline std::vector<int> AsteriskInkLeft(const kvtest::Shot& shot, const kvtest::Shot& emptyRow) {
    std::vector<int> left;
    for (int offset : PinKeypad::ASTERISK_OFFSETS) {
        int x0 = PinKeypad::ASTERISK_X + offset;
        int found = -1;
        for (int x = x0 - 5; x < x0 + 36 && found < 0; ++x)
            if (!shot.SameInside(emptyRow, x, PinKeypad::ASTERISK_Y, 1, 40)) found = x;
        left.push_back(found);
    }
    return left;
}

// Files under `dir` (recursively) whose bytes contain `needle`, except the
// settings store itself, which holds the digest by design.
inline std::vector<std::string> FilesContaining(const std::filesystem::path& dir, const std::string& needle) {
    std::vector<std::string> hits;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
        if (!e.is_regular_file()) continue;
        if (e.path().filename().string().rfind("kelvora.db", 0) == 0) continue;
        if (kvtest::ReadAll(e.path()).find(needle) != std::string::npos) hits.push_back(e.path().string());
    }
    return hits;
}

}  // namespace pintest
