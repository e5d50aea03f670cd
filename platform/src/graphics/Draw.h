// Drawing primitives under every picture the platform paints itself: colours,
// rounded rectangles and text. Text goes through pango, so fontconfig finds
// a font for any script DejaVu Sans lacks.
#pragma once

#include <string>

typedef struct _cairo cairo_t;
typedef struct _PangoLayout PangoLayout;

namespace kv::draw {

struct Rgba {
    double r, g, b, a;
};

constexpr Rgba Hex(unsigned rgb, double a = 1.0) {
    return {((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0, a};
}

void SetColor(cairo_t* cr, Rgba c);

// A rounded rectangle as the current path (the radius is clamped to fit).
void RoundRectPath(cairo_t* cr, double x, double y, double w, double h, double r);

// Fills the current path with a vertical gradient from y0 to y1.
void FillVertical(cairo_t* cr, double y0, double y1, Rgba top, Rgba bottom);

// DejaVu's cap height is 0.73 em; labels are centred on it, which looks
// centred for lower case and other scripts too.
constexpr double kCapHeight = 0.73;

struct TextStyle {
    double size = 14;
    bool bold = false;
    int width = -1;  // > 0: wrap (or ellipsize) at this width
    bool ellipsize = false;
    bool centred = false;
};

// A layout of `utf8` (made valid and cut to a length that shapes quickly),
// following `cr`'s matrix; null `cr`: for measuring. Kept for the next
// frame (graphics/TextCache.h): the caller unrefs it (g_object_unref) and
// changes only a pango_layout_copy of it.
PangoLayout* MakeLayout(cairo_t* cr, const std::string& utf8, const TextStyle& style);
// Draws a layout with its top-left at (x, y).
void ShowLayout(cairo_t* cr, PangoLayout* layout, double x, double y, Rgba color);

// Text with its top-left corner at (x, y); size is in pixels. Returns the
// layout's width.
int DrawText(cairo_t* cr, int x, int y, const std::string& utf8, double size, Rgba color, bool bold = false,
             int maxWidth = -1, bool centred = false);
// One line of text in the box (x, y, w, h), its cap height centred
// vertically; too wide a text is ellipsized to the box.
void DrawLabel(cairo_t* cr, const std::string& utf8, int size, bool bold, Rgba color, int x, int y, int w, int h,
               bool centred);
// One line of text laid out once, for drawing many times: ellipsized at
// `width` when it would not fit. The caller unrefs it (g_object_unref).
PangoLayout* MakeLineLayout(const std::string& utf8, double size, int width);
// Draws such a layout with its top-left at (x, y).
void ShowLineLayout(cairo_t* cr, PangoLayout* layout, int x, int y, Rgba color);
// Width and height of a text as DrawText would draw it.
void MeasureText(const std::string& utf8, double size, bool bold, int maxWidth, int& width, int& height);
// The largest size from `from` down to `to` at which one line of the text
// fits `width`; `to` when none does.
int FittingSize(const std::string& utf8, bool bold, int width, int from, int to);

}  // namespace kv::draw
