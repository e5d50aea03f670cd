// A window drawn round its opaque body: shadow, body, title band, border;
// kept from frame to frame.
#include "ui/WindowLook.h"

#include "graphics/PictureCache.h"
#include "ui/Theme.h"

#include <cairo.h>
#include <glib.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kv::theme {

namespace {

using draw::DrawLabel;
using draw::FillVertical;
using draw::FittingSize;
using draw::MakeLayout;
using draw::SetColor;
using draw::ShowLayout;
using draw::TextStyle;

constexpr int kTitleSize = 15;

// A soft shadow under a rounded window: rings of falling alpha, a little
// lower than the window so it reads as lit from above.
void Shadow(cairo_t* cr, double x, double y, double w, double h, double r)
{
    cairo_save(cr);
    for (int i = 6; i >= 1; --i) {
        RoundRectPath(cr, x - i, y - i + 3, w + 2 * i, h + 2 * i, r + i);
        SetColor(cr, Hex(0x000000, 0.035 * (7 - i) / 1.5));
        cairo_fill(cr);
    }
    cairo_restore(cr);
}

// The shadow where a window of radius r at (x, y) leaves it to be seen: its
// rings cut where their sides run straight, so that cairo rasterizes only
// rows and columns round the edge, not each ring's whole extent. Each ring's
// pieces are its own path's pixels: the arcs are the same arcs, the cuts lie
// on pixel edges across straight sides, and the middle is whole pixels.
void EdgeShadow(cairo_t* cr, int x, int y, int w, int h, int r)
{
    const int top = y + 3 + r;         // below every ring's upper arcs
    const int bottom = y + h + 3 - r;  // above every ring's lower arcs
    cairo_save(cr);
    for (int i = 6; i >= 1; --i) {
        const double rr = r + i;
        SetColor(cr, Hex(0x000000, 0.035 * (7 - i) / 1.5));
        // Filled one by one: cairo's work is a fill's extent.
        cairo_move_to(cr, x - i, top);
        cairo_arc(cr, x + r, top, rr, M_PI, 3 * M_PI / 2);
        cairo_arc(cr, x + w - r, top, rr, -M_PI / 2, 0);
        cairo_close_path(cr);
        cairo_fill(cr);
        cairo_move_to(cr, x + w + i, bottom);
        cairo_arc(cr, x + w - r, bottom, rr, 0, M_PI / 2);
        cairo_arc(cr, x + r, bottom, rr, M_PI / 2, M_PI);
        cairo_close_path(cr);
        cairo_fill(cr);
        // Between them only the sides: the window covers the rest.
        cairo_rectangle(cr, x - i, top, i + r, bottom - top);
        cairo_rectangle(cr, x + w - r, top, r + i, bottom - top);
        cairo_fill(cr);
    }
    cairo_restore(cr);
}

// A 1-pixel line just inside a rounded rectangle's edge.
void InnerBorder(cairo_t* cr, double x, double y, double w, double h, double r, Rgba c)
{
    RoundRectPath(cr, x + 0.5, y + 0.5, w - 1, h - 1, std::max(0.0, r - 0.5));
    SetColor(cr, c);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
}

// The title of a window centred in its band. Long titles first shrink, then
// take two lines, and are ellipsized only as a last resort.
void DrawTitle(cairo_t* cr, const std::string& title, int x, int y, int width, int height)
{
    const int inner = width - 16;
    if (title.empty() || inner <= 0) {
        return;
    }
    const int single = FittingSize(title, true, inner, kTitleSize, 12);
    int w = 0, h = 0;
    MeasureText(title, single, true, -1, w, h);
    if (w <= inner) {
        DrawLabel(cr, title, single, true, pal::kText, x + 8, y, inner, height, true);
        return;
    }
    for (int size = 13; size >= 11; --size) {
        TextStyle s;
        s.size = size;
        s.bold = true;
        s.width = inner;
        s.centred = true;
        PangoLayout* layout = MakeLayout(cr, title, s);
        int lw = 0, lh = 0;
        pango_layout_get_pixel_size(layout, &lw, &lh);
        if ((pango_layout_get_line_count(layout) <= 2 && lh <= height - 2) || size == 11) {
            if (lh > height - 2) {
                // A copy: the kept layout stays as it is for the next frame.
                PangoLayout* cut = pango_layout_copy(layout);
                g_object_unref(layout);
                layout = cut;
                pango_layout_set_height(layout, -2);  // two lines at most, the rest ellipsized
                pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
                pango_layout_get_pixel_size(layout, &lw, &lh);
            }
            ShowLayout(cr, layout, x + 8, y + std::floor((height - lh) / 2.0), pal::kText);
            g_object_unref(layout);
            return;
        }
        g_object_unref(layout);
    }
}

// A window's body: rounded surface, optional title band, border.
void PaintBody(cairo_t* cr, int x, int y, int width, int height, int radius, const std::string& title,
               bool hasTitle)
{
    RoundRectPath(cr, x, y, width, height, radius);
    FillVertical(cr, y, y + height, pal::kSurface, pal::kSurfaceLo);

    if (hasTitle) {
        const int band = std::min(kPopupTitleHeight, height);
        cairo_save(cr);
        RoundRectPath(cr, x, y, width, height, radius);
        cairo_clip(cr);
        cairo_rectangle(cr, x, y, width, band);
        FillVertical(cr, y, y + band, pal::kTitleTop, pal::kTitleBottom);
        // A dark hairline then the amber rule: the band reads as a header
        // without a heavy divider.
        cairo_rectangle(cr, x, y + band - 2, width, 1);
        SetColor(cr, Hex(0x000000, 0.25));
        cairo_fill(cr);
        cairo_rectangle(cr, x, y + band - 1, width, 1);
        SetColor(cr, Hex(0xF5A623, 0.85));
        cairo_fill(cr);
        cairo_restore(cr);
        DrawTitle(cr, title, x, y, width, band - 2);
    } else {
        // Without a title the amber rule crowns the window instead.
        cairo_save(cr);
        RoundRectPath(cr, x, y, width, height, radius);
        cairo_clip(cr);
        cairo_rectangle(cr, x, y, width, 3);
        SetColor(cr, pal::kAccent);
        cairo_fill(cr);
        cairo_restore(cr);
    }

    // Light from above: a highlight along the top inside edge.
    cairo_save(cr);
    RoundRectPath(cr, x, y, width, height, radius);
    cairo_clip(cr);
    cairo_rectangle(cr, x, y + 1, width, 1);
    SetColor(cr, pal::kHighlight);
    cairo_fill(cr);
    cairo_restore(cr);
    InnerBorder(cr, x, y, width, height, radius, pal::kFrameLine);
}

// The body as a kept picture at (x, y), for where it is opaque (within the
// current clip).
void PaintKeptBody(cairo_t* cr, int x, int y, int width, int height, int radius, const std::string& title,
                   bool hasTitle)
{
    cairo_save(cr);
    cairo_translate(cr, x, y);
    const std::string key = "window " + std::to_string(width) + "x" + std::to_string(height) + " r" +
                            std::to_string(radius) + (hasTitle ? " title " + title : " untitled");
    picturecache::Paint(
        cr, key, width, height, [&](cairo_t* pc) { PaintBody(pc, 0, 0, width, height, radius, title, hasTitle); },
        true);
    cairo_restore(cr);
}

// The part of a window's body that covers what is under it whole: all but
// its rounded corners, as the current path.
void CoveredPath(cairo_t* cr, int x, int y, int width, int height, int r)
{
    cairo_move_to(cr, x + r, y);
    cairo_line_to(cr, x + width - r, y);
    cairo_line_to(cr, x + width - r, y + r);
    cairo_line_to(cr, x + width, y + r);
    cairo_line_to(cr, x + width, y + height - r);
    cairo_line_to(cr, x + width - r, y + height - r);
    cairo_line_to(cr, x + width - r, y + height);
    cairo_line_to(cr, x + r, y + height);
    cairo_line_to(cr, x + r, y + height - r);
    cairo_line_to(cr, x, y + height - r);
    cairo_line_to(cr, x, y + r);
    cairo_line_to(cr, x + r, y + r);
    cairo_close_path(cr);
}

// A window: shadow, then body. The body is opaque, so only its rounded
// corners show what is under it: the shadow is drawn only outside the
// covered part, the body there is a kept picture, and the corners are drawn
// afresh over the shadow. The clips are whole-pixel rectangles, so every
// pixel comes out as drawing it all in order gives.
void PaintWindowAfresh(cairo_t* cr, int x, int y, int width, int height, int radius, const std::string& title,
                       bool hasTitle)
{
    const int r = std::clamp(radius, 0, std::min(width, height) / 2);
    if (r == radius) {
        EdgeShadow(cr, x, y, width, height, r);
    } else {
        Shadow(cr, x, y, width, height, radius);
    }

    cairo_save(cr);
    CoveredPath(cr, x, y, width, height, r);
    cairo_clip(cr);
    PaintKeptBody(cr, x, y, width, height, radius, title, hasTitle);
    cairo_restore(cr);

    if (r > 0) {
        cairo_save(cr);
        cairo_rectangle(cr, x, y, r, r);
        cairo_rectangle(cr, x + width - r, y, r, r);
        cairo_rectangle(cr, x, y + height - r, r, r);
        cairo_rectangle(cr, x + width - r, y + height - r, r, r);
        cairo_clip(cr);
        PaintBody(cr, x, y, width, height, radius, title, hasTitle);
        cairo_restore(cr);
    }
}

}  // namespace

