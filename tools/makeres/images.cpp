#include "images.h"

#include "paint.h"

#include <cmath>
#include <stdexcept>

namespace kv {

namespace {

using namespace pal;
using screen::kClientTop;

// Canvas y of a point that a background drawn into the client area shows at
// background y; backgrounds are laid out in display coordinates so that they
// line up with the buttons and texts the screens put on them.
constexpr double Bg(double displayY) { return displayY - kClientTop; }

Rgba Mix(Rgba a, Rgba b, double t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// ---- Controls ---------------------------------------------------------------

enum class Look { Neutral, Accent, Steel };

// A raised control. Neutral controls light up in the accent colour while pressed;
// accent controls (the primary actions) sink and darken.
void Button(cairo_t* cr, double x, double y, double w, double h, double tl, double tr, double br,
            double bl, Look look, bool pressed)
{
    Rgba top, bottom, border, hi;
    switch (look) {
    case Look::Neutral:
        if (pressed) { top = kAccentLo; bottom = kAccent; border = kAccentDeep; hi = WithAlpha(kBlack, 0.25); }
        else { top = kSurfaceHi; bottom = kSurface; border = Hex(0x0E1A2C); hi = WithAlpha(kWhite, 0.16); }
        break;
    case Look::Accent:
        if (pressed) { top = kAccentDeep; bottom = kAccentLo; border = Hex(0x5E1612); hi = WithAlpha(kBlack, 0.3); }
        else { top = kAccentHi; bottom = kAccentLo; border = kAccentDeep; hi = WithAlpha(kWhite, 0.35); }
        break;
    case Look::Steel:
        if (pressed) { top = Hex(0x46658F); bottom = kSteel; border = Hex(0x2A4265); hi = WithAlpha(kBlack, 0.25); }
        else { top = kSteelHi; bottom = kSteel; border = Hex(0x2A4265); hi = WithAlpha(kWhite, 0.3); }
        break;
    }
    RoundRectPath(cr, x, y, w, h, tl, tr, br, bl);
    FillVertical(cr, y, y + h, top, bottom);
    // Lit from above when raised; a shadow along the top edge when pushed in.
    cairo_save(cr);
    RoundRectPath(cr, x, y, w, h, tl, tr, br, bl);
    cairo_clip(cr);
    if (pressed) {
        cairo_rectangle(cr, x, y, w, 3);
        FillVertical(cr, y, y + 3, hi, WithAlpha(hi, 0));
    } else {
        cairo_move_to(cr, x, y + 1.5);
        cairo_line_to(cr, x + w, y + 1.5);
        SetColor(cr, hi);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    }
    cairo_restore(cr);
    RoundRectPath(cr, x + 0.5, y + 0.5, w - 1, h - 1, std::max(0.0, tl - 0.5), std::max(0.0, tr - 0.5),
                  std::max(0.0, br - 0.5), std::max(0.0, bl - 0.5));
    SetColor(cr, border);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

void Button(cairo_t* cr, double x, double y, double w, double h, double r, Look look, bool pressed)
{
    Button(cr, x, y, w, h, r, r, r, r, look, pressed);
}

// Content of a pressed control moves down by one pixel, as if pushed.
double Push(bool pressed) { return pressed ? 1 : 0; }

// ---- Backgrounds ------------------------------------------------------------

void PaintTitleBarBase(cairo_t* cr, int w, int h)
{
    FillRectVertical(cr, 0, 0, w, h - 2, kBarTop, kBarBottom);
    cairo_rectangle(cr, 0, 0, w, 1);
    SetColor(cr, kWhite);
    cairo_fill(cr);
    cairo_rectangle(cr, 0, h - 3, w, 1);
    SetColor(cr, kBarLine);
    cairo_fill(cr);
    // A thin accent edge ties the light bar to the dark screens below it.
    FillRectVertical(cr, 0, h - 2, w, 2, kAccent, kAccentLo);
}

void PaintTitleBar(cairo_t* cr, int w, int h) { PaintTitleBarBase(cr, w, h); }

void PaintLogo(cairo_t* cr, double cx, double y, double w, double h)
{
    ShieldPath(cr, cx, y, w, h);
    FillVertical(cr, y, y + h, kAccentHi, kAccentLo);
    ShieldPath(cr, cx, y + 0.5, w - 1, h - 1);
    SetColor(cr, kAccentDeep);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    IconCheck(cr, cx, y + h * 0.46, w * 0.56, 2.2, kWhite);
}

void PaintHomeTitleBar(cairo_t* cr, int w, int h)
{
    PaintTitleBarBase(cr, w, h);
    PaintLogo(cr, 24, 8, 20, 23);
    DrawLabelLeft(cr, "Kelvora", 42, 19, {.size = 19, .bold = true, .color = kInk});
    const Text tag{.size = 10, .color = Hex(0x5A6B84)};
    const double tw = TextWidth(cr, "personal safety", tag);
    DrawLabelLeft(cr, "personal safety", w - 12 - tw, 20, tag);
}

}  // namespace

void PaintBackdrop(cairo_t* cr, int w, int h)
{
    FillRectVertical(cr, 0, 0, w, h, kBgTop, kBgBottom);
    // A faint cool light from the upper middle gives depth without texture
    // (texture would fight the texts drawn on top and bloat the files).
    Glow(cr, w / 2.0, h * 0.28, w * 0.75, WithAlpha(Hex(0x2C4A78), 0.35));
}

namespace {

void PaintDefaultBackground(cairo_t* cr, int w, int h) { PaintBackdrop(cr, w, h); }

void PaintBlackBackground(cairo_t* cr, int w, int h)
{
    // Truly black: it stands for a switched-off screen while guarding.
    cairo_rectangle(cr, 0, 0, w, h);
    SetColor(cr, kBlack);
    cairo_fill(cr);
}

// Home: the Start circle above, the Emergency bar below, and between them a
// card that carries the two links the screen writes itself (yellow, size 20, at
// x 92, y 227 and 261); the card only adds their icons.
void PaintHomeBackground(cairo_t* cr, int w, int h)
{
    PaintBackdrop(cr, w, h);
    Glow(cr, w / 2.0, Bg(136), 110, WithAlpha(kAccent, 0.10));

    const double cardTop = Bg(218), cardBottom = Bg(292), mid = Bg(255);
    RoundRectPath(cr, 14, cardTop, w - 28, cardBottom - cardTop, 12);
    SetColor(cr, WithAlpha(kSurfaceLo, 0.85));
    cairo_fill(cr);
    InnerBorder(cr, 14, cardTop, w - 28, cardBottom - cardTop, 12, WithAlpha(kLine, 0.7));
    cairo_rectangle(cr, 28, mid, w - 56, 1);
    SetColor(cr, WithAlpha(kLine, 0.6));
    cairo_fill(cr);

    IconPerson(cr, 74, Bg(238), 18, kTextDim);
    IconBook(cr, 74, Bg(272), 22, kTextDim);
}

// Personal info: one card per item the screen labels itself (at y 117, 163,
// 209, 255, 46 apart), each with its icon at the left.
void PaintMyInfoBackground(cairo_t* cr, int w, int h)
{
    PaintBackdrop(cr, w, h);
    DrawLabel(cr, "Prepare guard mode", w / 2.0, Bg(76), {.size = 13, .bold = true, .color = kText});
    DrawLabel(cr, "Set all four, then tap Save.", w / 2.0, Bg(95), {.size = 11, .color = kTextDim});

    for (int i = 0; i < 4; ++i) {
        const double top = Bg(107 + 46 * i);
        RoundRectPath(cr, 8, top, w - 16, 40, 10);
        SetColor(cr, WithAlpha(kSurface, 0.55));
        cairo_fill(cr);
        InnerBorder(cr, 8, top, w - 16, 40, 10, WithAlpha(kLine, 0.65));
        const double cy = top + 20;
        cairo_arc(cr, 26, cy, 12, 0, 2 * kPi);
        SetColor(cr, WithAlpha(kAccent, 0.22));
        cairo_fill(cr);
        switch (i) {
        case 0: IconLock(cr, 26, cy - 1, 15, true, kAccentHi, kSurfaceLo); break;
        case 1: IconContacts(cr, 26, cy + 1, 15, kAccentHi, WithAlpha(kAccentHi, 0.55)); break;
        case 2: IconSpeaker(cr, 25, cy, 16, 2, kAccentHi); break;
        case 3:
            IconBubble(cr, 26, cy + 1, 15, 13, kAccentHi);
            for (int d = -1; d <= 1; ++d) {
                cairo_arc(cr, 26 + d * 3.5, cy - 0.5, 1.1, 0, 2 * kPi);
                SetColor(cr, kSurfaceLo);
                cairo_fill(cr);
            }
            break;
        }
    }
}

// PIN screens: a lock and a prompt, four slots behind the asterisks the
// keypad draws in black (size 38 at x 47, 89, 132, 174, y 114), and a panel
// behind the eleven keys (x 37..202, y 167..351). Shared by the confirmation
// screen and the set-up screen, whose title bar covers the top 40 pixels.
void PaintPasswordBackground(cairo_t* cr, int w, int h)
{
    PaintBackdrop(cr, w, h);
    const Text prompt{.size = 12, .color = kTextDim};
    const char* text = "Enter your 4-digit PIN";
    const double tw = TextWidth(cr, text, prompt);
    const double gx = std::round((w - (tw + 22)) / 2.0);
    IconLock(cr, gx + 7, Bg(82), 15, true, kAccentHi, kBgTop);
    DrawLabelLeft(cr, text, gx + 22, Bg(83), prompt);

    const int offsets[4] = {0, 42, 85, 127};
    for (int off : offsets) {
        const double cx = 47 + off + 8.5;  // the middle of a size-38 asterisk, a little to the left for smaller faces
        const double x = std::round(cx - 18), y = Bg(106);
        RoundRectPath(cr, x, y, 36, 42, 8);
        FillVertical(cr, y, y + 42, Hex(0xF7F9FC), Hex(0xDCE3EC));
        InnerBorder(cr, x, y, 36, 42, 8, Hex(0x8FA0B8));
        cairo_rectangle(cr, x + 9, y + 36, 18, 2);
        SetColor(cr, WithAlpha(kAccent, 0.8));
        cairo_fill(cr);
    }

    RoundRectPath(cr, 29, Bg(160), 182, 199, 14);
    SetColor(cr, WithAlpha(kSurfaceLo, 0.6));
    cairo_fill(cr);
    InnerBorder(cr, 29, Bg(160), 182, 199, 14, WithAlpha(kLine, 0.55));
}

// ---- Home -------------------------------------------------------------------

void PaintStartButton(cairo_t* cr, int w, int h, bool pressed)
{
    const double cx = w / 2.0, cy = h / 2.0;
    Glow(cr, cx, cy, 72, WithAlpha(kAccent, pressed ? 0.55 : 0.28));
    const double outer = pressed ? 60 : 62, ring = 8;
    // Ring
    cairo_arc(cr, cx, cy, outer, 0, 2 * kPi);
    FillVertical(cr, cy - outer, cy + outer, pressed ? kAmber : kAccentHi, pressed ? kAccent : kAccentDeep);
    // Disc
    const double inner = outer - ring;
    cairo_arc(cr, cx, cy, inner, 0, 2 * kPi);
    if (pressed) FillVertical(cr, cy - inner, cy + inner, kAccentLo, kAccent);
    else FillVertical(cr, cy - inner, cy + inner, kSurfaceHi, kSurfaceLo);
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx, cy, inner - 0.5, 0, 2 * kPi);
    SetColor(cr, pressed ? WithAlpha(kBlack, 0.25) : WithAlpha(kWhite, 0.12));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);

    const double p = Push(pressed);
    IconPower(cr, cx, cy - 12 + p, 34, 4, pressed ? kWhite : kAccentHi);
    DrawLabel(cr, "START", cx, cy + 23 + p, {.size = 16, .bold = true, .color = kWhite});
}

void PaintEmergencyButton(cairo_t* cr, int w, int, bool pressed)
{
    const double x = 14, y = 5, bw = w - 28, bh = 45;
    Button(cr, x, y, bw, bh, 12, Look::Accent, pressed);
    const double p = Push(pressed);
    const Text label{.size = 17, .bold = true, .color = kWhite};
    const double tw = TextWidth(cr, "EMERGENCY", label);
    const double gx = std::round((w - (tw + 34)) / 2.0);
    IconSiren(cr, gx + 12, y + bh / 2 - 1 + p, 26, kWhite, pressed ? kAmber : WithAlpha(kWhite, 0.85));
    DrawLabelLeft(cr, "EMERGENCY", gx + 34, y + bh / 2 + p, label);
}

// ---- Title-bar buttons --------------------------------------------------------

void PaintTitleButton(cairo_t* cr, int w, int h, const char* label, bool isBack, bool pressed)
{
    Button(cr, 0, 0, w, h, 7, Look::Neutral, pressed);
    const double p = Push(pressed);
    const Text t{.size = 11, .bold = true, .color = kWhite};
    const double tw = TextWidth(cr, label, t);
    const double gw = tw + 11;
    const double gx = std::round((w - gw) / 2.0);
    if (isBack) IconChevron(cr, gx + 3, h / 2.0 + p, 9, Dir::Left, 2, kWhite);
    else IconCross(cr, gx + 3, h / 2.0 + p, 6, 1.8, kWhite);
    DrawLabelLeft(cr, label, gx + 11, h / 2.0 + p, t);
}

void PaintRecordingsButton(cairo_t* cr, int w, int h, bool pressed)
{
    const double cx = w / 2.0, cy = h / 2.0, r = 12;
    cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
    if (pressed) FillVertical(cr, cy - r, cy + r, kAccentLo, kAccent);
    else FillVertical(cr, cy - r, cy + r, kSurfaceHi, kSurface);
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx, cy, r - 0.5, 0, 2 * kPi);
    SetColor(cr, pressed ? kAccentDeep : Hex(0x0E1A2C));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    IconPlay(cr, cx + 0.5, cy + Push(pressed), 10, kWhite);
    if (!pressed) {
        cairo_arc(cr, cx + 7, cy - 7, 2.5, 0, 2 * kPi);
        SetColor(cr, kAccentHi);
        cairo_fill(cr);
    }
}

// ---- Guard screen --------------------------------------------------------------

void PaintBadge(cairo_t* cr, int w, int, bool on)
{
    const double cx = w / 2.0, top = 8, sw = 112, sh = 132;
    if (on) {
        Glow(cr, cx, top + sh * 0.45, 86, WithAlpha(kAccent, 0.45));
        // Watching: arcs radiate from both sides of the shield.
        for (int i = 0; i < 3; ++i) {
            const double r = 66 + i * 9;
            for (int side : {-1, 1}) {
                cairo_new_sub_path(cr);
                const double a0 = side < 0 ? kPi - 0.42 : -0.42, a1 = side < 0 ? kPi + 0.42 : 0.42;
                cairo_arc(cr, cx, top + sh * 0.45, r, a0, a1);
                SetColor(cr, WithAlpha(kAccentHi, 0.75 - 0.22 * i));
                cairo_set_line_width(cr, 2.5);
                cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
                cairo_stroke(cr);
            }
        }
    } else {
        Glow(cr, cx, top + sh * 0.45, 80, WithAlpha(kSteel, 0.22));
    }

    ShieldPath(cr, cx, top, sw, sh);
    if (on) FillVertical(cr, top, top + sh, kAccentHi, kAccentDeep);
    else FillVertical(cr, top, top + sh, kSurfaceHi, kSurfaceLo);
    ShieldPath(cr, cx, top + 1.5, sw - 3, sh - 3);
    SetColor(cr, on ? Hex(0xFFC9B3) : kSteel);
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
    ShieldPath(cr, cx, top + 9, sw - 18, sh - 18);
    SetColor(cr, on ? WithAlpha(kWhite, 0.35) : WithAlpha(kSteelHi, 0.35));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);

