/*
 * Makes image surfaces at a whole-number device scale and turns their pixel sizes back into
 * application units.
 */
#include "graphics/Surface.h"

#include "core/Runtime.h"

#include <algorithm>
#include <cmath>

namespace kv::graphics {

int DisplayScale() { return std::clamp(Runtime::Get().device.scale, 1, kMaxScale); }

cairo_surface_t* NewSurface(cairo_format_t format, int width, int height, int scale) {
    // A scale of 6 is cut to 4; 0 or less takes the display's.
    const int n = scale > 0 ? std::min(scale, kMaxScale) : DisplayScale();
    cairo_surface_t* s = cairo_image_surface_create(format, width * n, height * n);
    if (n > 1 && cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) cairo_surface_set_device_scale(s, n, n);
    return s;
}

int ScaleOf(cairo_surface_t* surface) {
    double sx = 1, sy = 1;
    cairo_surface_get_device_scale(surface, &sx, &sy);
    // Reads the horizontal scale alone, as NewSurface sets both alike; the result is at least 1,
    // so dividing by it works.
    return std::max(1, static_cast<int>(std::lround(sx)));
}

int AppWidth(cairo_surface_t* surface) { return cairo_image_surface_get_width(surface) / ScaleOf(surface); }

int AppHeight(cairo_surface_t* surface) { return cairo_image_surface_get_height(surface) / ScaleOf(surface); }

}  // namespace kv::graphics
