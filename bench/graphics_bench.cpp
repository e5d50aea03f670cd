// What one frame of a screen costs: the background and the buttons as
// scaled bitmaps, then the texts, on a 240 x 400 canvas.
#include <osp/graphics.h>
#include <osp/media.h>

#include "base/PlatformKey.h"
#include "core/Runtime.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Osp::Graphics;

// 100 x 80 bitmaps with a gradient and a disc, so filtering has work to do.
std::unique_ptr<Bitmap> Generated(int seed)
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 100, 80);
    cairo_t* cr = cairo_create(s);
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 100, 80);
    cairo_pattern_add_color_stop_rgb(g, 0, 0.1 * (seed % 10), 0.2, 0.5);
    cairo_pattern_add_color_stop_rgba(g, 1, 0.9, 0.6, 0.1 * (seed % 7), 0.7);
    cairo_set_source(cr, g);
    cairo_paint(cr);
    cairo_pattern_destroy(g);
    cairo_arc(cr, 50, 40, 30, 0, 6.283);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.5);
    cairo_fill(cr);
    cairo_destroy(cr);
    auto bitmap = std::make_unique<Bitmap>();
    bitmap->AdoptSurface(kv::Platform(), s);
    return bitmap;
}

// The application's own pictures when they have been made, else generated ones.
std::vector<std::unique_ptr<Bitmap>> Bitmaps()
{
    std::vector<std::unique_ptr<Bitmap>> out;
    const std::filesystem::path dir = std::filesystem::path(KV_SOURCE_DIR) / "res" / "image240";
    std::error_code ec;
    if (std::filesystem::is_directory(dir, ec)) {
        kv::Runtime::Get().paths.resourceDir = KV_SOURCE_DIR;
        Osp::Media::Image image;
        image.Construct();
        for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
            if (out.size() == 20) {
                break;
            }
            if (entry.path().extension() != ".png" || entry.file_size(ec) > (1u << 20)) {
                continue;
            }
            const std::string app = "/res/image240/" + entry.path().filename().string();
            if (Bitmap* b = image.DecodeN(Osp::Base::String(app.c_str()), BITMAP_PIXEL_FORMAT_ARGB8888)) {
                out.emplace_back(b);
            }
        }
    }
    for (int i = static_cast<int>(out.size()); i < 20; ++i) {
        out.push_back(Generated(i));
    }
    return out;
}

void BM_FullRedraw(benchmark::State& state)
{
    const auto bitmaps = Bitmaps();
    // A background across the client area, then nineteen buttons and icons of
    // screen-like sizes, none of them the bitmaps' own.
    std::vector<Rectangle> rects{Rectangle(0, 19, 240, 381)};
    for (int i = 1; i < 20; ++i) {
        rects.emplace_back((i * 37) % 180, 40 + (i * 53) % 320, 40 + (i * 11) % 60, 25 + (i * 7) % 40);
    }
    const std::vector<std::pair<Point, Osp::Base::String>> texts{
        {Point(92, 27), "Tutorial"},      {Point(20, 80), "Sleeping Mode"}, {Point(20, 120), "Wallet Protection"},
        {Point(60, 180), "SMS ON"},       {Point(30, 220), "Personal Info"}, {Point(30, 260), "Emergency"},
        {Point(47, 300), "*"},            {Point(10, 340), "Тревога 紧急"},
    };
    const int sizes[] = {20, 20, 20, 16, 20, 20, 38, 16};
    Font fonts[8];
    for (int i = 0; i < 8; ++i) {
        fonts[i].Construct(FONT_STYLE_PLAIN, sizes[i]);
    }
    for (auto _ : state) {
        Canvas canvas;
        canvas.Construct(Rectangle(0, 0, 240, 400));
        canvas.Clear();
        for (int i = 0; i < 20; ++i) {
            canvas.DrawBitmap(rects[i], *bitmaps[i]);
        }
        canvas.SetForegroundColor(Color(255, 255, 0));
        for (int i = 0; i < 8; ++i) {
            canvas.SetFont(fonts[i]);
            canvas.DrawText(texts[i].first, texts[i].second);
        }
        cairo_surface_flush(canvas.Surface(kv::Platform()));
        benchmark::DoNotOptimize(cairo_image_surface_get_data(canvas.Surface(kv::Platform())));
    }
    state.SetLabel("per frame");
}
BENCHMARK(BM_FullRedraw)->Unit(benchmark::kMillisecond);

// The parts of a frame on their own: a bitmap at its own size, grown,
// shrunk (the costly case: a box filter), and one line of text.
void BM_DrawBitmap(benchmark::State& state)
{
    const auto bitmap = Generated(3);
    Canvas canvas;
    canvas.Construct(Rectangle(0, 0, 240, 400));
    const Rectangle rects[] = {Rectangle(10, 10, 100, 80), Rectangle(10, 10, 170, 120), Rectangle(10, 10, 40, 30)};
    const char* labels[] = {"same size 100x80", "grown 100x80 -> 170x120", "shrunk 100x80 -> 40x30"};
    const Rectangle rect = rects[state.range(0)];
    for (auto _ : state) {
        canvas.DrawBitmap(rect, *bitmap);
    }
    cairo_surface_flush(canvas.Surface(kv::Platform()));
    state.SetLabel(labels[state.range(0)]);
}
BENCHMARK(BM_DrawBitmap)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

void BM_DrawText(benchmark::State& state)
{
    Canvas canvas;
    canvas.Construct(Rectangle(0, 0, 240, 400));
    Font font;
    font.Construct(FONT_STYLE_PLAIN, 20);
    canvas.SetFont(font);
    const Osp::Base::String text("Wallet Protection");
    for (auto _ : state) {
        canvas.DrawText(Point(20, 120), text);
    }
    cairo_surface_flush(canvas.Surface(kv::Platform()));
}
BENCHMARK(BM_DrawText)->Unit(benchmark::kMicrosecond);

}  // namespace
