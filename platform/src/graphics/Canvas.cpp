// The canvas: a cairo context on an off-screen surface of its own, or on a
// form's or control's part of an existing surface.
#include <osp/graphics.h>

#include "base/PlatformKey.h"
#include "graphics/Draw.h"
#include "graphics/PictureCache.h"
#include "graphics/Surface.h"

#include <cairo.h>

namespace Osp::Graphics {

using Osp::Base::E_INVALID_ARG;
using Osp::Base::E_INVALID_STATE;
using Osp::Base::E_OUT_OF_MEMORY;
using Osp::Base::E_SUCCESS;

namespace {

// Text drawn before any SetFont uses the size of the screens' titles.
constexpr int kDefaultFontSize = 20;
// Far beyond any screen's needs (the tallest is 240 x 1450); refusing larger
// sizes keeps a bad rectangle from allocating gigabytes.
constexpr int kMaxSide = 8192;

void SetSource(cairo_t* cr, const Color& c)
{
    cairo_set_source_rgba(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0);
}

}  // namespace

Canvas::Canvas() = default;

Canvas::~Canvas()
{
    if (cr_ != nullptr) {
        cairo_destroy(cr_);
    }
    if (surface_ != nullptr) {
        cairo_surface_flush(surface_);
        cairo_surface_destroy(surface_);
    }
}

result Canvas::Construct(const Rectangle& rect)
{
    if (cr_ != nullptr) {
        return E_INVALID_STATE;
    }
    if (rect.IsEmpty() || rect.width > kMaxSide || rect.height > kMaxSide) {
        return E_INVALID_ARG;
    }
    cairo_surface_t* surface = kv::graphics::NewSurface(CAIRO_FORMAT_ARGB32, rect.width, rect.height);
    const cairo_status_t status = cairo_surface_status(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return status == CAIRO_STATUS_INVALID_SIZE ? E_INVALID_ARG : E_OUT_OF_MEMORY;
    }
    surface_ = surface;
    cr_ = cairo_create(surface_);
    bounds_ = rect;
    return E_SUCCESS;
}

result Canvas::ConstructOn(PlatformKey, cairo_surface_t* surface, const Rectangle& clip, const Point& origin)
{
    if (cr_ != nullptr) {
        return E_INVALID_STATE;
    }
    if (surface == nullptr || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        return E_INVALID_ARG;
    }
    // The canvas holds its own reference, so the surface outlives it even if
    // the control that lent it goes first.
    surface_ = cairo_surface_reference(surface);
    cr_ = cairo_create(surface_);
    cairo_rectangle(cr_, clip.x, clip.y, clip.width > 0 ? clip.width : 0, clip.height > 0 ? clip.height : 0);
    cairo_clip(cr_);
    cairo_translate(cr_, origin.x, origin.y);
    // In the canvas's own coordinates.
    bounds_ = Rectangle(clip.x - origin.x, clip.y - origin.y, clip.width, clip.height);
    return E_SUCCESS;
}

result Canvas::Clear()
{
    if (cr_ == nullptr) {
        return E_INVALID_STATE;
    }
    cairo_save(cr_);
    // Replaces the pixels, so a transparent background really clears.
    cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
    SetSource(cr_, bg_);
    cairo_paint(cr_);
    cairo_restore(cr_);
    return E_SUCCESS;
}

result Canvas::DrawBitmap(const Rectangle& rect, const Bitmap& bitmap)
{
    if (cr_ == nullptr) {
        return E_INVALID_STATE;
    }
    cairo_surface_t* image = bitmap.Surface(kv::Platform());
    if (image == nullptr || rect.IsEmpty()) {
        return E_INVALID_ARG;
    }
    const int bw = bitmap.GetWidth();
    const int bh = bitmap.GetHeight();
    cairo_save(cr_);
    if (rect.width == bw && rect.height == bh) {
        // Same size at an integer position: a straight pixel copy.
        cairo_set_source_surface(cr_, image, rect.x, rect.y);
    } else if (cairo_surface_t* resized = kv::picturecache::Resized(cr_, image, rect.width, rect.height)) {
        // Filtered once to this size, then copied like one of it.
        cairo_set_source_surface(cr_, resized, rect.x, rect.y);
    } else {
        cairo_pattern_t* pattern = cairo_pattern_create_for_surface(image);
        cairo_matrix_t m;
        cairo_matrix_init_scale(&m, double(bw) / rect.width, double(bh) / rect.height);
        cairo_matrix_translate(&m, -rect.x, -rect.y);
        cairo_pattern_set_matrix(pattern, &m);
        // GOOD filters with a box kernel when shrinking and bilinearly when
        // growing; PAD keeps the edge pixels from blending with transparency.
        cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
        cairo_set_source(cr_, pattern);
        cairo_pattern_destroy(pattern);
    }
    cairo_rectangle(cr_, rect.x, rect.y, rect.width, rect.height);
    cairo_fill(cr_);
    cairo_restore(cr_);
    return E_SUCCESS;
}

result Canvas::DrawBitmap(const Point& point, const Bitmap& bitmap)
{
    if (bitmap.Surface(kv::Platform()) == nullptr) {
        return cr_ == nullptr ? E_INVALID_STATE : E_INVALID_ARG;
    }
    return DrawBitmap(Rectangle(point.x, point.y, bitmap.GetWidth(), bitmap.GetHeight()), bitmap);
}

// A font size names the platform's nominal size on its 240-pixel screen,
// which the screens' layouts are made for; our face (DejaVu Sans) is wider
// than the phone's, so a size N font is drawn with an em of 0.72 N pixels.
constexpr double kFontSizeToPixels = 0.72;

result Font::GetTextExtent(const Osp::Base::String& text, int length, Dimension& dim) const
{
    if (size_ <= 0) {
        return E_INVALID_STATE;
    }
    if (length < 0 || length > text.GetLength()) {
        return Osp::Base::E_OUT_OF_RANGE;
    }
    Osp::Base::String part;
    text.SubString(0, length, part);
    kv::draw::MeasureText(part.ToUtf8(), size_ * kFontSizeToPixels, (style_ & FONT_STYLE_BOLD) != 0, -1, dim.width,
                          dim.height);
    return E_SUCCESS;
}

result Canvas::DrawText(const Point& point, const Osp::Base::String& text)
{
    if (cr_ == nullptr) {
        return E_INVALID_STATE;
    }
    if (text.IsEmpty()) {
        return E_SUCCESS;
    }
    const int size = font_.GetSize() > 0 ? font_.GetSize() : kDefaultFontSize;
    const bool bold = (font_.GetStyle() & FONT_STYLE_BOLD) != 0;
    const kv::draw::Rgba color{fg_.red / 255.0, fg_.green / 255.0, fg_.blue / 255.0, fg_.alpha / 255.0};
    kv::draw::DrawText(cr_, point.x, point.y, text.ToUtf8(), size * kFontSizeToPixels, color, bold);
    return E_SUCCESS;
}

result Canvas::FillRectangle(const Color& color, const Rectangle& rect)
{
    if (cr_ == nullptr) {
        return E_INVALID_STATE;
    }
    if (rect.IsEmpty()) {
        return E_INVALID_ARG;
    }
    cairo_save(cr_);
    SetSource(cr_, color);
    cairo_rectangle(cr_, rect.x, rect.y, rect.width, rect.height);
    cairo_fill(cr_);
    cairo_restore(cr_);
    return E_SUCCESS;
}

result Canvas::DrawRectangle(const Rectangle& rect)
{
    if (cr_ == nullptr) {
        return E_INVALID_STATE;
    }
    if (rect.IsEmpty()) {
        return E_INVALID_ARG;
    }
    cairo_save(cr_);
    SetSource(cr_, fg_);
    if (rect.width <= 2 || rect.height <= 2) {
        // Nothing inside the outline: it is a solid block.
        cairo_rectangle(cr_, rect.x, rect.y, rect.width, rect.height);
        cairo_fill(cr_);
    } else {
        // Half-pixel inset puts the 1-pixel line exactly on the edge pixels.
        cairo_set_line_width(cr_, 1.0);
        cairo_rectangle(cr_, rect.x + 0.5, rect.y + 0.5, rect.width - 1, rect.height - 1);
        cairo_stroke(cr_);
    }
    cairo_restore(cr_);
    return E_SUCCESS;
}

result Canvas::SetFont(const Font& font)
{
    if (font.GetSize() <= 0) {
        return E_INVALID_ARG;
    }
    font_ = font;
    return E_SUCCESS;
}

void Canvas::SetForegroundColor(const Color& color)
{
    fg_ = color;
}

void Canvas::SetBackgroundColor(const Color& color)
{
    bg_ = color;
}

}  // namespace Osp::Graphics
