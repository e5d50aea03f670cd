/*
 * Draws text, gradients, paths and small vector icons onto a cairo context that the caller owns.
 * Text goes through MakeLayout, which fixes the font and its options, and is then either measured
 * or handed to ShowLayout. The path functions only append a shape for the caller to paint, while
 * the icons build their own path and use it up, so no other path should be pending when one is
 * called. Many functions leave their colour, line width or caps set on the context, and callers
 * must not count on the earlier ones.
 */
#include "paint.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

namespace kv {

namespace {

// Cap height of DejaVu Sans as a fraction of the em; labels are centred on it
// so that "ON", "5" and "Back" all sit in the optical middle of their buttons.
constexpr double kCapHeight = 0.729;

// Fixed font options: the pictures must not depend on the building machine's
// fontconfig preferences (subpixel order, hinting), or they would differ
// between machines.
PangoLayout* MakeLayout(cairo_t* cr, std::string_view utf8, const Text& st)
{
    PangoLayout* layout = pango_cairo_create_layout(cr);
    cairo_font_options_t* fo = cairo_font_options_create();
    cairo_font_options_set_antialias(fo, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_ON);
    pango_cairo_context_set_font_options(pango_layout_get_context(layout), fo);
    cairo_font_options_destroy(fo);
    // The layout has to be told that its context's font options changed, or it may keep what it
    // worked out before.
    pango_layout_context_changed(layout);

    PangoFontDescription* fd = pango_font_description_from_string("DejaVu Sans");
    pango_font_description_set_weight(fd, st.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    // An absolute size is in device units, not points, so the resolution plays no part. Pango
    // counts in units of 1/1024, so a size of 12 becomes 12288.
    pango_font_description_set_absolute_size(fd, st.size * PANGO_SCALE);
    pango_layout_set_font_description(layout, fd);
    pango_font_description_free(fd);

    pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
    // Without a wrap width the text breaks only at its own newlines and center has no effect. With
    // one, lines break between words, so a single word wider than wrapWidth sticks out.
    if (st.wrapWidth > 0) {
        pango_layout_set_width(layout, static_cast<int>(st.wrapWidth * PANGO_SCALE));
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
        if (st.center) pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
    }
    if (st.lineGap != 0) pango_layout_set_spacing(layout, static_cast<int>(st.lineGap * PANGO_SCALE));
    return layout;
}

void ShowLayout(cairo_t* cr, PangoLayout* layout, double x, double y, Rgba c)
{
    cairo_save(cr);
    SetColor(cr, c);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
}

// Strokes and uses up the current path. Round caps add half of lineWidth beyond each open end, so
// icons reach slightly past their nominal size.
void Stroke(cairo_t* cr, double lineWidth, Rgba c)
{
    SetColor(cr, c);
    cairo_set_line_width(cr, lineWidth);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
}

}  // namespace

void SetColor(cairo_t* cr, Rgba c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

void RoundRectPath(cairo_t* cr, double x, double y, double w, double h, double r)
{
    RoundRectPath(cr, x, y, w, h, r, r, r, r);
}

// Appends one closed outline, clockwise on screen from the top right corner, and paints nothing.
// Adjacent radii must fit together into the side they share, or the arcs overlap.
void RoundRectPath(cairo_t* cr, double x, double y, double w, double h, double tl, double tr,
                   double br, double bl)
{
    // Drops the current point. Otherwise the first arc would be joined to it by a stray line.
    cairo_new_sub_path(cr);
    // The straight sides come from cairo_arc itself, which draws a line from the previous point to
    // its start. With x = y = 0, w = 100 and tr = 10 this arc runs from (90, 0) to (100, 10).
    if (tr > 0) cairo_arc(cr, x + w - tr, y + tr, tr, -kPi / 2, 0);
    else cairo_line_to(cr, x + w, y);
    if (br > 0) cairo_arc(cr, x + w - br, y + h - br, br, 0, kPi / 2);
    else cairo_line_to(cr, x + w, y + h);
    if (bl > 0) cairo_arc(cr, x + bl, y + h - bl, bl, kPi / 2, kPi);
    else cairo_line_to(cr, x, y + h);
    if (tl > 0) cairo_arc(cr, x + tl, y + tl, tl, kPi, 3 * kPi / 2);
    else cairo_line_to(cr, x, y);
    cairo_close_path(cr);
}

// y is the top tip and y + h the bottom tip. The left side repeats the factors of the right one
// mirrored, so both must be changed together. For y = 0 and h = 100 the sides are vertical from 10
// to 46.
void ShieldPath(cairo_t* cr, double cx, double y, double w, double h)
{
    const double l = cx - w / 2, r = cx + w / 2;
    cairo_new_sub_path(cr);
    cairo_move_to(cr, cx, y);
    cairo_curve_to(cr, cx + 0.16 * w, y + 0.07 * h, cx + 0.34 * w, y + 0.10 * h, r, y + 0.10 * h);
    cairo_line_to(cr, r, y + 0.46 * h);
    cairo_curve_to(cr, r, y + 0.74 * h, cx + 0.22 * w, y + 0.90 * h, cx, y + h);
    cairo_curve_to(cr, cx - 0.22 * w, y + 0.90 * h, l, y + 0.74 * h, l, y + 0.46 * h);
    cairo_line_to(cr, l, y + 0.10 * h);
    cairo_curve_to(cr, cx - 0.34 * w, y + 0.10 * h, cx - 0.16 * w, y + 0.07 * h, cx, y);
    cairo_close_path(cr);
}

// Fills the path the caller has built. Above y0 and below y1 the end colours simply continue, as
// cairo pads gradients by default.
void FillVertical(cairo_t* cr, double y0, double y1, Rgba top, Rgba bottom)
{
    cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
    cairo_pattern_add_color_stop_rgba(p, 0, top.r, top.g, top.b, top.a);
    cairo_pattern_add_color_stop_rgba(p, 1, bottom.r, bottom.g, bottom.b, bottom.a);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
}

void FillRectVertical(cairo_t* cr, double x, double y, double w, double h, Rgba top, Rgba bottom)
{
    cairo_rectangle(cr, x, y, w, h);
    FillVertical(cr, y, y + h, top, bottom);
}

void InnerBorder(cairo_t* cr, double x, double y, double w, double h, double r, Rgba c)
{
    cairo_save(cr);
    RoundRectPath(cr, x + 0.5, y + 0.5, w - 1, h - 1, r > 0.5 ? r - 0.5 : 0);
    SetColor(cr, c);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    cairo_restore(cr);
}

void Glow(cairo_t* cr, double cx, double cy, double radius, Rgba c)
{
    cairo_pattern_t* p = cairo_pattern_create_radial(cx, cy, 0, cx, cy, radius);
    cairo_pattern_add_color_stop_rgba(p, 0, c.r, c.g, c.b, c.a);
    // The alpha falls quickly first and then tails off. With alpha 0.8 and radius 40 it is 0.28 at
    // 22 from the centre and 0 at the rim.
    cairo_pattern_add_color_stop_rgba(p, 0.55, c.r, c.g, c.b, c.a * 0.35);
    cairo_pattern_add_color_stop_rgba(p, 1, c.r, c.g, c.b, 0);
    cairo_set_source(cr, p);
    cairo_arc(cr, cx, cy, radius, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
}

// x and y are the top left corner of the text. Returns its height in whole pixels, wrapped lines
// included, so that the caller can place the next block below.
double DrawText(cairo_t* cr, std::string_view utf8, double x, double y, const Text& st)
{
    PangoLayout* layout = MakeLayout(cr, utf8, st);
    ShowLayout(cr, layout, x, y, st.color);
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    g_object_unref(layout);
    return h;
}

double TextWidth(cairo_t* cr, std::string_view utf8, const Text& st)
{
    PangoLayout* layout = MakeLayout(cr, utf8, st);
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    g_object_unref(layout);
    return w;
}

double TextHeight(cairo_t* cr, std::string_view utf8, const Text& st)
{
    PangoLayout* layout = MakeLayout(cr, utf8, st);
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    g_object_unref(layout);
    return h;
}

void DrawLabelLeft(cairo_t* cr, std::string_view utf8, double x, double cy, const Text& st)
{
    PangoLayout* layout = MakeLayout(cr, utf8, st);
    const double baseline = pango_layout_get_baseline(layout) / double(PANGO_SCALE);
    // cy is the middle of the capitals, so the baseline lies half a cap height below it: size 20
    // at cy = 50 gives 57.29, rounded to 57 to put the letters' feet on a whole pixel. ShowLayout
    // wants the top of the layout, hence the subtraction that follows.
    const double baselineY = std::round(cy + kCapHeight * st.size / 2);
    ShowLayout(cr, layout, std::round(x), baselineY - baseline, st.color);
    g_object_unref(layout);
}

void DrawLabel(cairo_t* cr, std::string_view utf8, double cx, double cy, const Text& st)
{
    PangoLayout* layout = MakeLayout(cr, utf8, st);
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    const double baseline = pango_layout_get_baseline(layout) / double(PANGO_SCALE);
    const double baselineY = std::round(cy + kCapHeight * st.size / 2);
    // Dividing by 2.0 keeps the half pixel of an odd width until the rounding: w = 35 at cx = 100
    // starts at 82.5, rounded to 83.
    ShowLayout(cr, layout, std::round(cx - w / 2.0), baselineY - baseline, st.color);
    g_object_unref(layout);
}

void IconChevron(cairo_t* cr, double cx, double cy, double s, Dir dir, double lw, Rgba c)
{
    const double a = s / 4, b = s / 2;
    switch (dir) {
    case Dir::Left:
        cairo_move_to(cr, cx + a, cy - b); cairo_line_to(cr, cx - a, cy); cairo_line_to(cr, cx + a, cy + b);
        break;
    case Dir::Right:
        cairo_move_to(cr, cx - a, cy - b); cairo_line_to(cr, cx + a, cy); cairo_line_to(cr, cx - a, cy + b);
        break;
    case Dir::Up:
        cairo_move_to(cr, cx - b, cy + a); cairo_line_to(cr, cx, cy - a); cairo_line_to(cr, cx + b, cy + a);
        break;
    case Dir::Down:
        cairo_move_to(cr, cx - b, cy - a); cairo_line_to(cr, cx, cy + a); cairo_line_to(cr, cx + b, cy - a);
        break;
    }
    Stroke(cr, lw, c);
}

void IconLock(cairo_t* cr, double cx, double cy, double s, bool closed, Rgba body, Rgba hole)
{
    const double bw = 0.74 * s, bh = 0.52 * s;
    // The body sits below cy to make room for the shackle. With s = 100 the closed lock reaches
    // from 46.5 above cy to 46 below it, so it looks centred; opening lifts the top by 14 more.
    const double bx = cx - bw / 2, by = cy - bh / 2 + 0.2 * s;
    const double sr = 0.23 * s, lw = 0.11 * s;
    // Shackle: closed it enters the body on both sides; open it is lifted and
    // swung so that its left leg stands free.
    cairo_save(cr);
    const double lift = closed ? 0 : 0.14 * s;
    // The closed leg runs 1 into the body, which is painted later and hides the end. Open, it
    // stops 0.16 * s above the body, 8 for s = 50.
    cairo_move_to(cr, cx - sr, closed ? by + 1 : by - lift - 0.02 * s);
    cairo_line_to(cr, cx - sr, by - 0.12 * s - lift);
    cairo_arc(cr, cx, by - 0.12 * s - lift, sr, kPi, 2 * kPi);
    cairo_line_to(cr, cx + sr, by + 1);
    SetColor(cr, body);
    cairo_set_line_width(cr, lw);
    // Set explicitly because an earlier Stroke leaves round caps on the context, which would
    // lengthen the free leg.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_stroke(cr);
    RoundRectPath(cr, bx, by, bw, bh, 0.1 * s);
    SetColor(cr, body);
    cairo_fill(cr);
    cairo_arc(cr, cx, by + bh * 0.42, 0.075 * s, 0, 2 * kPi);
    SetColor(cr, hole);
    cairo_fill(cr);
    cairo_rectangle(cr, cx - 0.035 * s, by + bh * 0.42, 0.07 * s, bh * 0.32);
    cairo_fill(cr);
    cairo_restore(cr);
}

void IconEnvelope(cairo_t* cr, double cx, double cy, double w, double h, double lw, Rgba c)
{
    const double x = cx - w / 2, y = cy - h / 2;
    RoundRectPath(cr, x, y, w, h, 2);
    Stroke(cr, lw, c);
    cairo_move_to(cr, x + lw, y + lw);
    cairo_line_to(cr, cx, cy + h * 0.08);
    cairo_line_to(cr, x + w - lw, y + lw);
    Stroke(cr, lw, c);
}

void IconPerson(cairo_t* cr, double cx, double cy, double s, Rgba c)
{
    SetColor(cr, c);
    cairo_arc(cr, cx, cy - 0.2 * s, 0.2 * s, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_save(cr);
    cairo_move_to(cr, cx - 0.38 * s, cy + 0.46 * s);
    cairo_curve_to(cr, cx - 0.38 * s, cy + 0.08 * s, cx - 0.2 * s, cy + 0.04 * s, cx, cy + 0.04 * s);
    cairo_curve_to(cr, cx + 0.2 * s, cy + 0.04 * s, cx + 0.38 * s, cy + 0.08 * s, cx + 0.38 * s, cy + 0.46 * s);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_restore(cr);
}

void IconContacts(cairo_t* cr, double cx, double cy, double s, Rgba front, Rgba back)
{
    IconPerson(cr, cx + 0.2 * s, cy - 0.04 * s, 0.78 * s, back);
    IconPerson(cr, cx - 0.1 * s, cy + 0.04 * s, 0.9 * s, front);
}

void IconBook(cairo_t* cr, double cx, double cy, double s, Rgba c)
{
    const double w = 0.44 * s, h = 0.62 * s, t = cy - h / 2;
    // side mirrors one page about the spine at cx. Both pages are stroked as one path, so a
    // translucent colour does not build up where they share the spine.
    for (int side : {-1, 1}) {
        cairo_move_to(cr, cx, t + 0.06 * s);
        cairo_curve_to(cr, cx + side * w * 0.4, t - 0.02 * s, cx + side * w * 0.8, t, cx + side * w, t + 0.04 * s);
        cairo_line_to(cr, cx + side * w, t + h);
        cairo_curve_to(cr, cx + side * w * 0.8, t + h - 0.04 * s, cx + side * w * 0.4, t + h - 0.06 * s, cx, t + h + 0.02 * s);
        cairo_close_path(cr);
    }
    Stroke(cr, 0.08 * s, c);
    for (int i = 1; i <= 2; ++i) {
        const double ly = t + h * (0.22 + 0.22 * i) - 0.05 * s;
        cairo_move_to(cr, cx + 0.1 * s, ly); cairo_line_to(cr, cx + w - 0.1 * s, ly);
        cairo_move_to(cr, cx - 0.1 * s, ly); cairo_line_to(cr, cx - w + 0.1 * s, ly);
    }
    Stroke(cr, 0.05 * s, WithAlpha(c, 0.8));
}

void IconSpeaker(cairo_t* cr, double cx, double cy, double s, int waves, Rgba c)
{
    const double x = cx - 0.42 * s;
    SetColor(cr, c);
    cairo_move_to(cr, x, cy - 0.13 * s);
    cairo_line_to(cr, x + 0.16 * s, cy - 0.13 * s);
    cairo_line_to(cr, x + 0.38 * s, cy - 0.34 * s);
    cairo_line_to(cr, x + 0.38 * s, cy + 0.34 * s);
    cairo_line_to(cr, x + 0.16 * s, cy + 0.13 * s);
    cairo_line_to(cr, x, cy + 0.13 * s);
    cairo_close_path(cr);
    cairo_fill(cr);
    // SoundArcs centres its arcs 0.18 of its size left of the given x, here 0.35 * s from the left
    // edge and just inside the mouth of the horn at 0.38 * s. With waves at 0 only the loudspeaker
    // is drawn.
    SoundArcs(cr, x + 0.44 * s, cy, 0.5 * s, waves, c);
}

void IconBubble(cairo_t* cr, double cx, double cy, double w, double h, Rgba c)
{
    const double x = cx - w / 2, y = cy - h / 2;
    // The body takes the top 78% of h and the tail reaches down to the full h, so the body's own
    // middle lies 0.11 * h above cy.
    RoundRectPath(cr, x, y, w, h * 0.78, h * 0.22);
    cairo_move_to(cr, x + w * 0.22, y + h * 0.7);
    cairo_line_to(cr, x + w * 0.16, y + h);
    cairo_line_to(cr, x + w * 0.44, y + h * 0.7);
    cairo_close_path(cr);
    SetColor(cr, c);
    cairo_fill(cr);
}

void IconPlay(cairo_t* cr, double cx, double cy, double s, Rgba c)
{
    const double h = s * 0.9, w = h * 0.87;
    // Shifted right so the triangle's centre of mass sits on the centre.
    const double x = cx - w / 3;
    cairo_move_to(cr, x, cy - h / 2);
    cairo_line_to(cr, x + w, cy);
    cairo_line_to(cr, x, cy + h / 2);
    cairo_close_path(cr);
    SetColor(cr, c);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_width(cr, s * 0.08);
    cairo_fill_preserve(cr);
    cairo_stroke(cr);
}

void IconMic(cairo_t* cr, double cx, double cy, double s, Rgba c)
{
    RoundRectPath(cr, cx - 0.16 * s, cy - 0.46 * s, 0.32 * s, 0.58 * s, 0.16 * s);
    SetColor(cr, c);
    cairo_fill(cr);
    // Angles grow clockwise on screen because y points down, so 0 to pi is the lower half, a
    // cradle under the capsule.
    cairo_arc(cr, cx, cy - 0.04 * s, 0.28 * s, 0, kPi);
    cairo_move_to(cr, cx, cy + 0.24 * s);
    cairo_line_to(cr, cx, cy + 0.42 * s);
    cairo_move_to(cr, cx - 0.16 * s, cy + 0.44 * s);
    cairo_line_to(cr, cx + 0.16 * s, cy + 0.44 * s);
    Stroke(cr, 0.08 * s, c);
}

void IconMagnifier(cairo_t* cr, double cx, double cy, double s, double lw, Rgba c)
{
    const double r = 0.3 * s;
    const double ox = cx - 0.08 * s, oy = cy - 0.08 * s;
    cairo_new_sub_path(cr);
    cairo_arc(cr, ox, oy, r, 0, 2 * kPi);
    Stroke(cr, lw, c);
    cairo_move_to(cr, ox + r * 0.72, oy + r * 0.72);
    cairo_line_to(cr, cx + 0.42 * s, cy + 0.42 * s);
    Stroke(cr, lw * 1.35, c);
}

void IconCheck(cairo_t* cr, double cx, double cy, double s, double lw, Rgba c)
{
    cairo_move_to(cr, cx - 0.4 * s, cy + 0.02 * s);
    cairo_line_to(cr, cx - 0.12 * s, cy + 0.3 * s);
    cairo_line_to(cr, cx + 0.42 * s, cy - 0.3 * s);
    Stroke(cr, lw, c);
}

void IconClear(cairo_t* cr, double cx, double cy, double s, Rgba c)
{
    const double w = s, h = 0.66 * s, x = cx - w / 2 + 0.05 * s;
    cairo_move_to(cr, x, cy);
    cairo_line_to(cr, x + 0.3 * w, cy - h / 2);
    cairo_line_to(cr, x + w, cy - h / 2);
    cairo_line_to(cr, x + w, cy + h / 2);
    cairo_line_to(cr, x + 0.3 * w, cy + h / 2);
    cairo_close_path(cr);
    Stroke(cr, 0.09 * s, c);
    IconCross(cr, x + 0.64 * w, cy, 0.3 * s, 0.09 * s, c);
}

void IconPower(cairo_t* cr, double cx, double cy, double s, double lw, Rgba c)
{
    const double r = 0.4 * s;
    cairo_new_sub_path(cr);
    // The ring leaves out 0.62 rad on either side of the top, a gap of about 71 degrees through
    // which the bar passes.
    cairo_arc(cr, cx, cy, r, -kPi / 2 + 0.62, 3 * kPi / 2 - 0.62);
    Stroke(cr, lw, c);
    cairo_move_to(cr, cx, cy - r - 0.08 * s);
    cairo_line_to(cr, cx, cy - 0.05 * s);
    Stroke(cr, lw, c);
}

void IconCross(cairo_t* cr, double cx, double cy, double s, double lw, Rgba c)
{
    const double a = s / 2;
    cairo_move_to(cr, cx - a, cy - a); cairo_line_to(cr, cx + a, cy + a);
    cairo_move_to(cr, cx + a, cy - a); cairo_line_to(cr, cx - a, cy + a);
    Stroke(cr, lw, c);
}

void IconSiren(cairo_t* cr, double cx, double cy, double s, Rgba body, Rgba rays)
{
    const double r = 0.26 * s, base = cy + 0.26 * s;
    cairo_move_to(cr, cx - r, base);
    cairo_line_to(cr, cx - r, cy);
    cairo_arc(cr, cx, cy, r, kPi, 2 * kPi);
    cairo_line_to(cr, cx + r, base);
    cairo_close_path(cr);
    SetColor(cr, body);
    cairo_fill(cr);
    RoundRectPath(cr, cx - 0.4 * s, base, 0.8 * s, 0.14 * s, 0.04 * s);
    cairo_fill(cr);
    // Shine on the dome.
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx, cy, r * 0.6, kPi * 1.1, kPi * 1.45);
    Stroke(cr, 0.06 * s, WithAlpha(pal::kWhite, 0.75));
    // Negative angles point upwards. The ray straight up follows separately, and all five start at
    // 0.36 * s, clear of the dome's radius of 0.26 * s.
    for (double a : {-150.0, -115.0, -65.0, -30.0}) {
        const double rad = a * kPi / 180;
        cairo_move_to(cr, cx + std::cos(rad) * 0.36 * s, cy + std::sin(rad) * 0.36 * s);
        cairo_line_to(cr, cx + std::cos(rad) * 0.5 * s, cy + std::sin(rad) * 0.5 * s);
    }
    cairo_move_to(cr, cx, cy - 0.36 * s);
    cairo_line_to(cr, cx, cy - 0.5 * s);
    Stroke(cr, 0.07 * s, rays);
}

void IconVibrate(cairo_t* cr, double cx, double cy, double s, Rgba c)
{
    RoundRectPath(cr, cx - 0.17 * s, cy - 0.36 * s, 0.34 * s, 0.72 * s, 0.07 * s);
    Stroke(cr, 0.08 * s, c);
    for (int side : {-1, 1}) {
        const double x = cx + side * 0.3 * s;
        cairo_move_to(cr, x, cy - 0.24 * s);
        cairo_line_to(cr, x + side * 0.08 * s, cy - 0.12 * s);
        cairo_line_to(cr, x, cy);
        cairo_line_to(cr, x + side * 0.08 * s, cy + 0.12 * s);
        cairo_line_to(cr, x, cy + 0.24 * s);
    }
    Stroke(cr, 0.07 * s, c);
}

void Phone(cairo_t* cr, double x, double y, double w, double h, Rgba frame, Rgba screen)
{
    // The lower limit keeps small phones rounded: w = 10 would give a radius of 1.6 and gets 2,
    // while w = 40 gets 6.4. x and y are the top left corner here, not the centre as for the
    // icons.
    const double r = std::max(2.0, w * 0.16);
    RoundRectPath(cr, x, y, w, h, r);
    SetColor(cr, frame);
    cairo_fill(cr);
    const double m = std::max(1.5, w * 0.08);
    RoundRectPath(cr, x + m, y + h * 0.12, w - 2 * m, h * 0.76, std::max(1.0, r * 0.3));
    SetColor(cr, screen);
    cairo_fill(cr);
    RoundRectPath(cr, x + w * 0.36, y + h * 0.05, w * 0.28, std::max(1.0, h * 0.025), 1);
    SetColor(cr, WithAlpha(screen, 0.6));
    cairo_fill(cr);
}

void MotionLines(cairo_t* cr, double cx, double cy, double w, double h, Rgba c)
{
    for (int side : {-1, 1}) {
        for (int i = 0; i < 2; ++i) {
            // w and h describe the object between the lines, and the gaps to it are fixed: with w
            // = 40 the lines stand 24 and 29 from cx, 4 and 9 outside the object. The outer pair
            // is shorter.
            const double x = cx + side * (w / 2 + 4 + i * 5);
            const double hh = h * (0.34 - i * 0.08);
            cairo_move_to(cr, x, cy - hh);
            cairo_curve_to(cr, x + side * 3, cy - hh / 2, x + side * 3, cy + hh / 2, x, cy + hh);
        }
    }
    Stroke(cr, 2, c);
}

void SoundArcs(cairo_t* cr, double x, double cy, double s, int count, Rgba c)
{
    for (int i = 0; i < count; ++i) {
        // Each arc needs its own stroke because its alpha differs. With s = 20 the radii are 7,
        // 13.4 and 19.8. The alpha factor drops by 0.2 an arc and would reach 0 at the sixth.
        const double r = s * (0.35 + 0.32 * i);
        cairo_new_sub_path(cr);
        cairo_arc(cr, x - s * 0.18, cy, r, -0.85, 0.85);
        Stroke(cr, std::max(1.2, s * 0.14), WithAlpha(c, 1.0 - 0.2 * i));
    }
}

void TouchRipple(cairo_t* cr, double cx, double cy, double r, Rgba c)
{
    SetColor(cr, c);
    // A dot and two rings that get thinner and fainter outwards, for r = 20 at radii 6.4, 13 and
    // 20. The ring widths are fixed and do not grow with r.
    cairo_arc(cr, cx, cy, r * 0.32, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx, cy, r * 0.65, 0, 2 * kPi);
    Stroke(cr, 1.5, WithAlpha(c, 0.7));
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
    Stroke(cr, 1.2, WithAlpha(c, 0.35));
}

}  // namespace kv
