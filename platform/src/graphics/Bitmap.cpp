// Bitmaps: a cairo image surface each (ARGB32, or RGB24 for a decoded
// picture without alpha), owned by the bitmap. Its size
// is in application pixels; its pixels may be at a display scale.
#include <osp/graphics.h>

#include "base/PlatformKey.h"
#include "graphics/Surface.h"

#include <cairo.h>

#include <cmath>

namespace Osp::Graphics {

using Osp::Base::E_INVALID_ARG;
using Osp::Base::E_OUT_OF_MEMORY;
using Osp::Base::E_OUT_OF_RANGE;
using Osp::Base::E_SUCCESS;

namespace {

// A new ARGB32 surface of w x h application pixels, at the scale of
// `source`, holding the pixels of `source` whose position (sx, sy) becomes
// (0, 0); null when cairo cannot allocate it.
cairo_surface_t* CopyPixels(cairo_surface_t* source, double sx, double sy, int w, int h)
{
    cairo_surface_t* copy = kv::graphics::NewSurface(CAIRO_FORMAT_ARGB32, w, h, kv::graphics::ScaleOf(source));
    if (cairo_surface_status(copy) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(copy);
        return nullptr;
    }
    cairo_t* cr = cairo_create(copy);
    cairo_set_source_surface(cr, source, -sx, -sy);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(copy);
    return copy;
}

}  // namespace

Bitmap::Bitmap() = default;

Bitmap::~Bitmap()
{
    if (surface_ != nullptr) {
        cairo_surface_destroy(surface_);
    }
}

result Bitmap::Construct(const Canvas& canvas, const Rectangle& rect)
{
    cairo_t* cr = canvas.Context(kv::Platform());
    cairo_surface_t* source = canvas.Surface(kv::Platform());
    if (cr == nullptr || source == nullptr || rect.IsEmpty()) {
        return E_INVALID_ARG;
    }
    // The canvas's clip is exactly the part of it that can be drawn (and so
    // read back), in the canvas's own coordinates.
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
    if (rect.x < x1 || rect.y < y1 || double(rect.x) + rect.width > x2 || double(rect.y) + rect.height > y2) {
        return E_OUT_OF_RANGE;
    }
    double dx = rect.x;
    double dy = rect.y;
    cairo_user_to_device(cr, &dx, &dy);
    cairo_surface_flush(source);
    cairo_surface_t* copy = CopyPixels(source, std::round(dx), std::round(dy), rect.width, rect.height);
    if (copy == nullptr) {
        return E_OUT_OF_MEMORY;
    }
    AdoptSurface(kv::Platform(), copy);
    return E_SUCCESS;
}

result Bitmap::Construct(const Bitmap& other)
{
    if (&other == this) {
        return surface_ != nullptr ? E_SUCCESS : E_INVALID_ARG;
    }
    if (other.surface_ == nullptr) {
        return E_INVALID_ARG;
    }
    cairo_surface_t* copy = CopyPixels(other.surface_, 0, 0, other.GetWidth(), other.GetHeight());
    if (copy == nullptr) {
        return E_OUT_OF_MEMORY;
    }
    AdoptSurface(kv::Platform(), copy);
    return E_SUCCESS;
}

int Bitmap::GetWidth() const
{
    return surface_ != nullptr ? kv::graphics::AppWidth(surface_) : 0;
}

int Bitmap::GetHeight() const
{
    return surface_ != nullptr ? kv::graphics::AppHeight(surface_) : 0;
}

void Bitmap::AdoptSurface(PlatformKey, cairo_surface_t* surface)
{
    if (surface == surface_) {
        return;
    }
    if (surface_ != nullptr) {
        cairo_surface_destroy(surface_);
    }
    surface_ = surface;
    // A surface in an error state holds no pixels; keep none rather than a
    // bitmap that reports a size of 0 x 0 but is not null.
    if (surface_ != nullptr && cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface_);
        surface_ = nullptr;
    }
}

}  // namespace Osp::Graphics
