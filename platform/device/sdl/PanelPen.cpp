/*
 * Draws and measures short UTF-8 text through cairo, with a single pango layout that the pen owns
 * and a context it borrows. Text, Label and Width first go through Prepare, which sets font,
 * width, ellipsis, alignment and string anew, so no setting leaks from one call into the next.
 */
#include "device/sdl/PanelPen.h"

#include <cairo.h>
#include <glib.h>
#include <pango/pangocairo.h>

#include <cmath>

namespace kv::sdl {

void SetColor(cairo_t* cr, Rgb c) { cairo_set_source_rgb(cr, c.r, c.g, c.b); }

Pen::Pen(cairo_t* cr) : cr_(cr), layout_(pango_cairo_create_layout(cr)) {
    cairo_font_options_t* o = cairo_font_options_create();
    cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_SLIGHT);
    pango_cairo_context_set_font_options(pango_layout_get_context(layout_), o);
    cairo_font_options_destroy(o);
    pango_layout_context_changed(layout_);
}

Pen::~Pen() { g_object_unref(layout_); }

int Pen::Text(double x, double y, const std::string& utf8, Rgb color, const Style& s) {
    Prepare(utf8, s);
    SetColor(cr_, color);
    cairo_move_to(cr_, x, y);
    pango_cairo_show_layout(cr_, layout_);
    // Drops the current point left by the move, since a following cairo_arc would otherwise be
    // joined to it by a line.
    cairo_new_path(cr_);
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout_, &w, &h);
    return w;
}

int Pen::Width(const std::string& utf8, const Style& s) {
    Prepare(utf8, s);
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout_, &w, &h);
    return w;
}

void Pen::Label(const Rect& box, const std::string& utf8, Rgb color, Style s) {
    s.width = box.w;
    Prepare(utf8, s);
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout_, &w, &h);
    SetColor(cr_, color);
    // Rounded to a whole unit: a text 15 high in a box at y 100 of height 26 would start at 105.5
    // and goes to 106.
    cairo_move_to(cr_, box.x, std::round(box.y + (box.h - h) / 2.0));
    pango_cairo_show_layout(cr_, layout_);
    cairo_new_path(cr_);
}

void Pen::Prepare(const std::string& utf8, const Style& s) {
    PangoFontDescription* fd = pango_font_description_new();
    pango_font_description_set_family_static(fd, s.mono ? "DejaVu Sans Mono" : "DejaVu Sans");
    pango_font_description_set_weight(fd, s.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_absolute_size(fd, s.size * PANGO_SCALE);
    pango_layout_set_font_description(layout_, fd);
    pango_font_description_free(fd);
    // A width of -1 switches pango's line width off, so centring and flush right need a style that
    // gives a width.
    pango_layout_set_width(layout_, s.width > 0 ? s.width * PANGO_SCALE : -1);
    pango_layout_set_ellipsize(layout_, s.width > 0 ? PANGO_ELLIPSIZE_END : PANGO_ELLIPSIZE_NONE);
    pango_layout_set_alignment(layout_, s.centre ? PANGO_ALIGN_CENTER
                                        : s.right ? PANGO_ALIGN_RIGHT
                                                  : PANGO_ALIGN_LEFT);
    // Pango refuses invalid UTF-8 with a warning; show the rest of the text.
    gchar* valid = g_utf8_make_valid(utf8.data(), static_cast<gssize>(utf8.size()));
    pango_layout_set_text(layout_, valid, -1);
    g_free(valid);
}

}  // namespace kv::sdl
