// A button's two pictures: the pressed one is read from its file when the
// button is first drawn pressed, so a start reads only the pictures it shows.
#include "ImageButton.h"
#include "MainForm.h"

#include "base/PlatformKey.h"
#include "support/TestDevice.h"

#include <cairo.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>

namespace fs = std::filesystem;
using namespace Osp::Graphics;

namespace {

// Pixels of the canvas something was drawn on (not left transparent).
int DrawnPixels(const Canvas& canvas) {
    cairo_surface_t* s = canvas.Surface(kv::Platform());
    cairo_surface_flush(s);
    int n = 0;
    for (int y = 0; y < cairo_image_surface_get_height(s); ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(s) +
                                                                 y * cairo_image_surface_get_stride(s));
        for (int x = 0; x < cairo_image_surface_get_width(s); ++x) n += (row[x] >> 24) != 0;
    }
    return n;
}

TEST(ImageButton, ThePressedPictureIsReadWhenFirstShown) {
    kvtest::TestDevice dev;
    const fs::path from = fs::path(KV_SOURCE_DIR) / "res" / "image240";
    const fs::path to = dev.ResourcePath("res/image240");
    fs::create_directories(to);
    fs::copy_file(from / "btn_home_start_normal.png", to / "btn_home_start_normal.png");

    const Rectangle rect(0, 0, MainForm::START_RECT.width, MainForm::START_RECT.height);
    Osp::Media::Image image;
    image.Construct();
    ImageButton button(rect);
    button.DecodeBitmaps(image, L"btn_home_start");
    // Not there when the screen is made; there by the first press.
    fs::copy_file(from / "btn_home_start_pressed.png", to / "btn_home_start_pressed.png");

    Canvas normal;
    ASSERT_EQ(normal.Construct(rect), Osp::Base::E_SUCCESS);
    normal.Clear();
    button.Draw(normal);
    EXPECT_GT(DrawnPixels(normal), 0);

    button.Hold();
    Canvas pressed;
    ASSERT_EQ(pressed.Construct(rect), Osp::Base::E_SUCCESS);
    pressed.Clear();
    button.Draw(pressed);
    EXPECT_GT(DrawnPixels(pressed), 0);

    // Released and decoded again: the pressed picture is read anew.
    fs::remove(to / "btn_home_start_pressed.png");
    button.ReleaseBitmaps();
    button.DecodeBitmaps(image, L"btn_home_start");
    Canvas gone;
    ASSERT_EQ(gone.Construct(rect), Osp::Base::E_SUCCESS);
    gone.Clear();
    button.Draw(gone);
    EXPECT_EQ(DrawnPixels(gone), 0);
}

}  // namespace
