// The platform's one look: dark navy surfaces, light text and a warm amber
// accent, matching the application's own pictures.
#include "ui/Theme.h"

#include "graphics/PictureCache.h"
#include "ui/WindowLook.h"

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

// The indicator bar's height (kv::kIndicatorHeight of the runtime).
constexpr int kBarHeight = 19;

// Declared ahead because the public painters below call these from the lambdas they hand to the
// picture cache; the bodies follow in later blocks of the same unnamed namespace.
void PaintIndicatorBarOn(cairo_t* cr, int width, int hour, int minute, bool screenHeld);
void PaintButtonAfresh(cairo_t* cr, int width, int height, const std::string& text, bool pressed);
void PaintCheckButtonAfresh(cairo_t* cr, int width, int height, const std::string& text, bool radio, bool selected,
                            bool pressed);

// ---- message box metrics ----

constexpr int kBoxWidth = 208;
// PaintMessageBox draws with this radius and WindowInterior leaves out that many rows at top and
// bottom. The two must agree, or a veil cut to the interior would leave corner pixels undimmed.
constexpr int kBoxRadius = 12;
constexpr int kBoxPadX = 16;
// Applies to boxes without a title; LayoutMessageBox uses 14 under a title band. In the same way
// kBoxPadBottom is for boxes without buttons.
constexpr int kBoxPadTop = 20;
constexpr int kBoxPadBottom = 20;
constexpr int kBoxTextSize = 15;
// The preferred width: a longer label widens the buttons, and a crowded row narrows them.
constexpr int kBoxButtonWidth = 80;
constexpr int kBoxButtonHeight = 34;
constexpr int kBoxButtonGap = 10;
constexpr int kBoxButtonMargin = 12;  // between the row and the box's sides and bottom
constexpr int kBoxScreenMargin = 16;
constexpr int kDisplayW = 240;
constexpr int kDisplayH = 400;

constexpr int kPopupRadius = 10;

// ---- indicator icons ----

void SignalBars(cairo_t* cr, int x, int bottom)
{
    // Heights 3, 5, 7 and 9, each bar 2 wide at a pitch of 3, which leaves a one-pixel gap. The
    // four rectangles gather in one path and are filled together.
    for (int i = 0; i < 4; ++i) {
        const int h = 3 + 2 * i;
        cairo_rectangle(cr, x + i * 3, bottom - h, 2, h);
    }
    SetColor(cr, Hex(0xFFFFFF, 0.9));
    cairo_fill(cr);
}

// Outline 18 x 9 with its nub on the right; the charge fills 3/4.
void Battery(cairo_t* cr, int x, int y)
{
    constexpr int w = 17, h = 9;
    // The half-pixel inset centres the 1-pixel stroke on whole pixels, so the outline stays sharp.
    // Body 17 and nub 2 make the 19 pixels the indicator bar reserves.
    RoundRectPath(cr, x + 0.5, y + 0.5, w - 1, h - 1, 1.5);
    SetColor(cr, Hex(0xFFFFFF, 0.9));
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
    cairo_rectangle(cr, x + w, y + 3, 2, h - 6);
    cairo_fill(cr);
    cairo_rectangle(cr, x + 2, y + 2, 10, h - 4);
    cairo_fill(cr);
}

// A small lit bulb: the display is being held on.
void Bulb(cairo_t* cr, double cx, int top)
{
    cairo_save(cr);
    // glow
    cairo_pattern_t* g = cairo_pattern_create_radial(cx, top + 4.5, 0, cx, top + 4.5, 7);
    cairo_pattern_add_color_stop_rgba(g, 0, pal::kAccent.r, pal::kAccent.g, pal::kAccent.b, 0.35);
    // The same amber at zero alpha, so the glow fades out without shifting in hue.
    cairo_pattern_add_color_stop_rgba(g, 1, pal::kAccent.r, pal::kAccent.g, pal::kAccent.b, 0);
    cairo_set_source(cr, g);
    cairo_arc(cr, cx, top + 4.5, 7, 0, 2 * M_PI);
    cairo_fill(cr);
    // The context holds its own reference to the pattern since cairo_set_source, so ours can go
    // here.
    cairo_pattern_destroy(g);
    // glass
    cairo_arc(cr, cx, top + 4.5, 4.5, 0, 2 * M_PI);
    SetColor(cr, pal::kAccent);
    cairo_fill(cr);
    // screw base
    cairo_rectangle(cr, cx - 2.5, top + 9, 5, 1);
    cairo_rectangle(cr, cx - 2, top + 11, 4, 1);
    SetColor(cr, Hex(0xFFFFFF, 0.85));
    cairo_fill(cr);
    cairo_restore(cr);
}

