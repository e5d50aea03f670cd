/*
 * Keeps laid-out texts so that a frame drawing the same text again skips the layout. ContextFor
 * supplies the context, one for each base, matrix and measuring flag, and Find looks up a layout
 * under that context's address with the text and style, calling `make` only on a miss. The hash
 * map finds an entry and the list of keys orders them by use; both hold the same keys and change
 * together.
 */
#include "graphics/TextCache.h"

#include <cairo.h>
#include <glib-object.h>
#include <pango/pangocairo.h>

#include <map>

#include <list>
#include <tuple>
#include <unordered_map>

namespace kv::textcache {

namespace {

struct Key {
    // Compared by address: a context set up differently has to be another object to get layouts of
    // its own.
    PangoContext* context;
    std::string text;
    double size;
    bool bold;
    int width;
    bool ellipsize;
    bool centred;

    bool operator==(const Key& o) const {
        return std::tie(context, text, size, bold, width, ellipsize, centred) ==
               std::tie(o.context, o.text, o.size, o.bold, o.width, o.ellipsize, o.centred);
    }
};

struct KeyHash {
    std::size_t operator()(const Key& k) const {
        std::size_t h = std::hash<std::string>()(k.text);
        auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
        mix(std::hash<const void*>()(k.context));
        mix(std::hash<double>()(k.size));
        mix(std::hash<int>()(k.width));
        // Each flag has its own bit: bold and centred give 1 + 4 = 5.
        mix((k.bold ? 1u : 0u) | (k.ellipsize ? 2u : 0u) | (k.centred ? 4u : 0u));
        return h;
    }
};

struct Entry {
    PangoLayout* layout;
    std::list<Key>::iterator age;
};

// Most recently used first. Kept for the process, as the font map is.
std::list<Key>& Ages() {
    static auto* ages = new std::list<Key>;
    return *ages;
}

std::unordered_map<Key, Entry, KeyHash>& Kept() {
    static auto* kept = new std::unordered_map<Key, Entry, KeyHash>;
    return *kept;
}

}  // namespace

PangoContext* ContextFor(PangoContext* base, const std::array<double, 4>& matrix, bool measuring,
                         const std::function<void(PangoContext*)>& setUp) {
    static auto* contexts = new std::map<std::tuple<PangoContext*, std::array<double, 4>, bool>, PangoContext*>;
    // A new key leaves null here, so `setUp` runs once for each. The map keeps the context for
    // good; the caller gets no reference of its own.
    PangoContext*& context = (*contexts)[{base, matrix, measuring}];
    if (context == nullptr) {
        context = pango_font_map_create_context(pango_context_get_font_map(base));
        pango_cairo_context_set_font_options(context, pango_cairo_context_get_font_options(base));
        cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
        cairo_t* plain = cairo_create(scratch);
        pango_cairo_update_context(plain, context);
        cairo_destroy(plain);
        cairo_surface_destroy(scratch);
        setUp(context);
    }
    return context;
}

PangoLayout* Find(PangoContext* context, const std::string& utf8, const draw::TextStyle& style,
                  const std::function<PangoLayout*()>& make) {
    Key key{context, utf8, style.size, style.bold, style.width, style.ellipsize, style.centred};
    auto& kept = Kept();
    auto& ages = Ages();
    if (auto it = kept.find(key); it != kept.end()) {
        ages.splice(ages.begin(), ages, it->second.age);
        return static_cast<PangoLayout*>(g_object_ref(it->second.layout));
    }
    PangoLayout* layout = make();
    if (layout == nullptr) return nullptr;
    // Room is made before the insert, so there are never more than kCapacity. A caller still
    // holding the oldest layout keeps it alive through its own reference.
    if (kept.size() >= kCapacity) {
        auto oldest = kept.find(ages.back());
        g_object_unref(oldest->second.layout);
        kept.erase(oldest);
        ages.pop_back();
    }
    ages.push_front(key);
    kept.emplace(std::move(key), Entry{layout, ages.begin()});
    // `kept` owns the reference from `make`; this one is the caller's.
    return static_cast<PangoLayout*>(g_object_ref(layout));
}

std::size_t Size() { return Kept().size(); }

}  // namespace kv::textcache
