// The display at a scale: surfaces hold N x N pixels per application pixel
// while every size the application sees stays in its own pixels; pictures
// come from the folder made for the scale; text is measured as it is drawn.
#include <osp/graphics.h>
#include <osp/media.h>

#include "base/PlatformKey.h"
#include "ui/Input.h"
#include "ui/UiState.h"
#include "support/TestDevice.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>

namespace fs = std::filesystem;
using namespace Osp::Graphics;
using Osp::Base::E_SUCCESS;
using Osp::Base::String;

namespace {

constexpr int kScale = 3;
constexpr long long kWallStart = 1299315620 - 20;

std::uint32_t Raw(cairo_surface_t* s, int x, int y) {
    cairo_surface_flush(s);
    const unsigned char* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
    return reinterpret_cast<const std::uint32_t*>(row)[x] | 0xFF000000u;
}

// A w x h PNG, its left half `left` and its right half `right` (0xRRGGBB).
void WritePng(const fs::path& path, int w, int h, std::uint32_t left, std::uint32_t right) {
    fs::create_directories(path.parent_path());
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_t* cr = cairo_create(s);
    auto fill = [cr](int x, int w, int h, std::uint32_t c) {
        cairo_set_source_rgb(cr, (c >> 16) / 255.0, ((c >> 8) & 0xff) / 255.0, (c & 0xff) / 255.0);
        cairo_rectangle(cr, x, 0, w, h);
        cairo_fill(cr);
    };
    fill(0, w / 2, h, left);
    fill(w / 2, w - w / 2, h, right);
    cairo_destroy(cr);
    ASSERT_EQ(cairo_surface_write_to_png(s, path.c_str()), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(s);
}

std::unique_ptr<Bitmap> Decode(const char* appPath) {
    Osp::Media::Image image;
    image.Construct();
    return std::unique_ptr<Bitmap>(image.DecodeN(String(appPath), BITMAP_PIXEL_FORMAT_ARGB8888));
}

TEST(DisplayScale, PicturesComeFromTheFolderMadeForTheScaleAtTheApplicationsSize) {
    kvtest::TestDevice dev(kWallStart, kScale);
    // The scale's picture has a split the scale-1 one lacks, so which one is
    // drawn shows.
    WritePng(dev.ResourcePath("res/image240/p.png"), 10, 6, 0xff0000, 0xff0000);
    WritePng(dev.ResourcePath("res/image720/p.png"), 30, 18, 0x0000ff, 0x00ff00);
    WritePng(dev.ResourcePath("res/image240/only1x.png"), 4, 2, 0xff0000, 0xff0000);
    WritePng(dev.ResourcePath("res/other/q.png"), 8, 4, 0xff0000, 0xff0000);
    WritePng(dev.ResourcePath("res/other720/q.png"), 24, 12, 0x0000ff, 0x0000ff);

    struct Case {
        const char* path;
        int width, height;
        std::uint32_t leftRaw, rightRaw;  // display pixels just inside either edge
    };
    const Case cases[] = {
        {"/res/image240/p.png", 10, 6, 0xFF0000FFu, 0xFF00FF00u},
        {"/res/image240/only1x.png", 4, 2, 0xFFFF0000u, 0xFFFF0000u},  // none made: the scale-1 one
        {"/res/other/q.png", 8, 4, 0xFFFF0000u, 0xFFFF0000u},          // not the image folder
    };
    Osp::Ui::Controls::Form& form = dev.AddScreen();
    kv::input::RenderNow();  // the form's first frame; what is drawn on it next stays
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::unique_ptr<Bitmap> bitmap = Decode(c.path);
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(bitmap->GetWidth(), c.width);
        EXPECT_EQ(bitmap->GetHeight(), c.height);
        std::unique_ptr<Canvas> canvas(form.GetCanvasN());
        ASSERT_NE(canvas, nullptr);
        canvas->Clear();
        ASSERT_EQ(canvas->DrawBitmap(Point(20, 30), *bitmap), E_SUCCESS);
        canvas.reset();
        kv::input::RenderNow();
        cairo_surface_t* display = kv::ui::State().display;
        ASSERT_EQ(cairo_image_surface_get_width(display), 240 * kScale);
        // The form's canvas covers the display; the indicator bar is over its top 19.
        const int top = 30 * kScale, left = 20 * kScale, right = (20 + c.width) * kScale - 1;
        EXPECT_EQ(Raw(display, left, top), c.leftRaw);
        EXPECT_EQ(Raw(display, right, top + c.height * kScale - 1), c.rightRaw);
        EXPECT_NE(Raw(display, right + 1, top), c.rightRaw) << "drawn wider than its size";
    }
}

TEST(DisplayScale, ABitmapMadeFromACanvasKeepsEveryPixelOfTheScale) {
    kvtest::TestDevice dev(kWallStart, kScale);
    Canvas canvas;
    ASSERT_EQ(canvas.Construct(Rectangle(0, 0, 80, 30)), E_SUCCESS);
    cairo_surface_t* pixels = canvas.Surface(kv::Platform());
    EXPECT_EQ(cairo_image_surface_get_width(pixels), 80 * kScale);
    canvas.SetForegroundColor(Color(255, 255, 0));
    ASSERT_EQ(canvas.DrawText(Point(2, 2), String("Kelvora")), E_SUCCESS);

    Bitmap part;
    ASSERT_EQ(part.Construct(canvas, Rectangle(1, 1, 40, 20)), E_SUCCESS);
    EXPECT_EQ(part.GetWidth(), 40);
    EXPECT_EQ(part.GetHeight(), 20);
    cairo_surface_t* copy = part.Surface(kv::Platform());
    ASSERT_EQ(cairo_image_surface_get_width(copy), 40 * kScale);
    int differing = 0, inked = 0;
    for (int y = 0; y < 20 * kScale; ++y)
        for (int x = 0; x < 40 * kScale; ++x) {
            differing += Raw(copy, x, y) != Raw(pixels, x + kScale, y + kScale);
            inked += (Raw(copy, x, y) & 0xFFFFFF) != 0;
        }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(inked, 100);

    // A copy of it keeps them too.
    Bitmap again;
    ASSERT_EQ(again.Construct(part), E_SUCCESS);
    EXPECT_EQ(again.GetWidth(), 40);
    EXPECT_EQ(cairo_image_surface_get_width(again.Surface(kv::Platform())), 40 * kScale);
}

TEST(DisplayScale, TextIsMeasuredAsItIsDrawnAtTheScale) {
    kvtest::TestDevice dev(kWallStart, kScale);
    Font font;
    ASSERT_EQ(font.Construct(FONT_STYLE_PLAIN, 20), E_SUCCESS);
    const String text("Personal Info");
    Dimension extent;
    ASSERT_EQ(font.GetTextExtent(text, text.GetLength(), extent), E_SUCCESS);
    Canvas canvas;
    ASSERT_EQ(canvas.Construct(Rectangle(0, 0, 240, 60)), E_SUCCESS);
    canvas.SetFont(font);
    canvas.SetForegroundColor(Color(255, 255, 0));
    ASSERT_EQ(canvas.DrawText(Point(30, 20), text), E_SUCCESS);
    cairo_surface_t* s = canvas.Surface(kv::Platform());
    int minX = 1 << 30, maxX = -1;
    for (int y = 0; y < cairo_image_surface_get_height(s); ++y)
        for (int x = 0; x < cairo_image_surface_get_width(s); ++x)
            if ((Raw(s, x, y) & 0xFF0000) > 0x400000) minX = std::min(minX, x), maxX = std::max(maxX, x);
    ASSERT_GE(maxX, 0);
    EXPECT_GE(minX, 30 * kScale);
    EXPECT_LT(maxX, (30 + extent.width) * kScale);
    EXPECT_LE((30 + extent.width) * kScale, maxX + 4 * kScale);
}

}  // namespace
