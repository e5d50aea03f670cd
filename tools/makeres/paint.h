// Drawing vocabulary shared by every picture: the palette, shapes that sit on
// the pixel grid, text through pango, and a small set of line icons.
#pragma once

#include <cairo.h>

#include <string_view>

namespace kv {

inline constexpr double kPi = 3.14159265358979323846;

struct Rgba {
    double r, g, b, a;
};

constexpr Rgba Hex(unsigned rgb, double a = 1.0)
{
    return {((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0, a};
}

constexpr Rgba WithAlpha(Rgba c, double a) { return {c.r, c.g, c.b, a}; }

// One palette for the whole application: deep navy surfaces, light text, a warm
// coral-red for everything that means "alarm" or "active", and a light title bar
// because the screens draw their titles in black on it.
namespace pal {
inline constexpr Rgba kBgTop = Hex(0x15253D);
inline constexpr Rgba kBgBottom = Hex(0x0A1220);
inline constexpr Rgba kSurface = Hex(0x22375A);
inline constexpr Rgba kSurfaceLo = Hex(0x182945);
inline constexpr Rgba kSurfaceHi = Hex(0x2E4872);
inline constexpr Rgba kLine = Hex(0x3A5682);
inline constexpr Rgba kText = Hex(0xF3F6FA);
inline constexpr Rgba kTextDim = Hex(0xB4C2D6);
inline constexpr Rgba kTextMute = Hex(0x7A8CA6);
inline constexpr Rgba kAccent = Hex(0xEE5140);
inline constexpr Rgba kAccentHi = Hex(0xFF7D5C);
inline constexpr Rgba kAccentLo = Hex(0xC53A2D);
inline constexpr Rgba kAccentDeep = Hex(0x8A231D);
inline constexpr Rgba kAmber = Hex(0xFFB545);
inline constexpr Rgba kSteel = Hex(0x5F80AA);
inline constexpr Rgba kSteelHi = Hex(0x8CA8CC);
inline constexpr Rgba kBarTop = Hex(0xF5F8FC);
inline constexpr Rgba kBarBottom = Hex(0xD6DEE9);
inline constexpr Rgba kBarLine = Hex(0x98A8BE);
inline constexpr Rgba kInk = Hex(0x14243C);
inline constexpr Rgba kWhite = Hex(0xFFFFFF);
inline constexpr Rgba kBlack = Hex(0x000000);
}  // namespace pal

void SetColor(cairo_t* cr, Rgba c);

// Paths. Integer arguments give edges on pixel boundaries, so fills are crisp.
void RoundRectPath(cairo_t* cr, double x, double y, double w, double h, double r);
void RoundRectPath(cairo_t* cr, double x, double y, double w, double h, double rTopLeft,
                   double rTopRight, double rBottomRight, double rBottomLeft);
// A heraldic shield whose flat top spans (cx - w/2 .. cx + w/2) at y, tip at y + h.
void ShieldPath(cairo_t* cr, double cx, double y, double w, double h);

// Fills the current path with a vertical gradient between y0 and y1 and clears it.
void FillVertical(cairo_t* cr, double y0, double y1, Rgba top, Rgba bottom);
// Fills a rectangle with a vertical gradient.
void FillRectVertical(cairo_t* cr, double x, double y, double w, double h, Rgba top, Rgba bottom);
// A one-pixel border inside the rectangle's edge.
void InnerBorder(cairo_t* cr, double x, double y, double w, double h, double r, Rgba c);
// A soft radial glow.
void Glow(cairo_t* cr, double cx, double cy, double radius, Rgba c);

// Text, in DejaVu Sans. The point is the top-left corner of the layout box.
struct Text {
    double size = 13;  // pixel height of the em box
    bool bold = false;
    Rgba color = pal::kText;
    double wrapWidth = -1;  // > 0: wrap at this width
    bool center = false;    // centre each line within wrapWidth
    double lineGap = 0;     // extra pixels between wrapped lines
};
// Draws the text and returns the height it took.
double DrawText(cairo_t* cr, std::string_view utf8, double x, double y, const Text& style);
double TextWidth(cairo_t* cr, std::string_view utf8, const Text& style);
double TextHeight(cairo_t* cr, std::string_view utf8, const Text& style);
// A one-line label centred on (cx, cy), optically: its cap height is centred.
void DrawLabel(cairo_t* cr, std::string_view utf8, double cx, double cy, const Text& style);
// A one-line label whose cap height is centred on cy, starting at x.
void DrawLabelLeft(cairo_t* cr, std::string_view utf8, double x, double cy, const Text& style);

// Line icons, drawn centred on (cx, cy) within roughly s x s pixels.
enum class Dir { Left, Right, Up, Down };
void IconChevron(cairo_t* cr, double cx, double cy, double s, Dir dir, double lineWidth, Rgba c);
void IconLock(cairo_t* cr, double cx, double cy, double s, bool closed, Rgba body, Rgba hole);
void IconEnvelope(cairo_t* cr, double cx, double cy, double w, double h, double lineWidth, Rgba c);
void IconPerson(cairo_t* cr, double cx, double cy, double s, Rgba c);
void IconContacts(cairo_t* cr, double cx, double cy, double s, Rgba front, Rgba back);
void IconBook(cairo_t* cr, double cx, double cy, double s, Rgba c);
void IconSpeaker(cairo_t* cr, double cx, double cy, double s, int waves, Rgba c);
void IconBubble(cairo_t* cr, double cx, double cy, double w, double h, Rgba c);
void IconPlay(cairo_t* cr, double cx, double cy, double s, Rgba c);
void IconMic(cairo_t* cr, double cx, double cy, double s, Rgba c);
void IconMagnifier(cairo_t* cr, double cx, double cy, double s, double lineWidth, Rgba c);
void IconCheck(cairo_t* cr, double cx, double cy, double s, double lineWidth, Rgba c);
void IconClear(cairo_t* cr, double cx, double cy, double s, Rgba c);
void IconPower(cairo_t* cr, double cx, double cy, double s, double lineWidth, Rgba c);
void IconCross(cairo_t* cr, double cx, double cy, double s, double lineWidth, Rgba c);
void IconSiren(cairo_t* cr, double cx, double cy, double s, Rgba body, Rgba rays);
void IconVibrate(cairo_t* cr, double cx, double cy, double s, Rgba c);
// A phone seen from the front: x, y, w, h is its outline.
void Phone(cairo_t* cr, double x, double y, double w, double h, Rgba frame, Rgba screen);
// Curved motion strokes to the left and right of an object of width w.
void MotionLines(cairo_t* cr, double cx, double cy, double w, double h, Rgba c);
// Expanding sound arcs to the right of (x, cy).
void SoundArcs(cairo_t* cr, double x, double cy, double s, int count, Rgba c);
// A fingertip touch: rings around a point.
void TouchRipple(cairo_t* cr, double cx, double cy, double r, Rgba c);

}  // namespace kv