    IconLock(cr, cx, top + 52, 44, on, on ? kWhite : kSteelHi, on ? kAccentLo : kSurface);
    DrawLabel(cr, on ? "GUARD ON" : "GUARD OFF", cx, top + 96,
              {.size = 12, .bold = true, .color = on ? kWhite : kTextDim});
}

void PaintArrow(cairo_t* cr, int w, int h, Dir dir, bool pressed)
{
    Button(cr, 0, 0, w, h, 8, Look::Neutral, pressed);
    IconChevron(cr, w / 2.0 + (dir == Dir::Left ? -1 : 1), h / 2.0 + Push(pressed), 13, dir, 2.6, kWhite);
}

// The on and off buttons touch (x 24..121..218) and read as one switch.
void PaintActionButton(cairo_t* cr, int w, int h, bool isOn, bool pressed)
{
    const double r = 12;
    Look look = pressed ? (isOn ? Look::Accent : Look::Steel) : Look::Neutral;
    if (isOn) Button(cr, 0, 0, w, h, r, 0, 0, r, look, false);
    else Button(cr, 0, 0, w, h, 0, r, r, 0, look, false);
    if (pressed) {
        // The active half looks pushed in.
        cairo_save(cr);
        if (isOn) RoundRectPath(cr, 0, 0, w, h, r, 0, 0, r);
        else RoundRectPath(cr, 0, 0, w, h, 0, r, r, 0);
        cairo_clip(cr);
        cairo_rectangle(cr, 0, 0, w, 4);
        FillVertical(cr, 0, 4, WithAlpha(kBlack, 0.3), WithAlpha(kBlack, 0));
        cairo_restore(cr);
    }
    const double p = Push(pressed);
    const char* label = isOn ? "ON" : "OFF";
    const Text t{.size = 16, .bold = true, .color = pressed ? kWhite : kTextDim};
    const double tw = TextWidth(cr, label, t);
    const double gx = std::round((w - (tw + 14)) / 2.0);
    // Indicator lamp.
    const double lx = gx + 4, ly = h / 2.0 + p;
    cairo_arc(cr, lx, ly, 4, 0, 2 * kPi);
    if (pressed) {
        SetColor(cr, isOn ? Hex(0xFFE2C2) : Hex(0xDDE8F7));
        cairo_fill(cr);
    } else {
        SetColor(cr, Hex(0x101C2E));
        cairo_fill(cr);
        cairo_arc(cr, lx, ly, 3.5, 0, 2 * kPi);
        SetColor(cr, kLine);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    }
    DrawLabelLeft(cr, label, gx + 14, h / 2.0 + p, t);
}