// ---- check marks ----

void TickPath(cairo_t* cr, double x, double y, double s)
{
    // The points are fractions of the box side s, so the tick scales with the box. It leaves an
    // open path for the caller to stroke with its own width and caps.
    cairo_move_to(cr, x + s * 0.22, y + s * 0.52);
    cairo_line_to(cr, x + s * 0.42, y + s * 0.72);
    cairo_line_to(cr, x + s * 0.78, y + s * 0.30);
}

}  // namespace

void PaintIndicatorBar(cairo_t* cr, int width, int hour, int minute, bool screenHeld)
{
    if (cr == nullptr || width <= 0) {
        return;
    }
    // The bar is opaque, and the same for a minute: kept as a picture.
    char key[48];
    // The key must name everything the picture depends on; an input left out would bring back a
    // stale bar. Even with the longest int values it fits the 48 bytes.
    std::snprintf(key, sizeof key, "bar %d %d:%d%s", width, hour, minute, screenHeld ? " held" : "");
    picturecache::Paint(cr, key, width, kBarHeight,
                        [&](cairo_t* pc) { PaintIndicatorBarOn(pc, width, hour, minute, screenHeld); });
}

namespace {

void PaintIndicatorBarOn(cairo_t* cr, int width, int hour, int minute, bool screenHeld)
{
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, width, kBarHeight);
    cairo_clip(cr);
    // cairo_clip consumed the path, so the rectangle is laid down again for the gradient.
    cairo_rectangle(cr, 0, 0, width, kBarHeight);
    FillVertical(cr, 0, kBarHeight, pal::kBarTop, pal::kBarBottom);
    cairo_rectangle(cr, 0, kBarHeight - 1, width, 1);
    SetColor(cr, Hex(0xFFFFFF, 0.07));
    cairo_fill(cr);

    // The tallest bar spans y 5 to 14, level with the battery, which starts at y 5 and is 9 high.
    SignalBars(cr, 6, 14);

    // Right to left: battery, time, and the hold mark before the time.
    const int batteryX = width - 6 - 19;
    Battery(cr, batteryX, 5);

    char clock[8];
    // C++ keeps the sign in %, hence the second step: hour -1 becomes 23 and minute 60 becomes 0.
    // Minutes don't carry into the hour. Two digits each way always fit the buffer.
    std::snprintf(clock, sizeof clock, "%02d:%02d", ((hour % 24) + 24) % 24, ((minute % 60) + 60) % 60);
    int tw = 0, th = 0;
    MeasureText(clock, 12, true, -1, tw, th);
    // Placed by measured width: in a bar 240 wide the battery starts at 215, so a time 33 wide
    // starts at 176.
    const int timeX = batteryX - 6 - tw;
    DrawLabel(cr, clock, 12, true, pal::kText, timeX, 0, tw + 2, kBarHeight, false);

    if (screenHeld) {
        // The glow reaches 7 pixels from its centre, so it ends 3 short of the time.
        Bulb(cr, timeX - 10, 3);
    }
    cairo_restore(cr);
}

}  // namespace

// The shadow falls outside the given size, up to 6 pixels at the sides and 9 below, so a caller's
// clip must leave that room for it to show.
void PaintPopupFrame(cairo_t* cr, int width, int height, const std::string& title, bool hasTitle)
{
    if (cr == nullptr || width <= 0 || height <= 0) {
        return;
    }
    cairo_save(cr);
    PaintWindow(cr, 0, 0, width, height, kPopupRadius, title, hasTitle);
    cairo_restore(cr);
}

