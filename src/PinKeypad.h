// The drawn eleven-key PIN pad shared by both PIN screens: digit keys 1..9, 0
// and a back (clear) key, plus the asterisk row that shows how many digits
// have been typed. It holds no PIN logic; its screen decides what a key means.
#pragma once

#include "ImageButton.h"
#include "SettingsStore.h"

#include <osp/base.h>
#include <osp/graphics.h>
#include <osp/media.h>

#include <array>

// Keys in their fixed order: 1, 2, ..., 9, 0, back.
constexpr int PIN_KEY_COUNT = 11;
constexpr int PIN_KEY_BACK_INDEX = 10;

// The key rectangles, laid out by rule: key 1 at (37, 167), 55 x 46; each next
// key of a row starts at the right edge of the one before; each row's first
// key starts under the first key of the row above. The 0 key is twice as wide.
std::array<Osp::Graphics::Rectangle, PIN_KEY_COUNT> ComputePinKeyRects();

// The digit a key types (index 0..8 -> 1..9, index 9 -> 0), or -1 for back.
int PinKeyDigit(int keyIndex);

// Overwrites the characters of a string of typed digits before emptying it, so
// the digits do not linger in its buffer.
void WipeDigits(Osp::Base::String& digits);

// Reads the stored PIN of both PIN screens into `storedPin`: emptied when no
// PIN is set ("0"), and no copy of it left behind.
SettingsStore::Found ReadStoredPin(const SettingsStore& store, Osp::Base::String& storedPin);

// After `typed` was accepted for `storedPin`: a PIN kept in the clear by an
// older version is kept as a digest from now on. One that cannot be written
// now is tried again the next time it is accepted.
void KeepPinAsDigest(const SettingsStore& store, const Osp::Base::String& storedPin, const Osp::Base::String& typed);

class PinKeypad {
public:
    // What a release did.
    enum ReleaseAction {
        RELEASE_NONE = -1,   // no key passed: every mark cleared, nothing typed
        RELEASE_BACK = 10,   // the back key: the screen clears its entry
        // 0..9: the digit typed
    };

    PinKeypad();
    ~PinKeypad();
    PinKeypad(const PinKeypad&) = delete;
    PinKeypad& operator=(const PinKeypad&) = delete;

    // The 22 images, normal before pressed, in key order.
    void DecodeBitmaps(const Osp::Media::Image& image);
    void ReleaseBitmaps();

    // Marks the first key containing the point; true when one was marked (the
    // screen then redraws).
    bool Press(const Osp::Graphics::Point& point);
    // Applies the release rule; returns the digit typed, RELEASE_BACK or
    // RELEASE_NONE. The screen redraws in every case.
    int Release(const Osp::Graphics::Point& point);

    // The keys, then `count` asterisks (0..4).
    void Draw(Osp::Graphics::Canvas& canvas, int count) const;

    bool IsPressed(int keyIndex) const { return keys[keyIndex].IsPressed(); }

    static constexpr int ASTERISK_X = 47;
    static constexpr int ASTERISK_Y = 114;
    static constexpr int ASTERISK_FONT_SIZE = 38;
    static constexpr std::array<int, 4> ASTERISK_OFFSETS = {0, 42, 85, 127};

private:
    std::array<ImageButton, PIN_KEY_COUNT> keys;
    Osp::Graphics::Point asteriskOrigin;
};
