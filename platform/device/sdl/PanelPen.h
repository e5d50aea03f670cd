// The side panel's text: one pango layout reused for every text of a paint,
// in the panel's colours.
#pragma once

#include "device/sdl/Layout.h"

#include <string>

typedef struct _cairo cairo_t;
typedef struct _PangoLayout PangoLayout;

namespace kv::sdl {

struct Rgb {
    double r, g, b;
};
constexpr Rgb Hex(unsigned v) { return {((v >> 16) & 0xff) / 255.0, ((v >> 8) & 0xff) / 255.0, (v & 0xff) / 255.0}; }

void SetColor(cairo_t* cr, Rgb c);

class Pen {
public:
    explicit Pen(cairo_t* cr);
    ~Pen();
    Pen(const Pen&) = delete;
    Pen& operator=(const Pen&) = delete;

    struct Style {
        double size = 12;
        bool bold = false;
        bool mono = false;
        int width = -1;  // > 0: one line, ellipsized (or centred) in this width
        bool centre = false;
        bool right = false;  // with width: flush right
    };

    // Draws one line with its top-left at (x, y); returns its width.
    int Text(double x, double y, const std::string& utf8, Rgb color, const Style& s);
    int Width(const std::string& utf8, const Style& s);
    // Centred on the box vertically (and horizontally when asked).
    void Label(const Rect& box, const std::string& utf8, Rgb color, Style s);

private:
    void Prepare(const std::string& utf8, const Style& s);

    cairo_t* cr_;
    PangoLayout* layout_;
};

}  // namespace kv::sdl
