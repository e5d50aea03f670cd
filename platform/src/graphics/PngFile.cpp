// Screenshots with libpng at a fast deflate level.
#include "graphics/PngFile.h"

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace kv::graphics {

namespace {

// Turns an image surface into a PNG in one pass: the surface is checked, its pixels are scanned
// until one is not fully opaque to choose RGB or RGBA, and each row is then packed into one reused
// buffer and handed to libpng. A small owner struct releases the libpng state and the file on
// every early return.
bool Opaque(const unsigned char* data, int width, int height, int stride) {
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + std::ptrdiff_t(y) * stride);
        for (int x = 0; x < width; ++x)
            if ((row[x] >> 24) != 0xff) return false;
    }
    return true;
}

// One row of cairo's native-endian pixels as PNG bytes.
void PackRow(const std::uint32_t* in, int width, bool alpha, unsigned char* out) {
    for (int x = 0; x < width; ++x) {
        const std::uint32_t p = in[x];
        const unsigned a = p >> 24;
        unsigned r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
        if (!alpha) {
            *out++ = r; *out++ = g; *out++ = b;
            continue;
        }
        // Zero alpha leaves no colour to recover and would divide by zero below.
        if (a == 0) {
            r = g = b = 0;
        } else {
            // Adding a / 2 rounds to nearest: r = 64 at a = 128 gives (16320 + 64) / 128 = 128.
            r = (r * 255 + a / 2) / a;
            g = (g * 255 + a / 2) / a;
            b = (b * 255 + a / 2) / a;
        }
        *out++ = r; *out++ = g; *out++ = b; *out++ = a;
    }
}

// Members are filled in one by one, so the destructor copes with any of them still being null.
struct Writer {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::FILE* file = nullptr;
    ~Writer() {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        if (file) std::fclose(file);
    }
};

}  // namespace

bool WritePngFast(cairo_surface_t* surface, const std::string& path) {
    if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) return false;
    const cairo_format_t format = cairo_image_surface_get_format(surface);
    if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) return false;
    // Pending drawing must reach the pixel memory before it is read directly.
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    if (!data || width <= 0 || height <= 0) return false;
    // RGB24 leaves its top byte undefined, so only ARGB32 pixels are scanned for alpha.
    const bool alpha = format == CAIRO_FORMAT_ARGB32 && !Opaque(data, width, height, stride);

    Writer w;
    w.file = std::fopen(path.c_str(), "wb");
    if (!w.file) return false;
    w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!w.png) return false;
    w.info = png_create_info_struct(w.png);
    if (!w.info) return false;
    std::vector<unsigned char> row(std::size_t(width) * (alpha ? 4 : 3));
    // libpng reports errors by jumping back here. The writer and row buffer are built above this
    // point, so the return destroys both normally.
    if (setjmp(png_jmpbuf(w.png))) return false;
    png_init_io(w.png, w.file);
    // Level 1 without row filters: screens are mostly flat colour, which
    // this packs nearly as small as the default level and filters (37 KB
    // against 32 KB for the home screen) in a sixth of the time.
    png_set_compression_level(w.png, 1);
    png_set_filter(w.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_IHDR(w.png, w.info, width, height, 8, alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(w.png, w.info);
    for (int y = 0; y < height; ++y) {
        PackRow(reinterpret_cast<const std::uint32_t*>(data + std::ptrdiff_t(y) * stride), width, alpha, row.data());
        png_write_row(w.png, row.data());
    }
    png_write_end(w.png, w.info);
    // Taken from the writer so that the file is closed just once, here, where the result can be
    // checked: buffered bytes may fail as late as the close.
    std::FILE* f = w.file;
    w.file = nullptr;
    const bool flushed = std::fflush(f) == 0 && !std::ferror(f);
    // fclose stands first so that a failed flush cannot skip it.
    return std::fclose(f) == 0 && flushed;
}

}  // namespace kv::graphics
