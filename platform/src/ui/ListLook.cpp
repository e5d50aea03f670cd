/*
 * Draws the pieces of a list row with cairo and does the arithmetic for visible size, scroll
 * offset and cache keys. A list gets its visible size first, paints the background, then each row
 * through PaintRow under a key naming everything the row shows, and the scroll bar last. Row text
 * is cleaned by Shown and drawn through a LineLayout, either made for one drawing or kept by its
 * owner between frames. The mark pictures are the state shared between lists; they are made on
 * first use and then kept.
 */
#include "ui/ListLook.h"

#include "base/PlatformKey.h"
#include "graphics/PictureCache.h"
#include "graphics/Surface.h"
#include "ui/Theme.h"

#include <glib.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <utility>

using namespace Osp::Graphics;
using namespace Osp::Ui;
using namespace Osp::Ui::Controls;

namespace kv::listlook {

namespace {

constexpr theme::Rgba kSurface = theme::pal::kSurface;
constexpr theme::Rgba kTextDim = theme::pal::kTextDim;

// A row on a 240-pixel display shows a few dozen characters; anything past
// this many UTF-16 units is never seen, and would only cost shaping time.
constexpr int kMaxShownUnits = 256;

// Leaves its colour set on the context, which is why the callers save and restore around it.
void Fill(cairo_t* cr, double x, double y, double w, double h, double r, double g, double b, double a) {
    cairo_rectangle(cr, x, y, w, h);
    cairo_set_source_rgba(cr, r, g, b, a);
    cairo_fill(cr);
}

}  // namespace

// Takes the smaller of the control's own size and the room left in its parent: a list 300 wide at
// x = 20 in a 240-pixel area shows 220. One placed wholly past the edge gets 0. Without a parent
// the control's own size stands.
void VisibleSize(const Control& control, int& width, int& height) {
    const Rectangle b = control.GetBounds();
    width = b.width;
    height = b.height;
    const Container* parent = control.GetParent();
    if (!parent) return;
    Rectangle area;
    if (auto* form = dynamic_cast<const Form*>(parent)) {
        area = form->GetClientAreaBounds();
        area.x = area.y = 0;
    } else if (auto* popup = dynamic_cast<const Popup*>(parent)) {
        area = popup->GetClientAreaBounds();
    } else {
        // Other containers have their room worked out here: their size less the offset at which
        // their client area begins.
        const Point co = parent->ClientOrigin(kv::Platform());
        area = Rectangle(0, 0, parent->GetBounds().width - co.x, parent->GetBounds().height - co.y);
    }
    width = std::clamp(area.width - b.x, 0, b.width);
    height = std::clamp(area.height - b.y, 0, b.height);
}

bool ScrollBy(int& scroll, int dy, int max) {
    const int before = scroll;
    // Added in long long so that an extreme dy cannot wrap round before the clamp. `max` must not
    // be negative.
    scroll = static_cast<int>(std::clamp(static_cast<long long>(scroll) + dy, 0LL, static_cast<long long>(max)));
    return scroll != before;
}

// Works on UTF-16 units first, then on UTF-8 bytes. Replacing single bytes at the end cannot
// damage a character, since line breaks and tabs never occur inside a multi-byte UTF-8 sequence.
std::string Shown(const Osp::Base::String& text) {
    // Takes one unit more than the limit; the extra one only tells a text that is too long from
    // one of exactly 256 units.
    std::u16string units = text.Utf16().substr(0, kMaxShownUnits + 1);
    if (static_cast<int>(units.size()) > kMaxShownUnits) {
        // If the 256th unit is the first half of a pair, it is dropped too and 255 units remain.
        std::size_t cut = kMaxShownUnits;
        // Do not split a surrogate pair.
        if (units[cut - 1] >= 0xD800 && units[cut - 1] <= 0xDBFF) --cut;
        units.resize(cut);
    }
    const std::string raw = Osp::Base::String::FromUtf16(units).ToUtf8();
    // Replaces what is not valid UTF-8, such as the trace of a lone surrogate, because pango
    // expects valid text. The result is a new allocation, freed once it has been copied.
    gchar* valid = g_utf8_make_valid(raw.data(), static_cast<gssize>(raw.size()));
    std::string out(valid);
    g_free(valid);
    // One line: line breaks would make a row's text jump out of its row.
    for (char& c : out)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    return out;
}

// A null colour means the theme's surface colour. Colour components run from 0 to 255 and cairo
// wants 0 to 1, so 51 becomes 0.2.
void PaintBackground(cairo_t* cr, int width, int height, const Color* color) {
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, width, height);
    if (color) cairo_set_source_rgba(cr, color->red / 255.0, color->green / 255.0, color->blue / 255.0,
                                     color->alpha / 255.0);
    else cairo_set_source_rgba(cr, kSurface.r, kSurface.g, kSurface.b, kSurface.a);
    cairo_fill(cr);
    cairo_restore(cr);
}

