#include "graphics/Draw.h"

#include "graphics/Surface.h"
#include "graphics/TextCache.h"

#include <cairo.h>
#include <glib.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

namespace kv::draw {

namespace {

constexpr const char* kFamily = "DejaVu Sans";
// A 240 x 400 display shows a few hundred characters at most; a longer text
// is cut so that shaping it cannot stall the one UI thread.
constexpr std::size_t kMaxTextBytes = 4 * 1024;
constexpr int kMaxTextSize = 512;

PangoContext* Context() {
    // One font map and context for the process: fonts are looked up and
    // cached once, and measuring matches drawing exactly.
    static PangoContext* context = [] {
        PangoFontMap* map = pango_cairo_font_map_new();
        PangoContext* c = pango_font_map_create_context(map);
        g_object_unref(map);  // the context keeps it
        cairo_font_options_t* o = cairo_font_options_create();
        cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_SLIGHT);
        cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_ON);
        pango_cairo_context_set_font_options(c, o);
        cairo_font_options_destroy(o);
        return c;
    }();
    return context;
}

// Lays text out for `scale` display pixels per application pixel, on top of
// `matrix` (null: none), so that hinting and glyph positions are the
// display's own. Scale 1 leaves the context as pango made it.
void SetScaledMatrix(PangoContext* context, const cairo_matrix_t* matrix, int scale) {
    if (scale <= 1 && matrix == nullptr) {
        pango_context_set_matrix(context, nullptr);
        return;
    }
    cairo_matrix_t m;
    if (matrix) m = *matrix;
    else cairo_matrix_init_identity(&m);
    cairo_matrix_t s;
    cairo_matrix_init_scale(&s, scale, scale);
    cairo_matrix_multiply(&m, &m, &s);
    const PangoMatrix pm = {m.xx, m.xy, m.yx, m.yy, m.x0, m.y0};
    pango_context_set_matrix(context, &pm);
}

// Valid UTF-8 without NULs (pango refuses both), at most kMaxTextBytes long.
std::string Sanitise(const std::string& in) {
    gchar* valid = g_utf8_make_valid(in.data(), static_cast<gssize>(in.size()));
    std::string out(valid);  // g_utf8_make_valid turns NUL bytes into U+FFFD
    g_free(valid);
    if (out.size() > kMaxTextBytes) {
        std::size_t cut = kMaxTextBytes;
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
        out.resize(cut);
    }
    return out;
}

// A layout for already sanitised text; the caller unrefs it.
PangoLayout* LayoutIn(PangoContext* context, const std::string& text, const TextStyle& s) {
    PangoLayout* layout = pango_layout_new(context);
    PangoFontDescription* fd = pango_font_description_new();
    pango_font_description_set_family_static(fd, kFamily);
    pango_font_description_set_weight(fd, s.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_absolute_size(fd, std::clamp(s.size, 1.0, double(kMaxTextSize)) * PANGO_SCALE);
    pango_layout_set_font_description(layout, fd);
    pango_font_description_free(fd);
    if (s.width > 0) {
        pango_layout_set_width(layout, s.width * PANGO_SCALE);
        if (s.ellipsize) pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
        else pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    }
    pango_layout_set_alignment(layout, s.centred ? PANGO_ALIGN_CENTER : PANGO_ALIGN_LEFT);
    pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
    return layout;
}

}  // namespace