void PaintVeil(cairo_t* cr, int width, int height, const Osp::Graphics::Rectangle& hidden)
{
    if (cr == nullptr || width <= 0 || height <= 0) {
        return;
    }
    cairo_save(cr);
    // Round the hidden part: four whole-pixel rectangles, each pixel veiled
    // as the one rectangle would.
    const int x1 = std::clamp(hidden.x, 0, width), x2 = std::clamp(hidden.x + std::max(hidden.width, 0), x1, width);
    // Both edges are held to the display, the far one never before the near one: y -20 with height
    // 50 hides rows 0 to 30, and a negative height hides nothing.
    const int y1 = std::clamp(hidden.y, 0, height), y2 = std::clamp(hidden.y + std::max(hidden.height, 0), y1, height);
    // The strips are above, below, left and right of the hidden part. With the default empty
    // rectangle the first and the last two have no area, and the second covers the whole display.
    cairo_rectangle(cr, 0, 0, width, y1);
    cairo_rectangle(cr, 0, y2, width, height - y2);
    cairo_rectangle(cr, 0, y1, x1, y2 - y1);
    cairo_rectangle(cr, x2, y1, width - x2, y2 - y1);
    SetColor(cr, Hex(0x05070B, 0.55));
    cairo_fill(cr);
    cairo_restore(cr);
}

Osp::Graphics::Rectangle WindowInterior(const Osp::Graphics::Rectangle& bounds, bool messageBox)
{
    // Limited to half the shorter side, as PaintWindow does. A message box at y 120, 160 high,
    // gives rows 132 to 268; one only 16 high gives an empty interior.
    const int r = std::clamp(messageBox ? kBoxRadius : kPopupRadius, 0, std::min(bounds.width, bounds.height) / 2);
    return Osp::Graphics::Rectangle(bounds.x, bounds.y + r, std::max(bounds.width, 0),
                                    std::max(bounds.height - 2 * r, 0));
}

// Works from the text's wrapped height outwards to the box, then places the buttons up from its
// bottom edge. Untitled, with text 40 high and two short labels: the fixed parts take 20 + 16 + 46
// = 82, the box is 122 high at y 139, the text starts at y 159, and the buttons, 80 wide, stand at
// x 35 and 125, y 215.
MessageBoxLayout LayoutMessageBox(const std::string& title, const std::string& text,
                                  const std::vector<std::string>& buttonTexts)
{
    MessageBoxLayout out;
    const int textWidth = kBoxWidth - 2 * kBoxPadX;
    int tw = 0, th = 0;
    MeasureText(text, kBoxTextSize, false, textWidth, tw, th);
    th = std::max(th, 1);

    const int titleBand = title.empty() ? 0 : kPopupTitleHeight;
    const int n = static_cast<int>(buttonTexts.size());
    const int buttonRow = n > 0 ? kBoxButtonHeight + kBoxButtonMargin : 0;
    const int padBottom = n > 0 ? 16 : kBoxPadBottom;
    const int padTop = title.empty() ? kBoxPadTop : 14;

    // Text that would not fit the display is cut off at the bottom of its area.
    const int maxHeight = kDisplayH - 2 * kBoxScreenMargin;
    const int chrome = titleBand + padTop + padBottom + buttonRow;
    // The height limit is 400 - 32 = 368. With a title and buttons the fixed parts take 34 + 14 +
    // 16 + 46 = 110, which leaves the text at most 258.
    const int textHeight = std::min(th, maxHeight - chrome);
    const int height = std::max(chrome + textHeight, 72);

    out.box = Osp::Graphics::Rectangle((kDisplayW - kBoxWidth) / 2, (kDisplayH - height) / 2, kBoxWidth, height);
    // Height added to reach the minimum of 72 is split evenly round the text: an untitled timed
    // box with text 18 high needs 58, so the text moves down 7.
    const int textTop = out.box.y + titleBand + padTop + (height - chrome - textHeight) / 2;
    out.textArea = Osp::Graphics::Rectangle(out.box.x + kBoxPadX, textTop, textWidth, textHeight);

    if (n > 0) {
        // Equal widths, wide enough for the longest text, shrunk to share the row.
        int widest = 0;
        for (const auto& label : buttonTexts) {
            int w = 0, h = 0;
            // Measured at 14 bold, the size PaintButton tries first. The 20 added covers the 12 it
            // keeps free at the sides, with 8 to spare.
            MeasureText(label, 14, true, -1, w, h);
            widest = std::max(widest, w + 20);
        }
        const int room = kBoxWidth - 2 * kBoxButtonMargin - (n - 1) * kBoxButtonGap;
        // Three buttons share 208 - 24 - 20 = 164, so each is 54 wide even if its label asks for
        // more; PaintButton then tries smaller text. The width stays at least 1 however many
        // buttons there are.
        const int bw = std::max(1, std::min(std::max(kBoxButtonWidth, widest), room / n));
        const int rowWidth = n * bw + (n - 1) * kBoxButtonGap;
        int bx = out.box.x + (kBoxWidth - rowWidth) / 2;
        const int by = out.box.y + height - kBoxButtonMargin - kBoxButtonHeight;
        for (int i = 0; i < n; ++i) {
            out.buttons.emplace_back(bx, by, bw, kBoxButtonHeight);
            bx += bw + kBoxButtonGap;
        }
    }
    return out;
}