void PaintPressed(cairo_t* cr, int y, int width, int height) {
    cairo_save(cr);
    Fill(cr, 0, y, width, height, 1, 1, 1, 0.10);
    cairo_restore(cr);
}

// `y` is the first pixel below the row. For a row ending at 80 the lines fill 78 and 79, which
// keeps them inside the band PaintRow allows.
void PaintDivider(cairo_t* cr, int y, int width) {
    // A dark hairline over a light one reads as a groove on any background.
    cairo_save(cr);
    Fill(cr, 6, y - 2, width - 12, 1, 0, 0, 0, 0.30);
    Fill(cr, 6, y - 1, width - 12, 1, 1, 1, 1, 0.12);
    cairo_restore(cr);
}

void PaintMark(cairo_t* cr, int x, int y, bool radio, bool checked, bool pressed) {
    // The check button's own mark, so that lists and check buttons look alike;
    // it draws a (height - 2) box 4 pixels in from its left edge. Drawn once
    // per state into a picture that each row then only copies.
    constexpr int kW = kMarkSize + 8, kH = kMarkSize + 2;
    static cairo_surface_t* marks[graphics::kMaxScale][8] = {};
    // Packs the three flags into an index from 0 to 7: a checked, pressed radio mark is 4 + 2 + 1
    // = 7. Each scale has its own eight pictures, so a mark is not stretched from another
    // resolution.
    const int state = (radio ? 4 : 0) | (checked ? 2 : 0) | (pressed ? 1 : 0);
    const int scale = graphics::ScaleOf(cairo_get_target(cr));
    cairo_surface_t*& mark = marks[scale - 1][state];
    if (!mark) {
        mark = graphics::NewSurface(CAIRO_FORMAT_ARGB32, kW, kH, scale);
        cairo_t* mc = cairo_create(mark);
        theme::PaintCheckButton(mc, kW, kH, std::string(), radio, checked, pressed);
        cairo_destroy(mc);
    }
    cairo_save(cr);
    // The picture has a margin of 4 pixels on the left and 1 above the box; shifting by these puts
    // the box itself at (x, y).
    cairo_set_source_surface(cr, mark, x - 4, y - 1);
    cairo_paint(cr);
    cairo_restore(cr);
}

// The object owns one reference to its layout and gives it back here.
LineLayout::~LineLayout() {
    if (layout_) g_object_unref(layout_);
}

// The members' initial values make layout_ null first, so the assignment finds nothing to release.
LineLayout::LineLayout(LineLayout&& other) noexcept { *this = std::move(other); }

LineLayout& LineLayout::operator=(LineLayout&& other) noexcept {
    if (this != &other) {
        if (layout_) g_object_unref(layout_);
        // Taking the pointer and leaving null behind keeps a single owner, so the layout is
        // released once.
        layout_ = std::exchange(other.layout_, nullptr);
        text_ = other.text_;
        size_ = other.size_;
        width_ = other.width_;
        textHeight_ = other.textHeight_;
        laidOut_ = other.laidOut_;
    }
    return *this;
}

// Drops the old layout before making a new one. Empty text or no width leaves it null, and Show
// then draws nothing. The height is measured here once, for centring at each drawing.
void LineLayout::Layout(const std::string& utf8, double size, int width) {
    if (layout_) g_object_unref(layout_);
    layout_ = nullptr;
    size_ = size;
    width_ = width;
    textHeight_ = 0;
    if (utf8.empty() || width <= 0) return;
    layout_ = theme::MakeLineLayout(utf8, size, width);
    int w = 0;
    pango_layout_get_pixel_size(layout_, &w, &textHeight_);
}

void LineLayout::Show(cairo_t* cr, const Color& color, int x, int y, int height) const {
    if (!layout_) return;
    const theme::Rgba c{color.red / 255.0, color.green / 255.0, color.blue / 255.0, color.alpha / 255.0};
    // floor rounds down for negative differences as well: a 19-pixel text in a height of 30 moves
    // down 5, and a 23-pixel text in a height of 20 moves up 2.
    theme::ShowLineLayout(cr, layout_, x, y + static_cast<int>(std::floor((height - textHeight_) / 2.0)), c);
}

void LineLayout::Paint(cairo_t* cr, const Osp::Base::String& text, double size, const Color& color, int x, int y,
                       int width, int height) {
    // Compares the original text, so an unchanged line skips Shown as well as the layout. Colour,
    // position and height are not compared because Show applies them at each drawing. laidOut_
    // forces the first layout whatever the initial values are.
    if (!laidOut_ || text != text_ || size != size_ || width != width_) {
        text_ = text;
        Layout(Shown(text), size, width);
        laidOut_ = true;
    }
    Show(cr, color, x, y, height);
}

