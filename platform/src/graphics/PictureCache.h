// Pictures the platform draws the same every frame (the indicator bar, a
// window's body), drawn once and then only copied; and drawings kept with
// the pixels they were drawn on, put back while those stay the same. A picture is made at the
// scale of the matrix it is painted with, so a copy is pixel for pixel what
// drawing it there would give wherever the picture is opaque; callers paint
// it only there (clip the rest) or only where what is under it never shows.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace kv::picturecache {

// Paints the picture named `key`, `width` x `height` in user units at the
// origin of `cr`, that `draw` draws on a clear surface with its top-left at
// (0, 0); `draw` runs once for each key and scale. A key names everything
// that changes the picture. Where `cr`'s matrix is no whole-number scale on
// whole device pixels `draw` draws on `cr` itself.
// `opaque`: `draw` covers the picture whole with opaque paint, which is then
// kept without alpha (RGB24) and copied rather than blended.
void Paint(cairo_t* cr, const std::string& key, int width, int height, const std::function<void(cairo_t*)>& draw,
           bool opaque = false);

// `image` drawn at width x height user units as a bitmap is drawn into a
// rectangle of that size (filtered, edges padded), made once and kept with
// the image (it goes when the image does); at the device scale of `cr`'s
// target. Null where `cr`'s matrix is more than a move by whole display
// pixels: the caller draws the image itself.
cairo_surface_t* Resized(cairo_t* cr, cairo_surface_t* image, int width, int height);

// A rectangle in user units.
struct Area {
    double x, y, width, height;
};

// Draws with `draw` what `key` names, or, when that key was drawn before on
// the very same pixels, puts back the pixels it gave then: what cairo draws
// on a pixel depends only on that pixel, so the copy is exact. Everything
// `draw` changes lies in `area` (the caller's promise), or when `area` is
// null in the current clip, which must then be one rectangle; the key names
// everything else the drawing depends on (the position is added). Where the
// matrix moves by anything but whole display pixels, or the target is no
// 32-bit image, `draw` just draws.
void PaintOver(cairo_t* cr, const std::string& key, const Area* area, const std::function<void(cairo_t*)>& draw);

// Bytes of pixels kept by each; the least recently painted go beyond kMaxBytes.
std::size_t Bytes();
std::size_t OverBytes();
constexpr std::size_t kMaxBytes = 24u << 20;

}  // namespace kv::picturecache
