// PNG decoding into bitmaps.
#include <osp/media.h>

#include "base/PlatformKey.h"
#include "core/Runtime.h"
#include "graphics/Surface.h"

#include <cairo.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace Osp::Media {

using Osp::Base::E_SUCCESS;
using Osp::Graphics::Bitmap;

namespace {


// Larger than any picture a phone screen needs; a header claiming more is
// refused before cairo tries to allocate its pixels.
constexpr std::uint32_t kMaxSide = 8192;

// Reads the signature and the IHDR chunk: true for a PNG of acceptable size.
bool PlausiblePng(const std::string& path)
{
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    unsigned char head[24];
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        return false;
    }
    const std::size_t got = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    if (got != sizeof head || std::memcmp(head, kSignature, 8) != 0 || std::memcmp(head + 12, "IHDR", 4) != 0) {
        return false;
    }
    auto be32 = [](const unsigned char* p) {
        return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
    };
    const std::uint32_t w = be32(head + 16);
    const std::uint32_t h = be32(head + 20);
    return w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide;
}

// The pictures of the application's image folder are also made at each
// display scale, in a folder named for the width they fill: at scale 3
// "/res/image240/x.png" is drawn from "/res/image720/x.png". Other paths,
// and a picture without a made one, stay at scale 1.
constexpr const char* kImageFolder = "/res/image240/";

std::optional<std::string> ScaledPath(const std::string& appPath, int scale)
{
    if (scale <= 1 || appPath.rfind(kImageFolder, 0) != 0) {
        return std::nullopt;
    }
    const std::string scaled =
        "/res/image" + std::to_string(240 * scale) + "/" + appPath.substr(std::strlen(kImageFolder));
    std::optional<std::string> real = kv::Runtime::Get().paths.Resolve(scaled);
    std::error_code ec;
    if (!real || !std::filesystem::is_regular_file(*real, ec) || !PlausiblePng(*real)) {
        return std::nullopt;
    }
    return real;
}

}  // namespace

result Image::Construct()
{
    constructed_ = true;
    return E_SUCCESS;
}

Bitmap* Image::DecodeN(const String& path, Osp::Graphics::BitmapPixelFormat format) const
{
    if (!constructed_) {
        return nullptr;
    }
    if (format != Osp::Graphics::BITMAP_PIXEL_FORMAT_RGB565 &&
        format != Osp::Graphics::BITMAP_PIXEL_FORMAT_ARGB8888) {
        return nullptr;
    }
    const int scale = kv::graphics::DisplayScale();
    std::optional<std::string> real = ScaledPath(path.ToUtf8(), scale);
    const int pictureScale = real ? scale : 1;
    if (!real) {
        real = kv::Runtime::Get().paths.Resolve(path);
    }
    if (!real) {
        return nullptr;
    }
    // Only regular files: a directory or a FIFO would fail late or block.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(*real, ec) || !PlausiblePng(*real)) {
        return nullptr;
    }
    // cairo reports a missing, foreign or truncated file as an error surface.
    cairo_surface_t* decoded = cairo_image_surface_create_from_png(real->c_str());
    if (cairo_surface_status(decoded) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(decoded);
        return nullptr;
    }
    // cairo gives RGB24 for a PNG without alpha: kept so, it is copied onto
    // what it is drawn on instead of blended as if it had transparency.
    cairo_surface_t* argb = decoded;
    if (cairo_surface_status(argb) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(argb);
        return nullptr;
    }
    if (pictureScale > 1) {
        cairo_surface_set_device_scale(argb, pictureScale, pictureScale);
    }
    auto* bitmap = new Bitmap();
    bitmap->AdoptSurface(kv::Platform(), argb);
    return bitmap;
}

}  // namespace Osp::Media
