// The two explanatory pictures: the long tutorial shown in the tutorial
// screen's scroll panel, and the small notice of the guard screen's "Info" popup.
#include "images.h"
#include "paint.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <stdexcept>
#include <string>

namespace kv {

namespace {

using namespace pal;

// The drawing below works on a page 240 units wide, so this margin on both sides leaves 212 for
// content. The two-column sections fill that exactly: 103 + 6 + 103.
constexpr double kMargin = 14;

// Designated initialisers have to follow the field order of Text. Fields left out keep their
// defaults, so wrapWidth stays at -1 and headings do not wrap.
const Text kHeading{.size = 15, .bold = true, .color = kText};
const Text kBody{.size = 12, .color = kTextDim, .lineGap = 1};

// The style comes in by value, so setting the wrap width here never alters kBody. The result is
// the height of the wrapped text, which the sections add to their running y.
double Body(cairo_t* cr, const char* text, double x, double y, double width, Text st = kBody)
{
    st.wrapWidth = width;
    return DrawText(cr, text, x, y, st);
}

// DrawText takes the left edge of the layout box, so the box is moved left by half its width to
// put its middle on cx. The box is width wide even when the text is shorter.
double CenteredBody(cairo_t* cr, const char* text, double cx, double y, double width, Text st)
{
    st.wrapWidth = width;
    st.center = true;
    return DrawText(cr, text, cx - width / 2, y, st);
}

// A numbered heading: an accent disc with the step number, then the title.
double Heading(cairo_t* cr, int number, const char* title, double y)
{
    // With radius 11 around y + 12 the disc covers y + 1 to y + 23. The fixed return value of 30
    // therefore leaves 7 pixels before whatever follows. The title does not wrap, so it has to fit
    // on one line.
    const double cy = y + 12;
    cairo_arc(cr, kMargin + 11, cy, 11, 0, 2 * kPi);
    FillVertical(cr, cy - 11, cy + 11, kAccentHi, kAccentLo);
    DrawLabel(cr, std::to_string(number), kMargin + 11, cy, {.size = 13, .bold = true, .color = kWhite});
    DrawLabelLeft(cr, title, kMargin + 30, cy, kHeading);
    return 30;
}

void Card(cairo_t* cr, double x, double y, double w, double h)
{
    RoundRectPath(cr, x, y, w, h, 10);
    SetColor(cr, WithAlpha(kSurface, 0.6));
    cairo_fill(cr);
    // A one-pixel stroke straddles its path, so the outline is inset by half a pixel to stay
    // inside the filled card. The radius shrinks by the same half pixel to keep the corners
    // parallel.
    RoundRectPath(cr, x + 0.5, y + 0.5, w - 1, h - 1, 9.5);
    SetColor(cr, WithAlpha(kLine, 0.7));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

void Divider(cairo_t* cr, double y)
{
    // Runs from x = 44 to x = 196. It is a filled rectangle rather than a stroke, so a
    // whole-numbered y gives one sharp row of pixels; PaintTutorial rounds y for this reason.
    cairo_rectangle(cr, kMargin + 30, y, 240 - 2 * (kMargin + 30), 1);
    SetColor(cr, WithAlpha(kLine, 0.6));
    cairo_fill(cr);
}

// The shaft runs from x - 5 to x + 4 and the chevron supplies the head, so x is roughly the middle
// of the arrow.
void Arrow(cairo_t* cr, double x, double cy)
{
    cairo_move_to(cr, x - 5, cy);
    cairo_line_to(cr, x + 4, cy);
    SetColor(cr, kTextMute);
    cairo_set_line_width(cr, 2);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_stroke(cr);
    IconChevron(cr, x + 3, cy, 8, Dir::Right, 2, kTextMute);
}

// ---- Illustrations -----------------------------------------------------------------

void Door(cairo_t* cr, double x, double y, double w, double h)
{
    // Frame and leaf, then the phone standing against the leaf.
    cairo_rectangle(cr, x - 4, y - 4, w + 8, h + 4);
    SetColor(cr, Hex(0x0F1A2B));
    cairo_fill(cr);
    cairo_rectangle(cr, x, y, w, h);
    FillVertical(cr, y, y + h, Hex(0x8A6A4F), Hex(0x5E4634));
    for (int i = 0; i < 2; ++i) {
        // For the 64-high door in Modes the two panels start 7.5 and 37.5 below the top and are 18
        // high, which leaves 12 between them.
        cairo_rectangle(cr, x + 6.5, y + 7.5 + i * (h / 2 - 2), w - 13, h / 2 - 14);
        SetColor(cr, WithAlpha(kBlack, 0.22));
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    }
    cairo_arc(cr, x + w - 7, y + h * 0.55, 2.5, 0, 2 * kPi);
    SetColor(cr, kAmber);
    cairo_fill(cr);
    // Floor line
    cairo_rectangle(cr, x - 12, y + h, w + 24, 2);
    SetColor(cr, kLine);
    cairo_fill(cr);
}

void Bag(cairo_t* cr, double cx, double y, double w, double h)
{
    // Handle
    cairo_new_sub_path(cr);
    // With y pointing down, the angles from pi to 2 pi trace the upper half of the circle. The
    // ends of the handle lie slightly below the top of the body (0.32 h against 0.3 h), so the
    // body, drawn afterwards, covers them.
    cairo_arc(cr, cx, y + h * 0.32, w * 0.3, kPi, 2 * kPi);
    SetColor(cr, Hex(0x5E4634));
    cairo_set_line_width(cr, 4);
    cairo_stroke(cr);
    // Body, a trapezoid with rounded corners.
    const double top = y + h * 0.3;
    cairo_move_to(cr, cx - w * 0.4, top);
    cairo_line_to(cr, cx + w * 0.4, top);
    cairo_line_to(cr, cx + w * 0.5, y + h - 4);
    // This curve and its mirror image below round the bottom corners. They start 4 pixels above
    // the base, so h has to be well over 4.
    cairo_curve_to(cr, cx + w * 0.5, y + h, cx + w * 0.48, y + h, cx + w * 0.44, y + h);
    cairo_line_to(cr, cx - w * 0.44, y + h);
    cairo_curve_to(cr, cx - w * 0.48, y + h, cx - w * 0.5, y + h, cx - w * 0.5, y + h - 4);
    cairo_close_path(cr);
    FillVertical(cr, top, y + h, Hex(0xA57A58), Hex(0x6E5038));
    cairo_rectangle(cr, cx - w * 0.42, top + 6, w * 0.84, 2);
    SetColor(cr, WithAlpha(kBlack, 0.2));
    cairo_fill(cr);
    RoundRectPath(cr, cx - 5, top + 4, 10, 8, 2);
    SetColor(cr, kAmber);
    cairo_fill(cr);
}

void BlackPhone(cairo_t* cr, double x, double y, double w, double h)
{
    Phone(cr, x, y, w, h, Hex(0x4A6690), kBlack);
}

void OnPill(cairo_t* cr, double cx, double cy)
{
    // The radius is half the height of 26, which turns both ends into full half circles.
    RoundRectPath(cr, cx - 22, cy - 13, 44, 26, 13);
    FillVertical(cr, cy - 13, cy + 13, kAccentHi, kAccentLo);
    cairo_arc(cr, cx - 11, cy, 3.5, 0, 2 * kPi);
    SetColor(cr, Hex(0xFFE2C2));
    cairo_fill(cr);
    DrawLabelLeft(cr, "ON", cx - 4, cy, {.size = 12, .bold = true, .color = kWhite});
}

void Countdown(cairo_t* cr, double cx, double cy, double r)
{
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
    SetColor(cr, kSurfaceLo);
    // Keeps the circle as the current path, so the ring can be stroked along the same outline.
    cairo_fill_preserve(cr);
    SetColor(cr, kLine);
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
    cairo_new_sub_path(cr);
    // Starts at twelve o'clock and runs clockwise through 0.8 of a turn, or 288 degrees. It keeps
    // the line width of 3 set for the ring, so it covers the ring exactly. The digit is fixed text
    // and is not derived from this fraction.
    cairo_arc(cr, cx, cy, r, -kPi / 2, -kPi / 2 + 2 * kPi * 0.8);
    SetColor(cr, kAmber);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_stroke(cr);
    DrawLabel(cr, "5", cx, cy, {.size = 17, .bold = true, .color = kWhite});
}

void PinPhone(cairo_t* cr, double x, double y, double w, double h, bool done)
{
    Phone(cr, x, y, w, h, Hex(0x4A6690), Hex(0x10203A));
    // The screen contents sit in the middle 72 percent of the width. At w = 38 that is a strip
    // 27.36 wide starting 5.32 from the left edge.
    const double sx = x + w * 0.14, sw = w * 0.72;
    for (int i = 0; i < 4; ++i) {
        // Adding 0.5 centres each dot in its quarter of the strip: at 1/8, 3/8, 5/8 and 7/8 of the
        // width.
        const double cx = sx + sw * (i + 0.5) / 4, cy = y + h * 0.24;
        cairo_arc(cr, cx, cy, 2.3, 0, 2 * kPi);
        SetColor(cr, kWhite);
        cairo_fill(cr);
    }
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 3; ++c) {
            // Leaves the bottom-left cell empty, so the pad has 11 keys.
            if (r == 3 && c == 0) continue;
            // Each key gives up 2 pixels of its third of the strip as spacing. At 38 x 70 a key is
            // 7.12 x 6.3, and the last row ends 56.4 below the top of the phone.
            const double kw = sw / 3 - 2, kh = h * 0.09;
            RoundRectPath(cr, sx + c * (kw + 2) + 1, y + h * 0.36 + r * (kh + 2), kw, kh, 1.5);
            SetColor(cr, (r == 1 && c == 1) ? kAccent : kSurfaceHi);
            cairo_fill(cr);
        }
    }
    if (done) {
        // The badge is centred on the phone's right edge, so it sticks out 9 pixels beyond w. The
        // caller has to leave that room.
        cairo_arc(cr, x + w, y + h * 0.1, 9, 0, 2 * kPi);
        SetColor(cr, Hex(0x3FB67A));
        cairo_fill(cr);
        IconCheck(cr, x + w, y + h * 0.1, 10, 2.2, kWhite);
    }
}

// ---- Sections ------------------------------------------------------------------------
// Each section draws itself from its top edge and returns its height.

double Hero(cairo_t* cr, double y)
{
    Glow(cr, 120, y + 38, 80, WithAlpha(kAccent, 0.22));
    ShieldPath(cr, 120, y + 14, 40, 47);
    FillVertical(cr, y + 14, y + 61, kAccentHi, kAccentLo);
    IconCheck(cr, 120, y + 35, 21, 3.2, kWhite);
    DrawLabel(cr, "How Kelvora keeps you safe", 120, y + 78, {.size = 14, .bold = true, .color = kText});
    DrawLabel(cr, "Set up once, then guard in seconds.", 120, y + 95, {.size = 11, .color = kTextDim});
    return 102;
}

double SetUp(cairo_t* cr, double y)
{
    const double y0 = y;
    y += Heading(cr, 1, "Set up Personal Info", y);
    y += Body(cr, "Open Personal Info, fill in all four items and tap Save.",
              kMargin, y, 240 - 2 * kMargin) + 9;
    struct Item { const char* title; const char* text; int icon; };
    const Item items[4] = {
        {"PIN", "4 digits; they end an alarm", 0},
        {"Contacts", "who gets your alarm SMS", 1},
        {"Sound", "alert, fire alarm or siren", 2},
        {"Message", "the SMS text they read", 3},
    };
    const double tw = 103, th = 68, gap = 6;
    for (int i = 0; i < 4; ++i) {
        // The remainder picks the column and the integer division picks the row. Item 3 lands in
        // column 1, row 1, at x = 14 + 109 = 123 and 74 below the first row.
        const double tx = kMargin + (i % 2) * (tw + gap), ty = y + (i / 2) * (th + gap);
        Card(cr, tx, ty, tw, th);
        const double icx = tx + 19, icy = ty + 19;
        cairo_arc(cr, icx, icy, 12, 0, 2 * kPi);
        SetColor(cr, WithAlpha(kAccent, 0.25));
        cairo_fill(cr);
        switch (items[i].icon) {
        case 0: IconLock(cr, icx, icy - 1, 15, true, kAccentHi, kSurface); break;
        case 1: IconContacts(cr, icx, icy + 1, 15, kAccentHi, WithAlpha(kAccentHi, 0.55)); break;
        case 2: IconSpeaker(cr, icx - 1, icy, 16, 2, kAccentHi); break;
        case 3: IconBubble(cr, icx, icy + 1, 15, 13, kAccentHi); break;
        }
        DrawLabelLeft(cr, items[i].title, tx + 37, icy, {.size = 12, .bold = true, .color = kText});
        // The height of this text is ignored because the tiles have a fixed size. It has 68 - 36 =
        // 32 pixels, so a longer description would run out of its tile instead of enlarging it.
        Body(cr, items[i].text, tx + 10, ty + 36, tw - 16, {.size = 11, .color = kTextDim});
    }
    y += 2 * th + gap;
    return y - y0;
}

double Modes(cairo_t* cr, double y)
{
    const double y0 = y;
    y += Heading(cr, 2, "Choose a guard mode", y);
    y += Body(cr, "Tap Start, type your PIN, then pick a mode with the arrows:",
              kMargin, y, 240 - 2 * kMargin) + 9;
    const double cw = 103, ch = 166, gap = 6;
    for (int i = 0; i < 2; ++i) {
        const double cx = kMargin + i * (cw + gap);
        Card(cr, cx, y, cw, ch);
        const double mid = cx + cw / 2;
        if (i == 0) {
            // The leaf ends at mid + 12 and its base is at y + 78. The phone starts at mid + 14
            // and is also 24 high from y + 54, so it overlaps the frame and its foot meets the
            // floor line.
            Door(cr, mid - 22, y + 14, 34, 64);
            // The phone stands on the floor, leaning on the door.
            Phone(cr, mid + 14, y + 54, 13, 24, kSteelHi, Hex(0x10203A));
        } else {
            Phone(cr, mid - 7, y + 20, 15, 27, kSteelHi, Hex(0x10203A));
            // Drawn after the phone on purpose: the body starts about 35 below y while the phone
            // reaches 47, so the lower part of the phone disappears into the bag.
            Bag(cr, mid, y + 16, 62, 64);
        }
        const Text name{.size = 12, .bold = true, .color = Hex(0xFFF04A)};
        double ty = y + 98;
        if (i == 0) {
            DrawLabel(cr, "Sleeping Mode", mid, ty, name);
        } else {
            DrawLabel(cr, "Wallet", mid, ty - 7, name);
            DrawLabel(cr, "Protection", mid, ty + 8, name);
            // Moves the reference down to the second line of the name, so that the description
            // starts 12 below the last name line in both cards: at y + 110 on the left and y + 118
            // on the right.
            ty += 8;
        }
        CenteredBody(cr,
                     i == 0 ? "Against a door or window, for the night."
                            : "On top of or inside your bag or purse.",
                     mid, ty + 12, cw - 14, {.size = 11, .color = kTextDim});
    }
    y += ch;
    return y - y0;
}

double Arming(cairo_t* cr, double y)
{
    const double y0 = y;
    y += Heading(cr, 3, "Arm it", y);
    Card(cr, kMargin, y, 240 - 2 * kMargin, 92);
    const double cy = y + 34;
    OnPill(cr, 48, cy);
    Arrow(cr, 84, cy);
    Countdown(cr, 120, cy, 17);
    Arrow(cr, 156, cy);
    BlackPhone(cr, 181, cy - 24, 26, 48);
    const Text cap{.size = 10, .color = kTextDim};
    // The three captions share their centres with the pictures above: 48, 120 and 194, the last
    // being 181 plus half of 26. Their boxes span 16 to 80, 85 to 155 and 166 to 222, so they
    // cannot run into each other sideways.
    CenteredBody(cr, "Tap ON", 48, y + 64, 64, cap);
    CenteredBody(cr, "5 seconds to put it down", 120, y + 64, 70, cap);
    CenteredBody(cr, "screen goes black", 194, y + 64, 56, cap);
    y += 92 + 9;
    y += Body(cr, "Put the phone in place and leave it. The black screen hides that Kelvora is watching.",
              kMargin, y, 240 - 2 * kMargin) + 7;
    y += Body(cr, "The bottom panel of the guard screen turns the SMS on or off and sets the "
                  "sensitivity.",
              kMargin, y, 240 - 2 * kMargin, {.size = 11, .color = kTextMute, .lineGap = 1});
    return y - y0;
}

double Alarm(cairo_t* cr, double y)
{
    const double y0 = y;
    y += Heading(cr, 4, "If someone moves it", y);
    // The moved phone, shaking, with the alarm sounding.
    Card(cr, kMargin, y, 240 - 2 * kMargin, 74);
    Glow(cr, 120, y + 37, 52, WithAlpha(kAccent, 0.35));
    cairo_save(cr);
    cairo_translate(cr, 120, y + 37);
    // The origin is now the centre of the phone, so it tilts in place, about 10 degrees
    // anticlockwise. The siren is drawn inside the same save and restore and tilts with it, while
    // the strokes that follow stay upright.
    cairo_rotate(cr, -0.18);
    Phone(cr, -13, -25, 26, 50, Hex(0x4A6690), kAccentLo);
    IconSiren(cr, 0, 2, 22, kWhite, kAmber);
    cairo_restore(cr);
    MotionLines(cr, 120, y + 37, 32, 52, kAmber);
    SoundArcs(cr, 150, y + 37, 20, 3, kAccentHi);
    cairo_save(cr);
    cairo_translate(cr, 90, y + 37);
    // SoundArcs only opens to the right, so the left set is a mirror image. Its origin at x = 90
    // is as far from the centre line at 120 as the right set at 150.
    cairo_scale(cr, -1, 1);
    SoundArcs(cr, 0, 0, 20, 3, kAccentHi);
    cairo_restore(cr);
    y += 74 + 10;

    struct Row { int icon; const char* text; };
    const Row rows[3] = {
        {0, "Your alarm sound plays loudly, over and over."},
        {1, "Your message goes by SMS to every emergency contact."},
        {2, "After 30 s of alarm, 30 s of sound around the phone is recorded. "
            "Play it later with \u25B6 on the guard screen."},
    };
    for (const Row& r : rows) {
        const double icx = kMargin + 12, icy = y + 9;
        cairo_arc(cr, icx, icy, 11, 0, 2 * kPi);
        SetColor(cr, WithAlpha(kAccent, 0.25));
        cairo_fill(cr);
        switch (r.icon) {
        case 0: IconSpeaker(cr, icx - 1, icy, 15, 2, kAccentHi); break;
        case 1: IconEnvelope(cr, icx, icy, 13, 9, 1.4, kAccentHi); break;
        case 2: IconMic(cr, icx, icy, 14, kAccentHi); break;
        }
        // A row is at least as high as its icon disc, 22 pixels, so a one-line text cannot let two
        // discs collide. Longer text makes the row taller.
        y += std::max(22.0, Body(cr, r.text, kMargin + 30, y + 1, 240 - 2 * kMargin - 30)) + 6;
    }
    // Takes off the gap added after the last row; the space between sections is PaintTutorial's
    // business.
    return y - y0 - 6;
}

double Ending(cairo_t* cr, double y)
{
    const double y0 = y;
    y += Heading(cr, 5, "Stop the alarm", y);
    Card(cr, kMargin, y, 240 - 2 * kMargin, 86);
    // A 70-high phone with 8 above and below gives the card height of 86. The phone centres, 73
    // and 167, lie 47 either side of the arrow.
    const double py = y + 8;
    BlackPhone(cr, 54, py, 38, 70);
    TouchRipple(cr, 73, py + 38, 13, kAmber);
    Arrow(cr, 120, py + 35);
    PinPhone(cr, 148, py, 38, 70, true);
    y += 86 + 9;
    y += Body(cr, "Touch the black screen and type your PIN. The right PIN silences the alarm and "
                  "switches guard mode off.",
              kMargin, y, 240 - 2 * kMargin) + 7;
    y += Body(cr, "No PIN within 40 seconds? A help SMS goes to your emergency contacts.",
              kMargin, y, 240 - 2 * kMargin, {.size = 11, .color = kTextMute, .lineGap = 1});
    return y - y0;
}

// Both values are shared by the height calculation and the final placement in PaintTutorial. Tip
// is not measured, so its height has to be known beforehand.
constexpr double kTipHeight = 68;
constexpr double kBottomMargin = 24;

double Tip(cairo_t* cr, double y)
{
    const double h = kTipHeight;
    RoundRectPath(cr, kMargin, y, 240 - 2 * kMargin, h, 12);
    FillVertical(cr, y, y + h, WithAlpha(kAccentLo, 0.55), WithAlpha(kAccentDeep, 0.55));
    RoundRectPath(cr, kMargin + 0.5, y + 0.5, 240 - 2 * kMargin - 1, h - 1, 11.5);
    SetColor(cr, WithAlpha(kAccentHi, 0.7));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    IconSiren(cr, kMargin + 22, y + h / 2 - 1, 28, kWhite, kAmber);
    const char* text = "In danger right now? EMERGENCY on the home screen sounds your alarm at once.";
    // Text starts 44 inside the box and is 160 wide, which leaves 8 pixels on the right. The same
    // style goes to TextHeight and DrawText, because a different one could wrap differently and
    // spoil the centring.
    const Text st{.size = 11, .color = kText, .wrapWidth = 240 - 2 * kMargin - 52};
    DrawText(cr, text, kMargin + 44, std::round(y + (h - TextHeight(cr, text, st)) / 2), st);
    return h;
}

using Section = double (*)(cairo_t*, double);
// This is the order on the page. The step numbers are written inside the sections, so reordering
// means renumbering them too. Each entry runs twice, once to measure and once to draw, so its
// height must not depend on y or on earlier calls.
constexpr Section kSections[] = {SetUp, Modes, Arming, Alarm, Ending};

}  // namespace

