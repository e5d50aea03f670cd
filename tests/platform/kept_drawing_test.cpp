// Text laid out once and drawings kept between frames, against real cairo and
// pango: a text drawn again after others comes out exactly as before, and a
// change of text, size, weight or scale is drawn anew, never from what was
// kept for another.
#include <osp/graphics.h>

#include "base/PlatformKey.h"
#include "graphics/PictureCache.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using namespace Osp::Graphics;

namespace {

struct Text {
    const char* utf8;
    int size;
    bool bold;
};

// The pixels of `text` drawn white at (10, 10) on a black 240 x 60 canvas of
// `scale` display pixels per application pixel.
std::vector<std::uint32_t> Drawn(const Text& text, int scale = 1) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 240 * scale, 60 * scale);
    cairo_surface_set_device_scale(s, scale, scale);
    Canvas canvas;
    EXPECT_EQ(canvas.ConstructOn(kv::Platform(), s, Rectangle(0, 0, 240, 60), Point(0, 0)), Osp::Base::E_SUCCESS);
    canvas.SetBackgroundColor(Color(0, 0, 0));
    canvas.Clear();
    Font font;
    font.Construct(text.bold ? FONT_STYLE_BOLD : FONT_STYLE_PLAIN, text.size);
    canvas.SetFont(font);
    canvas.SetForegroundColor(Color(255, 255, 255));
    canvas.DrawText(Point(10, 10), Osp::Base::String(text.utf8));
    cairo_surface_flush(s);
    const int stride = cairo_image_surface_get_stride(s), w = cairo_image_surface_get_width(s);
    std::vector<std::uint32_t> px;
    for (int y = 0; y < cairo_image_surface_get_height(s); ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(s) + y * stride);
        px.insert(px.end(), row, row + w);
    }
    cairo_surface_destroy(s);
    return px;
}

// Columns of a drawing (rows `width` long) with any lit pixel.
int InkWidth(const std::vector<std::uint32_t>& px, int width) {
    int left = width, right = -1;
    for (std::size_t i = 0; i < px.size(); ++i)
        if (px[i] & 0x00FFFFFFu) {
            left = std::min(left, int(i % width));
            right = std::max(right, int(i % width));
        }
    return right < left ? 0 : right - left + 1;
}

TEST(KeptText, EachChangeIsDrawnAnewAndTheFirstTextComesBackTheSame) {
    const Text first{"Wallet Protection", 20, false};
    const auto before = Drawn(first);
    const int width = InkWidth(before, 240);
    ASSERT_GT(width, 0);
    struct Change {
        const char* what;
        Text text;
        bool wider;
    };
    for (const Change& c : {Change{"longer text", {"Wallet Protection on", 20, false}, true},
                            Change{"other text of the same length", {"Sleeping Mode Xyzw", 20, false}, false},
                            Change{"larger", {"Wallet Protection", 28, false}, true},
                            Change{"bold", {"Wallet Protection", 20, true}, true}}) {
        SCOPED_TRACE(c.what);
        const auto changed = Drawn(c.text);
        EXPECT_NE(changed, before) << "drawn from what was kept for the first text";
        if (c.wider) {
            EXPECT_GT(InkWidth(changed, 240), width);
        }
        EXPECT_EQ(Drawn(first), before) << "the first text looks different after the change";
    }
}

TEST(KeptText, AtScaleThreeTextIsLaidOutForTheScaleNotBlownUp) {
    const Text text{"Wallet Protection", 20, false};
    const auto one = Drawn(text, 1);
    const auto three = Drawn(text, 3);
    // About three times as wide (hinted at each scale), and not the scale 1 pixels repeated: the
    // edges of a blown-up picture come in runs of three.
    EXPECT_NEAR(InkWidth(three, 720), 3 * InkWidth(one, 240), 3 * InkWidth(one, 240) / 20);
    int runs = 0, singles = 0;
    for (std::size_t i = 1; i + 1 < three.size(); ++i) {
        if (three[i] == three[i - 1] || (three[i] & 0x00FFFFFFu) == 0) continue;
        ++runs;
        if (three[i] != three[i + 1]) ++singles;
    }
    EXPECT_GT(singles, runs / 2) << "the text looks scaled up from scale 1";
    EXPECT_EQ(Drawn(text, 1), one);
}

// A drawing kept with the pixels under it is put back only over the same
// pixels: over other ones it is drawn again.
TEST(KeptDrawing, PutBackOnlyOverTheSamePixels) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 40, 40);
    cairo_t* cr = cairo_create(s);
    int drawn = 0;
    auto paint = [&](double grey) {
        cairo_set_source_rgb(cr, grey, grey, grey);
        cairo_paint(cr);
        const kv::picturecache::Area area{5, 5, 20, 20};
        kv::picturecache::PaintOver(cr, "test veil", &area, [&](cairo_t* c) {
            ++drawn;
            cairo_rectangle(c, 5, 5, 20, 20);
            cairo_set_source_rgba(c, 0, 0, 0.5, 0.5);
            cairo_fill(c);
        });
        cairo_surface_flush(s);
        const unsigned char* p = cairo_image_surface_get_data(s) + 10 * cairo_image_surface_get_stride(s) + 10 * 4;
        std::uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    };
    const std::uint32_t light = paint(0.8);
    EXPECT_EQ(paint(0.8), light);
    EXPECT_EQ(drawn, 1) << "not kept";
    const std::uint32_t dark = paint(0.2);
    EXPECT_EQ(drawn, 2) << "put back over other pixels";
    EXPECT_NE(dark, light);
    EXPECT_EQ(paint(0.8), light);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
}

}  // namespace
