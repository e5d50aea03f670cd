/*
 * Three ways to avoid drawing the same thing again, each giving way when the matrix would not map
 * pixels one to one. Paint renders into an image surface of its own and copies that; PaintOver
 * compares the target's pixels with those found before an earlier drawing and, if equal, writes
 * back the result; Resized hangs scaled copies on the source image itself. The first two keep
 * their results in separate Aged stores, each with its own kMaxBytes, while resized copies count
 * towards neither. The stores are shared by the whole process and hold no lock.
 */
#include "graphics/PictureCache.h"

#include "graphics/Surface.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kv::picturecache {

namespace {

// Values under names, each with its size in bytes; the least recently used
// go first when more would be kept than kMaxBytes.
template <class Value>
struct Aged {
    struct Entry {
        Value value;
        std::size_t bytes;
        // Place in `ages`; splice moves the node without invalidating it, so Touch need not store
        // it anew.
        std::list<std::string>::iterator age;
    };
    std::list<std::string> ages;  // most recently used first
    std::unordered_map<std::string, Entry> entries;
    std::size_t bytes = 0;

    // Leaves the age alone, so a caller that uses what it found calls Touch as well.
    Value* Find(const std::string& name) {
        auto it = entries.find(name);
        return it == entries.end() ? nullptr : &it->second.value;
    }
    void Touch(const std::string& name) { ages.splice(ages.begin(), ages, entries.at(name).age); }
    // Keeps `value` under `name` in place of what was there.
    Value& Put(const std::string& name, Value value, std::size_t size) {
        if (auto it = entries.find(name); it != entries.end()) Erase(it);
        while (!ages.empty() && bytes + size > kMaxBytes) Erase(entries.find(ages.back()));
        // A value larger than kMaxBytes empties the store and is kept all the same: 30 MiB stays,
        // over the 24 MiB limit, until the next Put drops it.
        ages.push_front(name);
        bytes += size;
        return entries.emplace(name, Entry{std::move(value), size, ages.begin()}).first->second.value;
    }

private:
    void Erase(typename std::unordered_map<std::string, Entry>::iterator it) {
        bytes -= it->second.bytes;
        ages.erase(it->second.age);
        entries.erase(it);
    }
};

struct SurfaceFree {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using Picture = std::unique_ptr<cairo_surface_t, SurfaceFree>;

Aged<Picture>& Pictures() {
    static auto* store = new Aged<Picture>;  // for the process, as the fonts are
    return *store;
}

// The tolerance takes up rounding in the matrix: 20.9999999999 counts as whole, 20.5 does not.
bool Whole(double v) { return std::fabs(v - std::round(v)) < 1e-9; }

}  // namespace

void Paint(cairo_t* cr, const std::string& key, int width, int height, const std::function<void(cairo_t*)>& draw,
           bool opaque) {
    if (cr == nullptr || width <= 0 || height <= 0) return;
    // The matrix and the target's device scale together, in display pixels.
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    const int device = graphics::ScaleOf(cairo_get_target(cr));
    // Scale 1.5 on a device scale of 2 totals 3 and can be kept; 1.25 totals 2.5 and is drawn
    // directly.
    const double total = m.xx * device;
    const int scale = static_cast<int>(std::lround(total));
    // Offsets are tested in display pixels: x0 = 10.5 at device scale 2 is pixel 21. The test for
    // a scale below 1 also catches negative ones.
    if (m.xy != 0 || m.yx != 0 || m.xx != m.yy || scale < 1 || !Whole(total) || !Whole(m.x0 * device) ||
        !Whole(m.y0 * device)) {
        cairo_save(cr);
        draw(cr);
        cairo_restore(cr);
        return;
    }
    auto& store = Pictures();
    // Width and height are not in the name, so a key must itself differ where the size does. Key
    // `bar` at scale 2 becomes `2o|bar` when opaque, else `2|bar`.
    const std::string name = std::to_string(scale) + (opaque ? "o|" : "|") + key;
    Picture* picture = store.Find(name);
    if (picture == nullptr) {
        cairo_surface_t* s = cairo_image_surface_create(opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32,
                                                        width * scale, height * scale);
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
        // 100 x 40 at scale 2 has 80 rows of 800 bytes: 64000.
        const std::size_t bytes = static_cast<std::size_t>(cairo_image_surface_get_stride(s)) * height * scale;
        // Taken only after `draw`, which may itself call Paint and so push entries out.
        picture = &store.Put(name, Picture(s), bytes);
    } else {
        store.Touch(name);
    }
    cairo_save(cr);
    // The picture's device scale equals the total scale here, so each of its pixels lands on one
    // display pixel.
    cairo_set_source_surface(cr, picture->get(), 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
}

namespace {

// A drawing kept: the pixels of its rectangle on the target before and after.
struct Drawn {
    std::vector<unsigned char> before, after;
};

Aged<Drawn>& Kept() {
    static auto* drawings = new Aged<Drawn>;
    return *drawings;
}

// The rows [y0, y1) of columns [x0, x1) of an image, one after another.
struct Pixels {
    unsigned char* data;
    int stride;
    int x0, y0, x1, y1;
    std::size_t RowBytes() const { return static_cast<std::size_t>(x1 - x0) * 4; }
    std::size_t Bytes() const { return RowBytes() * (y1 - y0); }
    unsigned char* Row(int y) const { return data + static_cast<std::size_t>(y) * stride + x0 * 4; }
    bool Same(const std::vector<unsigned char>& kept) const {
        if (kept.size() != Bytes()) return false;
        for (int y = y0; y < y1; ++y)
            if (std::memcmp(Row(y), kept.data() + (y - y0) * RowBytes(), RowBytes()) != 0) return false;
        return true;
    }
    void CopyTo(std::vector<unsigned char>& out) const {
        out.resize(Bytes());
        for (int y = y0; y < y1; ++y) std::memcpy(out.data() + (y - y0) * RowBytes(), Row(y), RowBytes());
    }
    // Expects `in` to hold Bytes() bytes; PaintOver calls it only once Same has matched the
    // `before` copied from the same rectangle.
    void CopyFrom(const std::vector<unsigned char>& in) const {
        for (int y = y0; y < y1; ++y) std::memcpy(Row(y), in.data() + (y - y0) * RowBytes(), RowBytes());
    }
};

void DrawPlain(cairo_t* cr, const std::function<void(cairo_t*)>& draw) {
    cairo_save(cr);
    draw(cr);
    cairo_restore(cr);
}

}  // namespace

void PaintOver(cairo_t* cr, const std::string& key, const Area* area, const std::function<void(cairo_t*)>& draw) {
    if (cr == nullptr) return;
    cairo_surface_t* target = cairo_get_target(cr);
    const cairo_format_t format = cairo_image_surface_get_format(target);
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    const int device = graphics::ScaleOf(target);
    double dx = 0, dy = 0;
    cairo_surface_get_device_offset(target, &dx, &dy);
    // Row counts from the image's corner at four bytes a pixel, so other formats and device
    // offsets are drawn plainly.
    if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE ||
        (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) || m.xx != 1 || m.yy != 1 || m.xy != 0 ||
        m.yx != 0 || !Whole(m.x0 * device) || !Whole(m.y0 * device) || dx != 0 || dy != 0) {
        DrawPlain(cr, draw);
        return;
    }
    // The rectangle drawn on, in user units, within the clip.
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    cairo_rectangle_list_t* clip = cairo_copy_clip_rectangle_list(cr);
    const bool oneRectangle = clip->status == CAIRO_STATUS_SUCCESS && clip->num_rectangles == 1;
    if (oneRectangle) {
        const cairo_rectangle_t& c = clip->rectangles[0];
        x1 = c.x, y1 = c.y, x2 = c.x + c.width, y2 = c.y + c.height;
    }
    cairo_rectangle_list_destroy(clip);
    if (!oneRectangle && area == nullptr) {
        DrawPlain(cr, draw);
        return;
    }
    if (area != nullptr) {
        if (!oneRectangle) cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
        x1 = std::max(x1, area->x), y1 = std::max(y1, area->y);
        x2 = std::min(x2, area->x + area->width), y2 = std::min(y2, area->y + area->height);
    }
    // In display pixels, on the target.
    const int w = cairo_image_surface_get_width(target), h = cairo_image_surface_get_height(target);
    // Rounded outwards to take in partly covered pixels: 10.25 to 30.25 at scale 2 is 20.5 to
    // 60.5, so columns 20 to 60. Clamping keeps Row inside the image.
    Pixels px{nullptr, cairo_image_surface_get_stride(target),
              std::clamp(static_cast<int>(std::floor((x1 + m.x0) * device)), 0, w),
              std::clamp(static_cast<int>(std::floor((y1 + m.y0) * device)), 0, h),
              std::clamp(static_cast<int>(std::ceil((x2 + m.x0) * device)), 0, w),
              std::clamp(static_cast<int>(std::ceil((y2 + m.y0) * device)), 0, h)};
    // `draw` is skipped here, as on a match below, so it must do nothing that has to happen on
    // every call.
    if (px.x1 <= px.x0 || px.y1 <= px.y0) return;  // nothing of it can be seen
    cairo_surface_flush(target);
    px.data = cairo_image_surface_get_data(target);
    const std::string name = key + "|" + std::to_string(format) + "x" + std::to_string(device) + "@" +
                             std::to_string(px.x0) + "," +
                             std::to_string(px.y0) + "," + std::to_string(px.x1) + "," + std::to_string(px.y1);
    auto& store = Kept();
    const Drawn* kept = store.Find(name);
    if (kept != nullptr && px.Same(kept->before)) {
        store.Touch(name);
        px.CopyFrom(kept->after);
        cairo_surface_mark_dirty(target);
        return;
    }
    Drawn drawn;
    px.CopyTo(drawn.before);
    cairo_save(cr);
    // Holds `draw` to the pixels copied below; paint beyond them would be missing when put back.
    if (area != nullptr) {
        cairo_rectangle(cr, area->x, area->y, area->width, area->height);
        cairo_clip(cr);
    }
    draw(cr);
    cairo_restore(cr);
    cairo_surface_flush(target);
    px.data = cairo_image_surface_get_data(target);
    px.CopyTo(drawn.after);
    store.Put(name, std::move(drawn), 2 * px.Bytes());
}

namespace {

// The sizes an image has been drawn at, kept as user data of the image.
struct Sizes {
    // By width, height and scale; one reference is held to each surface, with no limit on their
    // number.
    std::map<std::tuple<int, int, int>, cairo_surface_t*> made;
    ~Sizes() {
        for (auto& [size, surface] : made) cairo_surface_destroy(surface);
    }
};
// cairo tells user data apart by the address of the key, never by its content.
const cairo_user_data_key_t kSizesKey{};

}  // namespace

// The caller borrows the result: it must not destroy it, nor use it after the image is gone
// without a reference of its own.
cairo_surface_t* Resized(cairo_t* cr, cairo_surface_t* image, int width, int height) {
    if (cr == nullptr || image == nullptr || width <= 0 || height <= 0) return nullptr;
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    const int scale = graphics::ScaleOf(cairo_get_target(cr));
    if (m.xx != 1 || m.yy != 1 || m.xy != 0 || m.yx != 0 || !Whole(m.x0 * scale) || !Whole(m.y0 * scale)) return nullptr;
    auto* sizes = static_cast<Sizes*>(cairo_surface_get_user_data(image, &kSizesKey));
    if (sizes == nullptr) {
        sizes = new Sizes;
        // On failure cairo has not taken `sizes` over, so it is deleted here.
        if (cairo_surface_set_user_data(image, &kSizesKey, sizes, [](void* p) { delete static_cast<Sizes*>(p); }) !=
            CAIRO_STATUS_SUCCESS) {
            delete sizes;
            return nullptr;
        }
    }
    // A miss leaves a null slot, filled at the end; after a failure it stays null and the next
    // call tries again.
    cairo_surface_t*& made = sizes->made[{width, height, scale}];
    if (made == nullptr) {
        const cairo_format_t format =
            cairo_image_surface_get_format(image) == CAIRO_FORMAT_RGB24 ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32;
        cairo_surface_t* s = graphics::NewSurface(format, width, height, scale);
        if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(s);
            return nullptr;
        }
        const int bw = graphics::AppWidth(image), bh = graphics::AppHeight(image);
        cairo_t* pc = cairo_create(s);
        cairo_pattern_t* pattern = cairo_pattern_create_for_surface(image);
        cairo_matrix_t pm;
        // A pattern matrix leads from the target to the source: 40 units drawn at 20 give 2, so x
        // = 10 reads from 20.
        cairo_matrix_init_scale(&pm, double(bw) / width, double(bh) / height);
        cairo_pattern_set_matrix(pattern, &pm);
        cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
        // Without padding the filter would mix transparency in at the edges.
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
        cairo_set_source(pc, pattern);
        cairo_pattern_destroy(pattern);
        cairo_rectangle(pc, 0, 0, width, height);
        cairo_fill(pc);
        cairo_destroy(pc);
        cairo_surface_flush(s);
        made = s;
    }
    return made;
}

std::size_t Bytes() { return Pictures().bytes; }

std::size_t OverBytes() { return Kept().bytes; }

}  // namespace kv::picturecache