void PaintTutorial(cairo_t* cr, int w, int h)
{
    PaintBackdrop(cr, w, h);
    // Measure the sections first on a scratch surface, then share the spare
    // height out evenly between them, so the page fills its 1450 pixels.
    double used = 0;
    {
        // One row is enough: whatever falls outside the surface is clipped, and only the returned
        // heights matter.
        cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, 1);
        cairo_t* m = cairo_create(scratch);
        // Measured as drawn: the same scale lays the text out alike.
        cairo_matrix_t scale;
        cairo_get_matrix(cr, &scale);
        cairo_set_matrix(m, &scale);
        used += Hero(m, 0);
        for (Section s : kSections) used += s(m, 0);
        cairo_destroy(m);
        cairo_surface_destroy(scratch);
    }
    // The tip and a bottom margin wide enough that the page still ends well if
    // the scroll panel cannot reach its last 19 pixels (the panel is 360 high
    // from y 40 of a 381-pixel client area).
    used += kTipHeight + kBottomMargin;
    const int gaps = static_cast<int>(std::size(kSections)) + 1;
    // Six gaps share the spare height, and rounding down keeps the total from exceeding it. The
    // loop uses five and a half, so the last half and the rounding remainder end up above the tip.
    // With 1247 used of 1450, the gap is floor(203 / 6) = 33.
    const double gap = std::floor((h - used) / gaps);
    // Stops the build of the picture instead of letting sections crowd or overlap. At a height of
    // 1450, 1354 used pixels still give a gap of 16, but 1355 give 15 and throw.
    if (gap < 16) throw std::runtime_error("tutorial does not fit: " + std::to_string(used) + " px");

    double y = Hero(cr, 0) + gap / 2;
    for (Section s : kSections) {
        y += s(cr, y) + gap / 2;
        // Half a gap lies on each side of the line. Halves of odd gaps and text heights can make y
        // fractional, hence the rounding.
        Divider(cr, std::round(y - 1));
        y += gap / 2;
    }
    // Placed from the bottom edge, not from y, so the margin below it is exact whatever the
    // rounding left over.
    Tip(cr, h - kBottomMargin - kTipHeight);
}

