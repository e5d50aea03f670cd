#include "graphics/PictureCache.h"

#include "graphics/Surface.h"

#include <cairo.h>

#include <cmath>
#include <list>
#include <unordered_map>
#include <utility>

namespace kv::picturecache {

namespace {

struct Kept {
    cairo_surface_t* surface;
    std::size_t bytes;
    std::list<std::string>::iterator age;
};

struct Store {
    std::list<std::string> ages;  // most recently painted first
    std::unordered_map<std::string, Kept> pictures;
    std::size_t bytes = 0;
};

Store& Pictures() {
    static auto* store = new Store;  // for the process, as the fonts are
    return *store;
}

bool Whole(double v) { return std::fabs(v - std::round(v)) < 1e-9; }

}  // namespace

void Paint(cairo_t* cr, const std::string& key, int width, int height, const std::function<void(cairo_t*)>& draw) {
    if (cr == nullptr || width <= 0 || height <= 0) return;
    // The matrix and the target's device scale together, in display pixels.
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    const int device = graphics::ScaleOf(cairo_get_target(cr));
    const double total = m.xx * device;
    const int scale = static_cast<int>(std::lround(total));
    if (m.xy != 0 || m.yx != 0 || m.xx != m.yy || scale < 1 || !Whole(total) || !Whole(m.x0 * device) ||
        !Whole(m.y0 * device)) {
        cairo_save(cr);
        draw(cr);
        cairo_restore(cr);
        return;
    }
    Store& store = Pictures();
    const std::string name = std::to_string(scale) + "|" + key;
    auto it = store.pictures.find(name);
    if (it == store.pictures.end()) {
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width * scale, height * scale);
        if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(s);
            cairo_save(cr);
            draw(cr);
            cairo_restore(cr);
            return;
        }
        cairo_surface_set_device_scale(s, scale, scale);
        cairo_t* pc = cairo_create(s);
        draw(pc);
        cairo_destroy(pc);
        cairo_surface_flush(s);
        const std::size_t bytes = static_cast<std::size_t>(cairo_image_surface_get_stride(s)) * height * scale;
        while (!store.ages.empty() && store.bytes + bytes > kMaxBytes) {
            auto oldest = store.pictures.find(store.ages.back());
            store.bytes -= oldest->second.bytes;
            cairo_surface_destroy(oldest->second.surface);
            store.pictures.erase(oldest);
            store.ages.pop_back();
        }
        store.ages.push_front(name);
        store.bytes += bytes;
        it = store.pictures.emplace(name, Kept{s, bytes, store.ages.begin()}).first;
    } else {
        store.ages.splice(store.ages.begin(), store.ages, it->second.age);
    }
    cairo_save(cr);
    cairo_set_source_surface(cr, it->second.surface, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
}

std::size_t Bytes() { return Pictures().bytes; }

}  // namespace kv::picturecache