// The action panel is a sheet that rises from the bottom edge: the closed tab
// (y 372..400), the open tab (y 322..350) and the panel (y 350..400) share one
// colour ramp, so the open tab and the panel read as one piece.
constexpr double kSheetTop = 326;  // display y of the open sheet's top edge
constexpr double kSheetBottom = 400;
Rgba SheetColor(double displayY)
{
    return Mix(Hex(0x2A4268), Hex(0x15233A), (displayY - kSheetTop) / (kSheetBottom - kSheetTop));
}

void PaintSheetTab(cairo_t* cr, int w, int h, double displayTop, double sheetY, bool up)
{
    // Shadow cast upwards onto the screen.
    cairo_rectangle(cr, 0, 0, w, sheetY);
    FillVertical(cr, 0, sheetY, WithAlpha(kBlack, 0), WithAlpha(kBlack, 0.35));
    // The sheet runs on below the picture's bottom edge; only its top is drawn.
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_clip(cr);
    RoundRectPath(cr, 0, sheetY, w, h - sheetY + 14, 14, 14, 0, 0);
    FillVertical(cr, sheetY, h, SheetColor(displayTop + sheetY), SheetColor(displayTop + h));
    RoundRectPath(cr, 0.5, sheetY + 0.5, w - 1, h - sheetY + 14, 13.5, 13.5, 0, 0);
    SetColor(cr, kLine);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    cairo_restore(cr);

    const Text t{.size = 10, .bold = true, .color = kTextDim};
    const char* label = "SMS \u00B7 SENSITIVITY";
    const double tw = TextWidth(cr, label, t);
    const double gx = std::round((w - (tw + 16)) / 2.0);
    const double cy = std::round(sheetY + (h - sheetY) / 2.0);
    IconChevron(cr, gx + 4, cy, 9, up ? Dir::Up : Dir::Down, 2, kAccentHi);
    DrawLabelLeft(cr, label, gx + 16, cy, t);
}

