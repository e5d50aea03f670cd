// Geometry, colours, fonts, bitmaps and the canvas.
#pragma once

#include <osp/base.h>

typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo cairo_t;

namespace Osp::Graphics {

using Osp::Base::PlatformKey;
using Osp::Base::result;

class Point : public Osp::Base::Object {
public:
    Point() = default;
    Point(int x_, int y_) : x(x_), y(y_) {}
    void SetPosition(int x_, int y_) { x = x_; y = y_; }
    bool Equals(const Osp::Base::Object& other) const override;
    int x = 0;
    int y = 0;
};

class Dimension : public Osp::Base::Object {
public:
    Dimension() = default;
    Dimension(int w, int h) : width(w), height(h) {}
    bool Equals(const Osp::Base::Object& other) const override;
    int width = 0;
    int height = 0;
};

class Rectangle : public Osp::Base::Object {
public:
    Rectangle() = default;
    Rectangle(int x_, int y_, int w, int h) : x(x_), y(y_), width(w), height(h) {}
    void SetBounds(int x_, int y_, int w, int h) { x = x_; y = y_; width = w; height = h; }
    // Left and top edges inclusive, right and bottom exclusive.
    bool Contains(const Point& p) const {
        return p.x >= x && p.y >= y && p.x < x + width && p.y < y + height;
    }
    bool IsEmpty() const { return width <= 0 || height <= 0; }
    bool Equals(const Osp::Base::Object& other) const override;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

class Color : public Osp::Base::Object {
public:
    Color() = default;
    Color(unsigned char r, unsigned char g, unsigned char b, unsigned char a = 255)
        : red(r), green(g), blue(b), alpha(a) {}
    unsigned char GetRed() const { return red; }
    unsigned char GetGreen() const { return green; }
    unsigned char GetBlue() const { return blue; }
    unsigned char GetAlpha() const { return alpha; }
    bool Equals(const Osp::Base::Object& other) const override;
    unsigned char red = 0, green = 0, blue = 0, alpha = 255;
};

enum BitmapPixelFormat {
    BITMAP_PIXEL_FORMAT_RGB565 = 1,
    BITMAP_PIXEL_FORMAT_ARGB8888 = 2,
};

enum FontStyle {
    FONT_STYLE_PLAIN = 1,
    FONT_STYLE_BOLD = 2,
    FONT_STYLE_ITALIC = 4,
};

class Font : public Osp::Base::Object {
public:
    Font();
    // style: FontStyle flags; size: pixel height of the em box.
    result Construct(int style, int size);
    int GetSize() const { return size_; }
    int GetStyle() const { return style_; }
    // The size of the first `length` characters of the text as a canvas
    // draws them in this font: what a text button must answer to.
    result GetTextExtent(const Osp::Base::String& text, int length, Dimension& dim) const;

private:
    int style_ = FONT_STYLE_PLAIN;
    int size_ = 0;
};

class Canvas;

// An ARGB image in memory.
class Bitmap : public Osp::Base::Object {
public:
    Bitmap();
    ~Bitmap() override;
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;
    // A copy of a region of a canvas.
    result Construct(const Canvas& canvas, const Rectangle& rect);
    // A copy of another bitmap.
    result Construct(const Bitmap& other);
    int GetWidth() const;
    int GetHeight() const;

    // Platform side: takes ownership of a cairo image surface.
    void AdoptSurface(PlatformKey, cairo_surface_t* surface);
    cairo_surface_t* Surface(PlatformKey) const { return surface_; }

private:
    cairo_surface_t* surface_ = nullptr;
};

class Canvas : public Osp::Base::Object {
public:
    Canvas();
    ~Canvas() override;
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    // An off-screen canvas of the rectangle's size.
    result Construct(const Rectangle& rect);
    // Fills the canvas with the background colour (transparent by default).
    result Clear();
    result DrawBitmap(const Rectangle& rect, const Bitmap& bitmap);
    result DrawBitmap(const Point& point, const Bitmap& bitmap);
    // Text with its top-left corner at the point, in the current font and colour.
    result DrawText(const Point& point, const Osp::Base::String& text);
    result FillRectangle(const Color& color, const Rectangle& rect);
    result DrawRectangle(const Rectangle& rect);
    result SetFont(const Font& font);
    void SetForegroundColor(const Color& color);
    void SetBackgroundColor(const Color& color);
    Color GetForegroundColor() const { return fg_; }
    Rectangle GetBounds() const { return bounds_; }

    // Platform side: a canvas that draws onto an existing surface, translated by
    // `origin` and clipped to `clip` (both in the surface's pixels).
    result ConstructOn(PlatformKey, cairo_surface_t* surface, const Rectangle& clip, const Point& origin);
    cairo_t* Context(PlatformKey) const { return cr_; }
    cairo_surface_t* Surface(PlatformKey) const { return surface_; }

private:
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
    Rectangle bounds_;
    Color fg_{0, 0, 0, 255};
    Color bg_{0, 0, 0, 0};
    Font font_;
};

}  // namespace Osp::Graphics