// Draws the window and text but no buttons; their rectangles in the layout are for the caller.
// Pass the title and text the layout was made from, since an empty title decides the band in both
// places.
void PaintMessageBox(cairo_t* cr, const MessageBoxLayout& layout, const std::string& title, const std::string& text)
{
    if (cr == nullptr || layout.box.IsEmpty()) {
        return;
    }
    const auto& b = layout.box;
    cairo_save(cr);
    PaintWindow(cr, b.x, b.y, b.width, b.height, kBoxRadius, title, !title.empty());

    if (!text.empty() && !layout.textArea.IsEmpty()) {
        const auto& t = layout.textArea;
        cairo_save(cr);
        cairo_rectangle(cr, t.x, t.y, t.width, t.height);
        // This clip is what cuts off text taller than the area the layout allowed.
        cairo_clip(cr);
        DrawText(cr, t.x, t.y, text, kBoxTextSize, pal::kText, false, t.width, true);
        cairo_restore(cr);
    }
    cairo_restore(cr);
}

void PaintButton(cairo_t* cr, int width, int height, const std::string& text, bool pressed)
{
    if (cr == nullptr || width <= 0 || height <= 0) {
        return;
    }
    char key[48];
    std::snprintf(key, sizeof key, "button %d %d %d ", width, height, pressed ? 1 : 0);
    // The label joins as a string, so its length is not bound by the buffer. PaintOver is used
    // because the rim is translucent and the rounded corners show the surface beneath.
    picturecache::PaintOver(cr, key + text, nullptr,
                            [&](cairo_t* c) { PaintButtonAfresh(c, width, height, text, pressed); });
}

namespace {

void PaintButtonAfresh(cairo_t* cr, int width, int height, const std::string& text, bool pressed)
{
    const double r = std::min(7.0, height / 2.0);
    cairo_save(cr);
    // A dark rim one pixel outside the face keeps it apart from any surface.
    RoundRectPath(cr, 0, 0, width, height, r);
    SetColor(cr, pal::kEdgeDark);
    cairo_fill(cr);
    // One pixel in with a radius one less, so the rim keeps an even width round the corners.
    RoundRectPath(cr, 1, 1, width - 2, height - 2, r - 1);
    if (pressed) {
        // Darker at the top, the reverse of the raised face, so the button looks sunken.
        FillVertical(cr, 1, height - 1, pal::kAccentLo, pal::kAccent);
    } else {
        FillVertical(cr, 1, height - 1, pal::kRaisedTop, pal::kRaisedBottom);
    }
    cairo_save(cr);
    // Clipped to the face so the edge line doesn't spill past its rounded corners.
    RoundRectPath(cr, 1, 1, width - 2, height - 2, r - 1);
    cairo_clip(cr);
    if (pressed) {
        // Pushed in: shade along the top instead of a highlight.
        cairo_rectangle(cr, 1, 1, width - 2, 2);
        SetColor(cr, Hex(0x000000, 0.18));
    } else {
        cairo_rectangle(cr, 1, 1, width - 2, 1);
        SetColor(cr, Hex(0xFFFFFF, 0.16));
    }
    cairo_fill(cr);
    cairo_restore(cr);

    // Six pixels stay free on each side: a button 80 wide gives its label 68, at a size between 14
    // and 10.
    const int size = FittingSize(text, true, width - 12, 14, 10);
    const int shift = pressed ? 1 : 0;
    DrawLabel(cr, text, size, true, pressed ? pal::kAccentInk : pal::kText, 6, shift, width - 12, height,
              true);
    cairo_restore(cr);
}

}  // namespace