void PaintActionUp(cairo_t* cr, int w, int h) { PaintSheetTab(cr, w, h, 372, 6, true); }
void PaintActionDown(cairo_t* cr, int w, int h) { PaintSheetTab(cr, w, h, 322, 4, false); }

void PaintActionPanel(cairo_t* cr, int w, int h)
{
    FillRectVertical(cr, 0, 0, w, h, SheetColor(350), SheetColor(400));
}

// The message button shows the SMS switch: the screen draws its pressed image
// while SMS is on and its normal image while SMS is off.
void PaintMessageButton(cairo_t* cr, int w, int h, bool smsOn)
{
    if (smsOn) Button(cr, 0, 0, w, h, 9, Look::Accent, false);
    else {
        RoundRectPath(cr, 0, 0, w, h, 9);
        SetColor(cr, Hex(0x132037));
        cairo_fill(cr);
        InnerBorder(cr, 0, 0, w, h, 9, kLine);
    }
    const Rgba fg = smsOn ? kWhite : kTextMute;
    const double cx = 22, cy = h / 2.0;
    IconEnvelope(cr, cx, cy, 18, 13, 1.6, fg);
    if (!smsOn) {
        cairo_move_to(cr, cx - 11, cy + 8);
        cairo_line_to(cr, cx + 11, cy - 8);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_width(cr, 3.5);
        SetColor(cr, Hex(0x132037));
        cairo_stroke(cr);
        cairo_move_to(cr, cx - 11, cy + 8);
        cairo_line_to(cr, cx + 11, cy - 8);
        cairo_set_line_width(cr, 1.6);
        SetColor(cr, fg);
        cairo_stroke(cr);
    }
    DrawLabelLeft(cr, "SMS", 38, cy - 6, {.size = 12, .bold = true, .color = smsOn ? kWhite : kTextDim});
    DrawLabelLeft(cr, smsOn ? "on" : "off", 38, cy + 7, {.size = 10, .color = smsOn ? Hex(0xFFE2D6) : kTextMute});
}

