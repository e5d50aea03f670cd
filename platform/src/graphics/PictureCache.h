// Pictures the platform draws the same every frame (the indicator bar, a
// window's body), drawn once and then only copied. A picture is made at the
// scale of the matrix it is painted with, so a copy is pixel for pixel what
// drawing it there would give wherever the picture is opaque; callers paint
// it only there (clip the rest) or only where what is under it never shows.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

typedef struct _cairo cairo_t;

namespace kv::picturecache {

// Paints the picture named `key`, `width` x `height` in user units at the
// origin of `cr`, that `draw` draws on a clear surface with its top-left at
// (0, 0); `draw` runs once for each key and scale. A key names everything
// that changes the picture. Where `cr`'s matrix is no whole-number scale on
// whole device pixels `draw` draws on `cr` itself.
void Paint(cairo_t* cr, const std::string& key, int width, int height, const std::function<void(cairo_t*)>& draw);

// Bytes of pixels kept; the least recently painted go beyond kMaxBytes.
std::size_t Bytes();
constexpr std::size_t kMaxBytes = 24u << 20;

}  // namespace kv::picturecache
