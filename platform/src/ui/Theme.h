// The one look of everything the platform draws itself: the indicator bar,
// popups, message boxes, buttons, check buttons and labels' text.
#pragma once

#include <osp/graphics.h>

#include <string>
#include <vector>

namespace kv::theme {

struct Rgba {
    double r, g, b, a;
};

// Text with pango (font fallback for any script); (x, y) is the top-left
// corner of the layout. size is in pixels. Returns the layout's width.
int DrawText(cairo_t* cr, int x, int y, const std::string& utf8, double size, Rgba color, bool bold = false,
             int maxWidth = -1, bool centred = false);
// Width and height of a text as DrawText would draw it.
void MeasureText(const std::string& utf8, double size, bool bold, int maxWidth, int& width, int& height);

// The bar across the top 19 pixels of indicator forms: time "HH:MM" and a
// battery; a small lit-bulb mark while the display is held on.
void PaintIndicatorBar(cairo_t* cr, int width, int hour, int minute, bool screenHeld);

constexpr int kPopupTitleHeight = 34;
constexpr int kPopupBorder = 4;
// The popup frame at (0,0) of the given size, with or without a title band.
void PaintPopupFrame(cairo_t* cr, int width, int height, const std::string& title, bool hasTitle);

// A dimming veil over the whole display behind modal windows.
void PaintVeil(cairo_t* cr, int width, int height);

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