// The notice of the guard screen's "Info" popup: what guard mode does, in three
// pictures and one line. It has its own dark card, so it reads on any popup frame.
void PaintNoticePicture(cairo_t* cr, int w, int h)
{
    // Only the card follows h. The contents sit at fixed heights, the last line being centred at
    // 78, so h has to be larger than that.
    RoundRectPath(cr, 0, 0, w, h, 8);
    FillVertical(cr, 0, h, kSurface, kSurfaceLo);
    InnerBorder(cr, 0, 0, w, h, 8, kLine);

    // The pictures and captions are centred in three equal columns, at 0.5, 1.5 and 2.5 times col.
    const double col = w / 3.0, iy = 25;
    // 1: switch on
    RoundRectPath(cr, col / 2 - 19, iy - 11, 38, 22, 11);
    FillVertical(cr, iy - 11, iy + 11, kAccentHi, kAccentLo);
    cairo_arc(cr, col / 2 - 9, iy, 3, 0, 2 * kPi);
    SetColor(cr, Hex(0xFFE2C2));
    cairo_fill(cr);
    DrawLabelLeft(cr, "ON", col / 2 - 3, iy, {.size = 11, .bold = true, .color = kWhite});
    // 2: five seconds, then the screen goes black
    BlackPhone(cr, col * 1.5 - 10, iy - 17, 20, 34);
    DrawLabel(cr, "5s", col * 1.5, iy + 1, {.size = 9, .bold = true, .color = kAmber});
    // 3: moved, the alarm sounds
    cairo_save(cr);
    cairo_translate(cr, col * 2.5, iy);
    cairo_rotate(cr, -0.2);
    Phone(cr, -10, -17, 20, 34, Hex(0x4A6690), kAccentLo);
    IconSiren(cr, 0, 1, 15, kWhite, kAmber);
    cairo_restore(cr);
    MotionLines(cr, col * 2.5, iy, 22, 30, kAmber);

    // The chevrons sit on the two column boundaries, halfway between neighbouring pictures.
    for (int i = 0; i < 2; ++i) IconChevron(cr, col * (i + 1), iy, 8, Dir::Right, 2, kTextMute);
    const char* caps[3] = {"Tap ON", "Screen dark", "Moved: alarm"};
    for (int i = 0; i < 3; ++i) DrawLabel(cr, caps[i], col * (i + 0.5), 55, {.size = 10, .color = kText});

    cairo_rectangle(cr, 10, 66, w - 20, 1);
    SetColor(cr, WithAlpha(kLine, 0.8));
    cairo_fill(cr);
    DrawLabel(cr, "SMS to your contacts. Your PIN stops it.", w / 2.0, 78, {.size = 10, .color = kTextDim});
}

}  // namespace kv
