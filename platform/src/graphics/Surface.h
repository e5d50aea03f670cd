// Pictures at the display's own scale. The application draws in its 240 x 400
// coordinates; every surface the platform makes for it holds N x N pixels per
// application pixel (a cairo device scale), so shapes, text and pictures are
// drawn at the display's resolution instead of being blown up afterwards.
#pragma once

#include <cairo.h>

namespace kv::graphics {

constexpr int kMaxScale = 4;

// The installed device's pixels per application pixel (1..kMaxScale).
int DisplayScale();

// A new image surface of `width` x `height` application pixels at `scale`
// (0: the display's), drawn in application coordinates. Check its status.
cairo_surface_t* NewSurface(cairo_format_t format, int width, int height, int scale = 0);

// Pixels per application pixel of a surface (1 for one made without a scale).
int ScaleOf(cairo_surface_t* surface);
// A surface's size in application pixels.
int AppWidth(cairo_surface_t* surface);
int AppHeight(cairo_surface_t* surface);

}  // namespace kv::graphics
