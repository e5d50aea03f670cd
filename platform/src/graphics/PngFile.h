// Writing a cairo image to a PNG file, quickly.
#pragma once

#include <cairo.h>

#include <string>

namespace kv::graphics {

// Writes an ARGB32 or RGB24 image surface to `path` as cairo's own writer
// would lay out its pixels (RGB when every pixel is opaque, else RGBA with
// the colours un-premultiplied), so reading it back gives the same pixels;
// but it deflates at a fast level: a screenshot is written on each `shot`
// and its size matters less than the time. False on any failure (the file
// may then be incomplete).
bool WritePngFast(cairo_surface_t* surface, const std::string& path);

}  // namespace kv::graphics
