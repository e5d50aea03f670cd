// Where a person touches each screen, by name, and the script lines that do
// it. Taken from the screens' own constants where they publish them; the rest
// are written here once, so a test says `Tap(places::guard::On)` and a moved
// button is mended in one place.
#pragma once

#include "MainForm.h"
#include "MyInfoForm.h"
#include "PinKeypad.h"

#include <osp/graphics.h>

#include <string>

namespace places {

using Osp::Graphics::Point;
using Osp::Graphics::Rectangle;

inline Point Centre(const Rectangle& r) { return Point(r.x + r.width / 2, r.y + r.height / 2); }

// Script lines.
inline std::string At(const Point& p) { return std::to_string(p.x) + " " + std::to_string(p.y); }
inline std::string Tap(const Point& p) { return "tap " + At(p) + "\n"; }
inline std::string Tap(const Rectangle& r) { return Tap(Centre(r)); }
inline std::string Press(const Point& p) { return "press " + At(p) + "\n"; }
inline std::string Press(const Rectangle& r) { return Press(Centre(r)); }
inline std::string Release(const Point& p) { return "release " + At(p) + "\n"; }
inline std::string Release(const Rectangle& r) { return Release(Centre(r)); }
inline std::string Drag(const Point& from, const Point& to) { return "drag " + At(from) + " " + At(to) + "\n"; }
inline std::string Wait(long long ms) { return "wait " + std::to_string(ms) + "\n"; }

// The whole display.
namespace screen {
inline const Rectangle BelowStatusBar(0, 19, 240, 381);
inline const Point TopLeft(0, 0);
inline const Point BottomRight(239, 399);
inline const Point Middle(120, 200);
}  // namespace screen

// The title bar's corner buttons, the same on every screen that has them.
namespace titlebar {
inline const Rectangle BackButton(5, 24, 53, 27);
inline const Rectangle CloseButton(182, 24, 53, 27);
inline const Point Back = Centre(BackButton);
inline const Point Close = Centre(CloseButton);
}  // namespace titlebar

// The home screen's rectangles are the screen's own statics, set as the
// program starts: build script lines from them inside a test or a function,
// never in a namespace-scope initialiser.
namespace home {
inline const Rectangle& Start = MainForm::START_RECT;
inline const Rectangle& Emergency = MainForm::EMERGENCY_RECT;
inline const Rectangle& PersonalInfo = MainForm::PERSONAL_INFO_RECT;
inline const Rectangle& Tutorial = MainForm::TUTORIAL_RECT;
inline const Point Nowhere(10, 300);  // beside every button
}  // namespace home

// The PIN keypad of both PIN screens.
namespace pin {
inline Rectangle Key(int index) { return ComputePinKeyRects()[index]; }
inline Rectangle Digit(char d) { return Key(d == '0' ? 9 : d - '1'); }
inline Rectangle Back() { return Key(PIN_KEY_BACK_INDEX); }
}  // namespace pin

// Taps each digit's key at its centre.
inline std::string TapDigits(const std::string& digits) {
    std::string s;
    for (char c : digits) s += Tap(pin::Digit(c));
    return s;
}

namespace tutorial {
inline const Point Back = titlebar::Back;
inline const Point Picture(30, 200);
inline const Point PictureLow(120, 380);
inline const Point PictureHigh(120, 80);
}  // namespace tutorial

namespace guard {
inline const Point Back = titlebar::Back;
inline const Point Recordings(219, 37);
inline const Point RightArrow(212, 247);
inline const Point On(72, 335);
inline const Point Off(169, 335);
inline const Point OpenPanel(120, 386);   // the tab at the bottom
inline const Point ClosePanel(120, 336);  // the tab above the open panel
inline const Point Message(76, 368);      // on the open panel
inline const Point Sensor(166, 368);      // on the open panel
}  // namespace guard

// Guard mode's black screen: any touch asks for the PIN.
namespace black {
inline const Point Anywhere = screen::Middle;
}  // namespace black

namespace myinfo {
// The four text labels, each tapped a little right of its middle, and the
// row of the background each sits in.
inline const Rectangle PasswordLabel(85, 117, 200, 20);
inline const Rectangle ContactsLabel(48, 163, 200, 20);
inline const Rectangle SoundsLabel(75, 209, 200, 20);
inline const Rectangle MessageLabel(47, 255, 200, 20);
inline Rectangle Row(const Rectangle& label) { return MyInfoForm::RowOf(label); }
inline Point OnLabel(const Rectangle& label) { return Point(120, label.y + label.height / 2); }
inline const Point Back = titlebar::Back;
inline const Point Password = OnLabel(PasswordLabel);
inline const Point Contacts = OnLabel(ContactsLabel);
inline const Point Sounds = OnLabel(SoundsLabel);
inline const Point Message = OnLabel(MessageLabel);
inline const Point Save(122, 359);
inline const Point MessageField(119, 185);  // in the message popup
inline const Point Nowhere = home::Nowhere;
}  // namespace myinfo

namespace password {
inline const Point Done = titlebar::Close;
inline const Point Nowhere(120, 100);
}  // namespace password

// The contact picker.
namespace picker {
inline const Point Close = titlebar::Close;
inline const Point SearchField(99, 78);
inline const Point Search(218, 78);
inline const Point ListLow(120, 390);
inline const Point ListHigh(120, 110);
}  // namespace picker

}  // namespace places