void PaintWindow(cairo_t* cr, int x, int y, int width, int height, int radius, const std::string& title,
                 bool hasTitle)
{
    char size[64];
    std::snprintf(size, sizeof size, "window %d %d %d %d r%d ", x, y, width, height, radius);
    const std::string key = size + (hasTitle ? "title " + title : std::string("untitled"));
    // Only a band round the edge shows what is under the window: the bands
    // are kept with the pixels under them (the shadow's rings reach 6 pixels
    // out and 9 below), and between them lies the opaque body.
    const int r = std::clamp(radius, 0, std::min(width, height) / 2);
    const double side = height - 2.0 * r;
    const picturecache::Area bands[4] = {{x - 8.0, y - 8.0, width + 16.0, 8.0 + r},
                                         {x - 8.0, double(y + height - r), width + 16.0, r + 12.0},
                                         {x - 8.0, double(y + r), 8.0, side},
                                         {double(x + width), double(y + r), 8.0, side}};
    for (const auto& band : bands) {
        if (band.height <= 0) continue;
        picturecache::PaintOver(cr, key, &band, [&](cairo_t* c) {
            PaintWindowAfresh(c, x, y, width, height, radius, title, hasTitle);
        });
    }
    if (side > 0) {
        cairo_save(cr);
        cairo_rectangle(cr, x, y + r, width, side);
        cairo_clip(cr);
        PaintKeptBody(cr, x, y, width, height, radius, title, hasTitle);
        cairo_restore(cr);
    }
}

}  // namespace kv::theme
