// The one look of everything the platform draws itself: the indicator bar,
// popups, message boxes, buttons, check buttons and labels' text.
#pragma once

#include "graphics/Draw.h"

#include <osp/graphics.h>

#include <string>
#include <vector>

namespace kv::theme {

using draw::Hex;
using draw::Rgba;

// The palette: dark navy surfaces, light text, a warm amber accent.
namespace pal {
constexpr Rgba kSurface = Hex(0x24324A);
constexpr Rgba kSurfaceLo = Hex(0x1F2B41);
constexpr Rgba kTitleTop = Hex(0x30405C);
constexpr Rgba kTitleBottom = Hex(0x293751);
constexpr Rgba kRaisedTop = Hex(0x3C4D6C);
constexpr Rgba kRaisedBottom = Hex(0x2F3D58);
constexpr Rgba kFrameLine = Hex(0xFFFFFF, 0.20);
constexpr Rgba kHighlight = Hex(0xFFFFFF, 0.10);
constexpr Rgba kEdgeDark = Hex(0x000000, 0.45);
constexpr Rgba kAccent = Hex(0xF5A623);
constexpr Rgba kAccentHi = Hex(0xFFBE4D);
constexpr Rgba kAccentLo = Hex(0xD1860C);
constexpr Rgba kAccentInk = Hex(0x1B2230);  // text on amber
constexpr Rgba kText = Hex(0xFFFFFF);
constexpr Rgba kTextDim = Hex(0xC9D1DD);
constexpr Rgba kMarkIdle = Hex(0x8D99AD);
constexpr Rgba kWell = Hex(0x18202E);  // the inside of an empty check box
constexpr Rgba kBarTop = Hex(0x141A25);
constexpr Rgba kBarBottom = Hex(0x0D1118);
}  // namespace pal

// The drawing primitives the look is made of.
using draw::DrawText;
using draw::MakeLineLayout;
using draw::MeasureText;
using draw::RoundRectPath;
using draw::ShowLineLayout;

// The bar across the top 19 pixels of indicator forms: time "HH:MM" and a
// battery; a small lit-bulb mark while the display is held on.
void PaintIndicatorBar(cairo_t* cr, int width, int hour, int minute, bool screenHeld);

constexpr int kPopupTitleHeight = 34;
constexpr int kPopupBorder = 4;
// The popup frame at (0,0) of the given size, with or without a title band.
void PaintPopupFrame(cairo_t* cr, int width, int height, const std::string& title, bool hasTitle);

// A dimming veil over the whole display behind modal windows, but for
// `hidden` (empty: none), where the window painted next covers it whole.
void PaintVeil(cairo_t* cr, int width, int height, const Osp::Graphics::Rectangle& hidden = {});
// The part of a popup's (or a message box's) window, on the display, that
// its opaque body covers whole: all but the rows of its rounded corners.
Osp::Graphics::Rectangle WindowInterior(const Osp::Graphics::Rectangle& bounds, bool messageBox);

struct MessageBoxLayout {
    Osp::Graphics::Rectangle box;                   // on the display
    Osp::Graphics::Rectangle textArea;              // on the display
    std::vector<Osp::Graphics::Rectangle> buttons;  // on the display, in order
};
// Centred on the display; `buttonTexts` may be empty (timed box).
MessageBoxLayout LayoutMessageBox(const std::string& title, const std::string& text,
                                  const std::vector<std::string>& buttonTexts);
void PaintMessageBox(cairo_t* cr, const MessageBoxLayout& layout, const std::string& title,
                     const std::string& text);

void PaintButton(cairo_t* cr, int width, int height, const std::string& text, bool pressed);
void PaintCheckButton(cairo_t* cr, int width, int height, const std::string& text, bool radio, bool selected,
                      bool pressed);

}  // namespace kv::theme