void PaintSensorButton(cairo_t* cr, int w, int h, bool pressed)
{
    Button(cr, 0, 0, w, h, 9, Look::Neutral, pressed);
    const double p = Push(pressed), cy = h / 2.0 + p;
    IconVibrate(cr, 21, cy, 22, pressed ? kWhite : kAccentHi);
    DrawLabelLeft(cr, "Sensor", 37, cy - 6, {.size = 12, .bold = true, .color = kWhite});
    DrawLabelLeft(cr, "level", 37, cy + 7, {.size = 10, .color = pressed ? Hex(0xFFE2D6) : kTextDim});
}

// ---- PIN keypad -----------------------------------------------------------------

void PaintKey(cairo_t* cr, int w, int h, int digit, bool pressed)
{
    // Keys tile edge to edge; a 2-pixel margin makes the gaps between them.
    Button(cr, 2, 2, w - 4, h - 4, 9, Look::Neutral, pressed);
    const double p = Push(pressed);
    if (digit >= 0) {
        const std::string s(1, char('0' + digit));
        DrawLabel(cr, s, w / 2.0, h / 2.0 + p, {.size = 22, .bold = true, .color = kWhite});
    } else {
        IconClear(cr, w / 2.0, h / 2.0 + p, 22, pressed ? kWhite : kAccentHi);
    }
}

