/*
 * Chooses a file name for a window picture and writes the PNG, reading the renderer's pixels
 * straight into a cairo surface.
 */
#include "device/sdl/Picture.h"

#include <cairo.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>

namespace kv::sdl {

std::string PicturePath(const std::string& folder) {
    if (const char* path = std::getenv("KV_WINDOW_SHOT"); path && *path) return path;
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char name[64];
    std::strftime(name, sizeof name, "window-%Y%m%d-%H%M%S.png", &tm);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return (std::filesystem::path(folder) / name).string();
}

bool SavePicture(SDL_Renderer* renderer, int w, int h, const std::string& path) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_surface_flush(s);
    // Both formats keep a pixel in 32 bits with the same channel order, so SDL can fill cairo's
    // memory using cairo's stride. Cairo must be flushed before and told afterwards that its data
    // changed.
    const bool read = SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGB888, cairo_image_surface_get_data(s),
                                           cairo_image_surface_get_stride(s)) == 0;
    cairo_surface_mark_dirty(s);
    const bool written = read && cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    return written;
}

}  // namespace kv::sdl
