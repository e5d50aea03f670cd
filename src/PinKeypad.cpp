#include "PinKeypad.h"

#include "PinDigest.h"
#include "ScreenDrawing.h"

using namespace Osp::Base;
using namespace Osp::Graphics;

namespace {

constexpr int FIRST_KEY_X = 37;
constexpr int FIRST_KEY_Y = 167;
constexpr int KEY_WIDTH = 55;
constexpr int KEY_HEIGHT = 46;
constexpr int KEYS_PER_ROW = 3;

// Image names in key order; each has a _normal and a _pressed picture.
constexpr const wchar_t* KEY_IMAGE_NAMES[PIN_KEY_COUNT] = {
    L"btn_password_1", L"btn_password_2", L"btn_password_3", L"btn_password_4",
    L"btn_password_5", L"btn_password_6", L"btn_password_7", L"btn_password_8",
    L"btn_password_9", L"btn_password_0", L"btn_password_back",
};

// A key owns all four of its edges, so a point on the edge two keys share is
// on both, and the table order gives it to the earlier key. (The platform's
// Rectangle::Contains leaves out the right and bottom edges, which would
// hand every shared edge to the later key.)
bool KeyContains(const Rectangle& key, const Point& p) {
    return p.x >= key.x && p.y >= key.y && p.x <= key.x + key.width && p.y <= key.y + key.height;
}

}  // namespace

std::array<Rectangle, PIN_KEY_COUNT> ComputePinKeyRects() {
    std::array<Rectangle, PIN_KEY_COUNT> rects;
    // The 0 key (index 9) spans two columns, so the back key falls under 3, 6, 9.
    for (int i = 0; i < PIN_KEY_COUNT; ++i) {
        int width = (i == 9) ? 2 * KEY_WIDTH : KEY_WIDTH;
        if (i == 0) {
            rects[i].SetBounds(FIRST_KEY_X, FIRST_KEY_Y, width, KEY_HEIGHT);
        } else if (i % KEYS_PER_ROW == 0) {
            const Rectangle& above = rects[i - KEYS_PER_ROW];
            rects[i].SetBounds(above.x, above.y + above.height, width, KEY_HEIGHT);
        } else {
            const Rectangle& before = rects[i - 1];
            rects[i].SetBounds(before.x + before.width, before.y, width, KEY_HEIGHT);
        }
    }
    return rects;
}

int PinKeyDigit(int keyIndex) {
    if (keyIndex >= 0 && keyIndex < 9) return keyIndex + 1;
    if (keyIndex == 9) return 0;
    return -1;
}

void WipeDigits(String& digits) {
    // Assigning a same-length filler reuses the buffer, overwriting the digits.
    String filler;
    for (int i = 0; i < digits.GetLength(); ++i) filler.Append(L'#');
    digits = filler;
    digits.Clear();
}

SettingsStore::Found ReadStoredPin(const SettingsStore& store, String& storedPin) {
    SettingsStore::Settings settings;
    const SettingsStore::Found found = store.ReadSettings(settings);
    if (found == SettingsStore::Found::ROWS) {
        WipeDigits(storedPin);
        if (IsPinSet(settings.password)) storedPin = settings.password;
    }
    WipeDigits(settings.password);
    return found;
}

void KeepPinAsDigest(const SettingsStore& store, const String& storedPin, const String& typed) {
    if (!IsLegacyPin(storedPin)) return;
    const String digest = MakePinDigest(typed);
    if (!digest.IsEmpty()) store.WriteSetting(SettingsStore::PASSWORD, digest);
}

PinKeypad::PinKeypad() : asteriskOrigin(ASTERISK_X, ASTERISK_Y) {
    const std::array<Rectangle, PIN_KEY_COUNT> rects = ComputePinKeyRects();
    for (int i = 0; i < PIN_KEY_COUNT; ++i) keys[i].SetBounds(rects[i]);
}

PinKeypad::~PinKeypad() { ReleaseBitmaps(); }

void PinKeypad::DecodeBitmaps(const Osp::Media::Image& image) {
    for (int i = 0; i < PIN_KEY_COUNT; ++i)
        keys[i].DecodeBitmaps(image, KEY_IMAGE_NAMES[i]);
}

void PinKeypad::ReleaseBitmaps() {
    for (ImageButton& key : keys) key.ReleaseBitmaps();
}

bool PinKeypad::Press(const Point& point) {
    for (ImageButton& key : keys) {
        if (KeyContains(key.Bounds(), point)) {
            key.Hold();
            return true;
        }
    }
    return false;
}

int PinKeypad::Release(const Point& point) {
    for (int i = 0; i < PIN_KEY_COUNT; ++i) {
        if (keys[i].IsPressed() && KeyContains(keys[i].Bounds(), point)) {
            keys[i].Cancel();
            return i == PIN_KEY_BACK_INDEX ? RELEASE_BACK : PinKeyDigit(i);
        }
    }
    for (ImageButton& key : keys) key.Cancel();
    return RELEASE_NONE;
}

void PinKeypad::Draw(Canvas& canvas, int count) const {
    for (const ImageButton& key : keys) key.Draw(canvas);

    SetTextFont(canvas, ASTERISK_FONT_SIZE);
    int shown = count < 0 ? 0 : (count > 4 ? 4 : count);
    for (int n = 0; n < shown; ++n) {
        DrawTextAt(canvas, Point(asteriskOrigin.x + ASTERISK_OFFSETS[n], asteriskOrigin.y), L"*",
                   Color(0, 0, 0, 255));
    }
}