void SetColor(cairo_t* cr, Rgba c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

void RoundRectPath(cairo_t* cr, double x, double y, double w, double h, double r) {
    r = std::max(0.0, std::min({r, w / 2, h / 2}));
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void FillVertical(cairo_t* cr, double y0, double y1, Rgba top, Rgba bottom) {
    cairo_pattern_t* g = cairo_pattern_create_linear(0, y0, 0, y1);
    cairo_pattern_add_color_stop_rgba(g, 0, top.r, top.g, top.b, top.a);
    cairo_pattern_add_color_stop_rgba(g, 1, bottom.r, bottom.g, bottom.b, bottom.a);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
}

PangoLayout* MakeLayout(cairo_t* cr, const std::string& utf8, const TextStyle& style) {
    // Drawing follows the target's matrix and scale; measuring has only the
    // display's scale, so that it matches drawing. Each has a context of its
    // own that stays as it is, so that kept layouts stay laid out.
    const int scale = cr ? graphics::ScaleOf(cairo_get_target(cr)) : graphics::DisplayScale();
    cairo_matrix_t m;
    cairo_matrix_init_identity(&m);
    if (cr) cairo_get_matrix(cr, &m);
    m.x0 = m.y0 = 0;  // whole-pixel offsets shape alike
    PangoContext* context = textcache::ContextFor(
        Context(), {m.xx * scale, m.yx * scale, m.xy * scale, m.yy * scale}, cr == nullptr, [&](PangoContext* c) {
            if (cr) {
                pango_cairo_update_context(cr, c);
                if (scale > 1) SetScaledMatrix(c, &m, scale);
            } else {
                SetScaledMatrix(c, nullptr, scale);
            }
        });
    return textcache::Find(context, utf8, style, [&] { return LayoutIn(context, Sanitise(utf8), style); });
}

void ShowLayout(cairo_t* cr, PangoLayout* layout, double x, double y, Rgba color) {
    cairo_save(cr);
    SetColor(cr, color);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
    // show_layout leaves the move_to behind; the next path must not join it.
    cairo_new_path(cr);
    cairo_restore(cr);
}

int DrawText(cairo_t* cr, int x, int y, const std::string& utf8, double size, Rgba color, bool bold, int maxWidth,
             bool centred) {
    if (cr == nullptr || size <= 0 || utf8.empty()) return 0;
    TextStyle s;
    s.size = size;
    s.bold = bold;
    s.width = maxWidth;
    s.centred = centred && maxWidth > 0;
    PangoLayout* layout = MakeLayout(cr, utf8, s);
    if (color.a > 0) ShowLayout(cr, layout, x, y, color);
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    g_object_unref(layout);
    return w;
}

void DrawLabel(cairo_t* cr, const std::string& utf8, int size, bool bold, Rgba color, int x, int y, int w, int h,
               bool centred) {
    if (utf8.empty() || w <= 0) return;
    TextStyle s;
    s.size = size;
    s.bold = bold;
    s.width = w;
    s.ellipsize = true;
    s.centred = centred;
    PangoLayout* layout = MakeLayout(cr, utf8, s);
    const double baseline = pango_layout_get_baseline(layout) / double(PANGO_SCALE);
    const double top = std::round(y + h / 2.0 + size * kCapHeight / 2 - baseline);
    ShowLayout(cr, layout, x, top, color);
    g_object_unref(layout);
}

PangoLayout* MakeLineLayout(const std::string& utf8, double size, int width) {
    // Its own context: the shared one follows each drawing's matrix, and a
    // change there would make pango lay every kept layout out again. Lists
    // draw at whole-pixel offsets, where the two shape alike.
    static PangoContext* context = [] {
        PangoContext* c = pango_font_map_create_context(pango_context_get_font_map(Context()));
        pango_cairo_context_set_font_options(c, pango_cairo_context_get_font_options(Context()));
        return c;
    }();
    // At the display's scale; changed only when the device's scale does.
    static int contextScale = 1;
    if (graphics::DisplayScale() != contextScale) {
        contextScale = graphics::DisplayScale();
        SetScaledMatrix(context, nullptr, contextScale);
    }
    TextStyle s;
    s.size = size;
    s.width = width;
    s.ellipsize = width > 0;
    return LayoutIn(context, Sanitise(utf8), s);
}

void ShowLineLayout(cairo_t* cr, PangoLayout* layout, int x, int y, Rgba color) {
    if (cr != nullptr && layout != nullptr && color.a > 0) ShowLayout(cr, layout, x, y, color);
}

void MeasureText(const std::string& utf8, double size, bool bold, int maxWidth, int& width, int& height) {
    width = 0;
    height = 0;
    if (size <= 0 || utf8.empty()) return;
    TextStyle s;
    s.size = size;
    s.bold = bold;
    s.width = maxWidth;
    PangoLayout* layout = MakeLayout(nullptr, utf8, s);
    pango_layout_get_pixel_size(layout, &width, &height);
    g_object_unref(layout);
}

int FittingSize(const std::string& utf8, bool bold, int width, int from, int to) {
    for (int size = from; size > to; --size) {
        int w = 0, h = 0;
        MeasureText(utf8, size, bold, -1, w, h);
        if (w <= width) return size;
    }
    return to;
}

}  // namespace kv::draw
