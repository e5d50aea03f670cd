// Arranging the settings store and reading screenshots, for the end-to-end
// tests of the home, tutorial and black screens.
#pragma once

#include "support/Headless.h"
#include "support/StoreFixture.h"

#include <cairo.h>
#include <osp/graphics.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kvtest {

// The store as the application itself makes it at first start.
inline void MakeStore(const Device& dev, const std::string& password = "0", const std::string& soundIdx = "0",
                      const std::vector<std::optional<std::string>>& contactNames = {}) {
    SettingsRow settings;
    settings.password = password;
    settings.soundIdx = soundIdx;
    std::vector<ContactRow> contacts;
    for (const auto& name : contactNames)
        contacts.push_back({name, "+1555010" + std::to_string(contacts.size())});
    dev.Sql(StoreSql(settings, contacts));
}

// A PNG the launcher wrote, read back with cairo.
class Shot {
public:
    explicit Shot(const std::filesystem::path& png)
        : surface_(cairo_image_surface_create_from_png(png.c_str())) {}
    ~Shot() { cairo_surface_destroy(surface_); }
    Shot(const Shot&) = delete;
    Shot& operator=(const Shot&) = delete;

    bool Ok() const { return cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS; }
    int Width() const { return Ok() ? cairo_image_surface_get_width(surface_) : 0; }
    int Height() const { return Ok() ? cairo_image_surface_get_height(surface_) : 0; }
    // 0xAARRGGBB
    std::uint32_t Pixel(int x, int y) const {
        const unsigned char* data = cairo_image_surface_get_data(surface_);
        int stride = cairo_image_surface_get_stride(surface_);
        return *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
    }
    // Pixels of the band of rows [y0, y1) that are not opaque black.
    int CountNonBlack(int y0, int y1) const {
        int n = 0;
        for (int y = y0; y < y1 && y < Height(); ++y)
            for (int x = 0; x < Width(); ++x)
                if ((Pixel(x, y) & 0x00FFFFFFu) != 0) ++n;
        return n;
    }
    bool SameAs(const Shot& other) const {
        if (!Ok() || !other.Ok() || Width() != other.Width() || Height() != other.Height()) return false;
        for (int y = 0; y < Height(); ++y)
            for (int x = 0; x < Width(); ++x)
                if (Pixel(x, y) != other.Pixel(x, y)) return false;
        return true;
    }
    // Whether the rectangle looks the same in both shots.
    bool SameInside(const Shot& other, int x0, int y0, int w, int h) const {
        if (!Ok() || !other.Ok()) return false;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
                if (Pixel(x, y) != other.Pixel(x, y)) return false;
        return true;
    }
    bool SameInside(const Shot& other, const Osp::Graphics::Rectangle& r) const {
        return SameInside(other, r.x, r.y, r.width, r.height);
    }

private:
    cairo_surface_t* surface_;
};

}  // namespace kvtest