void PaintLine(cairo_t* cr, const std::string& utf8, double size, const Color& color, int x, int y, int width,
               int height) {
    LineLayout line;
    line.Layout(utf8, size, width);
    line.Show(cr, color, x, y, height);
}

// The row's size becomes part of the key, so callers need not include it. `draw` receives no
// context and paints through the one its caller captured.
void PaintRow(cairo_t* cr, const RowArea& area, const std::string& key, const std::function<void()>& draw) {
    const picturecache::Area band{0, double(area.top), double(area.width), double(area.height)};
    picturecache::PaintOver(cr, "row " + std::to_string(area.width) + "x" + std::to_string(area.height) + " " + key,
                            &band, [&](cairo_t*) { draw(); });
}

// Each part is preceded by its length: "ab", "c" gives 2:ab1:c, while "a", "bc" gives 1:a2:bc.
// Plain joining would make both abc.
std::string RowKey(std::initializer_list<std::string> parts) {
    std::string key;
    for (const std::string& part : parts) {
        key += std::to_string(part.size());
        key += ':';
        key += part;
    }
    return key;
}

std::string CustomRowKey(const CustomListItem& item, bool hasBox, bool checked, bool pressed, bool onBox,
                         bool divider, bool radio) {
    auto colour = [](const Color& c) {
        // Packs the four components into one number. The casts matter: a red of 128 or more
        // shifted by 24 does not fit a signed int.
        return std::to_string((unsigned(c.red) << 24) | (unsigned(c.green) << 16) | (unsigned(c.blue) << 8) | c.alpha);
    };
    std::string key = RowKey({hasBox ? "b" : "-", checked ? "c" : "-", pressed ? "p" : "-", onBox ? "o" : "-",
                              divider ? "d" : "-", radio ? "r" : "-", std::to_string(item.CheckBoxElement())});
    // Every element adds the same ten parts, with an empty text for those that are not text, so
    // elements cannot be mistaken for one another. Anything new that a custom row draws must be
    // added here too.
    for (const auto& e : item.Elements()) {
        key += RowKey({std::to_string(e.id), std::to_string(e.rect.x), std::to_string(e.rect.y),
                       std::to_string(e.rect.width), std::to_string(e.rect.height), e.isText ? "t" : "-",
                       std::to_string(e.textSize), colour(e.normal), colour(e.focus),
                       e.isText ? item.TextOf(e.id).ToUtf8() : std::string()});
    }
    return key;
}

void PaintEmptyText(cairo_t* cr, const std::string& utf8, int width, int height) {
    if (utf8.empty() || width <= 16) return;
    int w = 0, h = 0;
    theme::MeasureText(utf8, 15, false, width - 16, w, h);
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_clip(cr);
    // Text taller than the area starts at the top instead of above it, and the clip cuts off the
    // rest.
    theme::DrawText(cr, 8, std::max(0, (height - h) / 2), utf8, 15, kTextDim, false, width - 16, true);
    cairo_restore(cr);
}

void PaintScrollBar(cairo_t* cr, int width, int view, long long content, int scroll, bool active) {
    // Content that fits needs no bar; returning here also keeps the divisor in the position below
    // above zero.
    if (view <= 0 || content <= view) return;
    // The bar's share of the view equals the view's share of the content: a view of 200 over 800
    // gives 50. Over 2000 it would be 20, so the minimum of 24 applies.
    const double barH = std::max(24.0, double(view) * view / double(content));
    // Scales the offset to the room the bar has left. In the 200 over 800 case, offset 300 of 600
    // gives 75, and the greatest offset brings the bar to the bottom.
    const double y = (view - barH) * scroll / double(content - view);
    const double x = width - 5, w = 3, r = 1.5;
    cairo_save(cr);
    // Starts a fresh path so that no line is drawn to the first arc. Cairo joins the four quarter
    // arcs with straight sides.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + r, y + 2 + r, r, M_PI, 1.5 * M_PI);
    cairo_arc(cr, x + w - r, y + 2 + r, r, 1.5 * M_PI, 0);
    cairo_arc(cr, x + w - r, y + barH - 2 - r, r, 0, 0.5 * M_PI);
    cairo_arc(cr, x + r, y + barH - 2 - r, r, 0.5 * M_PI, M_PI);
    cairo_close_path(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, active ? 0.7 : 0.45);
    cairo_fill(cr);
    cairo_restore(cr);
}

}  // namespace kv::listlook
