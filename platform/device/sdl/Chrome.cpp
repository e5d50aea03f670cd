/*
 * Draws the phone back to front with cairo, each later shape covering part of the earlier ones.
 * Every shape is a path, then a colour or gradient, then a fill or stroke, which also clears the
 * path for the next one. Positions come from Layout; radii and insets are multiplied by its scale.
 */
#include "device/sdl/Chrome.h"

#include "graphics/Draw.h"

#include <cairo.h>

#include <cmath>

namespace kv::sdl {

namespace {

// Takes 0xRRGGBB: 0xF5A623 splits into 245, 166 and 35, each divided by 255.
void SetColor(cairo_t* cr, unsigned rgb, double a = 1.0) {
    cairo_set_source_rgba(cr, ((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0, a);
}

// Fills the current path, so the caller builds it first. The context holds its own reference to
// the pattern, so ours can be dropped.
void FillVertical(cairo_t* cr, double y0, double y1, unsigned top, unsigned bottom) {
    cairo_pattern_t* g = cairo_pattern_create_linear(0, y0, 0, y1);
    cairo_pattern_add_color_stop_rgb(g, 0, ((top >> 16) & 0xff) / 255.0, ((top >> 8) & 0xff) / 255.0,
                                     (top & 0xff) / 255.0);
    cairo_pattern_add_color_stop_rgb(g, 1, ((bottom >> 16) & 0xff) / 255.0, ((bottom >> 8) & 0xff) / 255.0,
                                     (bottom & 0xff) / 255.0);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
}

constexpr unsigned kBackdropTop = 0x161B24;
constexpr unsigned kBackdropBottom = 0x0E1218;

}  // namespace

void PaintBackdrop(cairo_t* cr, const Layout& l) {
    cairo_rectangle(cr, 0, 0, l.width, l.height);
    FillVertical(cr, 0, l.height, kBackdropTop, kBackdropBottom);
}

void PaintPhone(cairo_t* cr, const Layout& l, int litButton) {
    const double s = l.scale;
    PaintBackdrop(cr, l);

    // The volume buttons first: the body hides their inner half.
    for (int b = 1; b <= 2; ++b) {
        const Rect& r = b == 1 ? l.volumeUp : l.volumeDown;
        // At scale 2 a button is 12 points wide: 8 stick out and 4 lie under the body.
        kv::draw::RoundRectPath(cr, r.x, r.y, r.w, r.h, 1.5 * s);
        SetColor(cr, litButton == b ? 0xF5A623 : 0x4A5263);
        cairo_fill(cr);
    }

    const Rect& b = l.body;
    kv::draw::RoundRectPath(cr, b.x, b.y, b.w, b.h, 26 * s);
    FillVertical(cr, b.y, b.y + b.h, 0x2C313B, 0x1A1D24);
    // Inset by half the line width, so the stroke's outer edge meets the body's edge; the radius
    // shrinks equally to keep the corners parallel.
    kv::draw::RoundRectPath(cr, b.x + 0.75, b.y + 0.75, b.w - 1.5, b.h - 1.5, 26 * s - 0.75);
    SetColor(cr, 0x5A6272);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    kv::draw::RoundRectPath(cr, b.x + 3 * s, b.y + 3 * s, b.w - 6 * s, b.h - 6 * s, 23 * s);
    SetColor(cr, 0x000000, 0.35);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);

    // The glass around the display.
    const Rect& d = l.display;
    kv::draw::RoundRectPath(cr, d.x - 3 * s, d.y - 3 * s, d.w + 6 * s, d.h + 6 * s, 3 * s);
    SetColor(cr, 0x050608);
    cairo_fill(cr);

    const Rect& sp = l.speaker;
    kv::draw::RoundRectPath(cr, sp.x, sp.y, sp.w, sp.h, sp.h / 2.0);
    SetColor(cr, 0x0B0D11);
    cairo_fill(cr);
    cairo_arc(cr, sp.x + sp.w + 14 * s, sp.y + sp.h / 2.0, 2.5 * s, 0, 2 * M_PI);
    SetColor(cr, 0x0B0D11);
    cairo_fill(cr);
    cairo_arc(cr, sp.x + sp.w + 14 * s, sp.y + sp.h / 2.0, 1.0 * s, 0, 2 * M_PI);
    SetColor(cr, 0x23324A);
    cairo_fill(cr);

    const Rect& h = l.homeButton;
    cairo_arc(cr, h.x + h.w / 2.0, h.y + h.h / 2.0, h.w / 2.0 - s, 0, 2 * M_PI);
    SetColor(cr, 0x4A5263);
    cairo_set_line_width(cr, 1.5 * s);
    cairo_stroke(cr);
}

}  // namespace kv::sdl