// ---- Personal info and contacts ---------------------------------------------------

void PaintSaveButton(cairo_t* cr, int w, int h, bool pressed)
{
    Button(cr, 1, 1, w - 2, h - 2, 12, Look::Accent, pressed);
    const double p = Push(pressed);
    const Text t{.size = 16, .bold = true, .color = kWhite};
    const double tw = TextWidth(cr, "Save", t);
    const double gx = std::round((w - (tw + 22)) / 2.0);
    IconCheck(cr, gx + 7, h / 2.0 + p, 14, 2.6, kWhite);
    DrawLabelLeft(cr, "Save", gx + 22, h / 2.0 + p, t);
}

// The search field and its button touch at x 198 and form one box. The screen
// writes the typed text or a grey hint in size 20 at x 10, y 68 (field y 9),
// so the field is light and starts a few pixels before that.
void PaintSearchField(cairo_t* cr, int w, int h, bool pressed)
{
    const double x = 3, y = 3, fw = w - 3, fh = h - 6;
    RoundRectPath(cr, x, y, fw, fh, 9, 0, 0, 9);
    FillVertical(cr, y, y + fh, pressed ? kWhite : Hex(0xEEF2F7), pressed ? Hex(0xF6F8FB) : Hex(0xDCE3EC));
    if (pressed) {
        RoundRectPath(cr, x + 1, y + 1, fw - 1, fh - 2, 8, 0, 0, 8);
        SetColor(cr, kAccent);
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
    } else {
        RoundRectPath(cr, x + 0.5, y + 0.5, fw, fh - 1, 8.5, 0, 0, 8.5);
        SetColor(cr, kBarLine);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        cairo_rectangle(cr, x + 2, y + 1, fw - 2, 2);
        SetColor(cr, WithAlpha(kBlack, 0.06));
        cairo_fill(cr);
    }
}