void PaintCheckButton(cairo_t* cr, int width, int height, const std::string& text, bool radio, bool selected,
                      bool pressed)
{
    if (cr == nullptr || width <= 0 || height <= 0) {
        return;
    }
    char key[64];
    // Each flag is one digit, so the three can stand together without being confused.
    std::snprintf(key, sizeof key, "check %d %d %d%d%d ", width, height, radio ? 1 : 0, selected ? 1 : 0,
                  pressed ? 1 : 0);
    picturecache::PaintOver(cr, key + text, nullptr, [&](cairo_t* c) {
        PaintCheckButtonAfresh(c, width, height, text, radio, selected, pressed);
    });
}

namespace {

void PaintCheckButtonAfresh(cairo_t* cr, int width, int height, const std::string& text, bool radio, bool selected,
                            bool pressed)
{
    cairo_save(cr);
    if (pressed) {
        RoundRectPath(cr, 0, 0, width, height, std::min(6.0, height / 2.0));
        SetColor(cr, Hex(0xFFFFFF, 0.08));
        cairo_fill(cr);
    }

    // Follows the row's height within limits: height 24 gives a box of 18 at y 3, height 14 one of
    // 12 at y 1.
    const int box = std::clamp(height - 2, 8, 18);
    const int bx = 4;
    const int by = (height - box) / 2;
    const Rgba edge = pressed || selected ? pal::kAccent : pal::kMarkIdle;
    if (radio) {
        const double cx = bx + box / 2.0;
        const double cy = by + box / 2.0;
        const double rr = box / 2.0;
        // Drawn in by half the 1.5 stroke, so the ring's outer edge lands on the box's bounds.
        cairo_arc(cr, cx, cy, rr - 0.75, 0, 2 * M_PI);
        SetColor(cr, pal::kWell);
        // The path is kept for the stroke that follows.
        cairo_fill_preserve(cr);
        SetColor(cr, edge);
        cairo_set_line_width(cr, 1.5);
        cairo_stroke(cr);
        if (selected) {
            cairo_arc(cr, cx, cy, rr * 0.48, 0, 2 * M_PI);
            SetColor(cr, pal::kAccent);
            cairo_fill(cr);
        }
    } else {
        const double rr = std::max(2.0, box / 5.0);
        if (selected) {
            RoundRectPath(cr, bx, by, box, box, rr);
            FillVertical(cr, by, by + box, pal::kAccentHi, pal::kAccent);
            TickPath(cr, bx, by, box);
            SetColor(cr, pal::kAccentInk);
            cairo_set_line_width(cr, std::max(1.5, box / 8.0));
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
            cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
            cairo_stroke(cr);
        } else {
            RoundRectPath(cr, bx + 0.75, by + 0.75, box - 1.5, box - 1.5, rr - 0.5);
            SetColor(cr, pal::kWell);
            cairo_fill_preserve(cr);
            SetColor(cr, edge);
            cairo_set_line_width(cr, 1.5);
            cairo_stroke(cr);
        }
    }

    // The text may run past the right edge; the caller's clip decides.
    const int tx = bx + box + 8;
    const int size = std::clamp(height - 6, 10, 15);
    if (!text.empty()) {
        TextStyle s;
        s.size = size;
        PangoLayout* layout = MakeLayout(cr, text, s);
        const double baseline = pango_layout_get_baseline(layout) / double(PANGO_SCALE);
        // Centres the capitals, not the whole line with its descenders: the baseline goes half a
        // capital's height below the middle. Rounding puts the layout's top on a whole pixel.
        const double top = std::round(height / 2.0 + size * draw::kCapHeight / 2 - baseline);
        ShowLayout(cr, layout, tx, top, selected ? pal::kText : pal::kTextDim);
        g_object_unref(layout);
    }
    cairo_restore(cr);
}

}  // namespace

}  // namespace kv::theme