void PaintSearchButton(cairo_t* cr, int w, int h, bool pressed)
{
    Button(cr, 0, 3, w - 2, h - 6, 0, 9, 9, 0, Look::Accent, pressed);
    IconMagnifier(cr, (w - 2) / 2.0, h / 2.0 + Push(pressed), 18, 2.2, kWhite);
}

// ---- The catalogue -----------------------------------------------------------------

using Painter = std::function<void(cairo_t*, int, int)>;

void AddPair(std::vector<ImageEntry>& list, const std::string& stem, int w, int h,
             const std::function<void(cairo_t*, int, int, bool)>& paint)
{
    list.push_back({stem + "_normal.png", w, h, false, [paint](cairo_t* cr, int w, int h) { paint(cr, w, h, false); }});
    list.push_back({stem + "_pressed.png", w, h, false, [paint](cairo_t* cr, int w, int h) { paint(cr, w, h, true); }});
}

std::vector<ImageEntry> BuildCatalogue()
{
    using namespace screen;
    std::vector<ImageEntry> list;
    const auto add = [&](const char* name, int w, int h, bool opaque, Painter p) {
        list.push_back({name, w, h, opaque, std::move(p)});
    };

    // Backgrounds fill the client area of the screen they belong to: below the
    // indicator bar for the ordinary screens, the whole display for the black one.
    add("bg_begin.png", kWidth, kClientHeight, true, PaintHomeBackground);
    add("bg_default.png", kWidth, kClientHeight, true, PaintDefaultBackground);
    add("bg_myinfo.png", kWidth, kClientHeight, true, PaintMyInfoBackground);
    add("bg_password.png", kWidth, kClientHeight, true, PaintPasswordBackground);
    add("bg_black.png", kWidth, kHeight, true, PaintBlackBackground);
    add("bg_title_bar.png", kWidth, kTitleBarHeight, true, PaintTitleBar);
    add("bg_home_title_bar.png", kWidth, kTitleBarHeight, true, PaintHomeTitleBar);

    // Home
    AddPair(list, "btn_home_start", 240, 143, PaintStartButton);
    AddPair(list, "btn_home_emergency", 240, 55, PaintEmergencyButton);

    // Title bar
    AddPair(list, "btn_back", 53, 27, [](cairo_t* cr, int w, int h, bool p) { PaintTitleButton(cr, w, h, "Back", true, p); });
    AddPair(list, "btn_Close", 53, 27, [](cairo_t* cr, int w, int h, bool p) { PaintTitleButton(cr, w, h, "Close", false, p); });
    AddPair(list, "btn_record_play", 25, 25, PaintRecordingsButton);

    // Guard screen
    add("badge.png", 177, 153, false, [](cairo_t* cr, int w, int h) { PaintBadge(cr, w, h, false); });
    add("badge_pressed.png", 177, 153, false, [](cairo_t* cr, int w, int h) { PaintBadge(cr, w, h, true); });
    AddPair(list, "btn_arrow_left", 42, 30, [](cairo_t* cr, int w, int h, bool p) { PaintArrow(cr, w, h, Dir::Left, p); });
    AddPair(list, "btn_arrow_right", 42, 30, [](cairo_t* cr, int w, int h, bool p) { PaintArrow(cr, w, h, Dir::Right, p); });
    AddPair(list, "btn_action_on", 97, 48, [](cairo_t* cr, int w, int h, bool p) { PaintActionButton(cr, w, h, true, p); });
    AddPair(list, "btn_action_off", 97, 48, [](cairo_t* cr, int w, int h, bool p) { PaintActionButton(cr, w, h, false, p); });
    add("btn_action_up.png", 240, 28, false, PaintActionUp);
    add("btn_action_down.png", 240, 28, false, PaintActionDown);
    add("img_action_bg.png", 240, 50, true, PaintActionPanel);
    AddPair(list, "btn_action_down_message", 88, 37, PaintMessageButton);
    AddPair(list, "btn_action_down_sensor", 88, 37, PaintSensorButton);
    add("img_popup.png", 212, 91, false, PaintNoticePicture);

    // PIN keypad
    for (int d = 0; d <= 9; ++d) {
        const int w = d == 0 ? 110 : 55;
        AddPair(list, "btn_password_" + std::to_string(d), w, 46,
                [d](cairo_t* cr, int w, int h, bool p) { PaintKey(cr, w, h, d, p); });
    }
    AddPair(list, "btn_password_back", 55, 46, [](cairo_t* cr, int w, int h, bool p) { PaintKey(cr, w, h, -1, p); });

    // Personal info, contacts, tutorial
    AddPair(list, "btn_info_save", 95, 48, PaintSaveButton);
    AddPair(list, "search_edit", 198, 38, PaintSearchField);
    AddPair(list, "btn_ctrl_search", 40, 38, PaintSearchButton);
    add("img_tuto.png", 240, 1450, true, PaintTutorial);
    return list;
}

}  // namespace

std::string ImageDir(int scale) { return "res/image" + std::to_string(240 * scale); }

const std::vector<ImageEntry>& ImageCatalogue()
{
    static const std::vector<ImageEntry> list = BuildCatalogue();
    return list;
}

cairo_surface_t* RenderImage(const ImageEntry& item, int scale)
{
    cairo_surface_t* s = cairo_image_surface_create(item.opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32,
                                                    item.width * scale, item.height * scale);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) throw std::runtime_error("cannot create surface");
    cairo_t* cr = cairo_create(s);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_GOOD);
    // Painted in display pixels; the scale makes every shape and text at the
    // finer resolution itself (pango lays text out through the matrix).
    if (scale > 1) cairo_scale(cr, scale, scale);
    item.paint(cr, item.width, item.height);
    const cairo_status_t st = cairo_status(cr);
    cairo_destroy(cr);
    if (st != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error(item.name + ": " + cairo_status_to_string(st));
    cairo_surface_flush(s);
    return s;
}

}  // namespace kv
