// The graphics service, PNG decoding and the theme, against real cairo,
// libpng (through cairo), pango and fontconfig.
#include <osp/graphics.h>
#include <osp/media.h>

#include "base/PlatformKey.h"
#include "core/Runtime.h"
#include "graphics/PngFile.h"
#include "ui/Theme.h"
#include "support/Files.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace Osp::Graphics;
using Osp::Base::E_INVALID_ARG;
using Osp::Base::E_OUT_OF_RANGE;
using Osp::Base::E_SUCCESS;
using Osp::Base::String;

namespace {

// The pixels under a bitmap or a canvas.
cairo_surface_t* SurfaceOf(const Bitmap& bitmap) { return bitmap.Surface(kv::Platform()); }
cairo_surface_t* SurfaceOf(const Canvas& canvas) { return canvas.Surface(kv::Platform()); }

// Unpremultiplied colour of one pixel of an ARGB32 surface (an RGB24 one is opaque).
struct Px {
    // Plain ints rather than bytes, so that Near can subtract two channels and get a negative
    // difference. Channels run from 0 to 255.
    int r, g, b, a;
};

// Each pixel is one native 32-bit word, alpha in the top byte and then red, green and blue. Cairo
// stores colours multiplied by alpha, so they are divided back here. The result can be a step off
// what was drawn: 200 at alpha 128 is stored as 100 and comes back as (100 * 255 + 64) / 128 =
// 199.
Px At(cairo_surface_t* s, int x, int y)
{
    // Cairo may hold back drawing, so a flush has to come before the pixel memory is read
    // directly.
    cairo_surface_flush(s);
    // The stride is in bytes, so the row is found on the byte pointer and the cast to 32-bit words
    // comes afterwards.
    const unsigned char* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
    const std::uint32_t v = reinterpret_cast<const std::uint32_t*>(row)[x];
    // The top byte of an RGB24 pixel is unused and may hold anything, so it must not be read as
    // alpha.
    const int a = cairo_image_surface_get_format(s) == CAIRO_FORMAT_RGB24 ? 255 : int(v >> 24);
    // Adding a / 2 rounds to the nearest value. Alpha 0 is answered first to avoid a division by
    // zero, which also makes an untouched pixel equal to kClear.
    auto un = [a](int c) { return a == 0 ? 0 : (c * 255 + a / 2) / a; };
    return {un((v >> 16) & 0xff), un((v >> 8) & 0xff), un(v & 0xff), a};
}

// The stored word as it is, still premultiplied, for comparisons that must match bit for bit. At
// would lose small differences in its division.
std::uint32_t Raw(cairo_surface_t* s, int x, int y)
{
    cairo_surface_flush(s);
    const unsigned char* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
    return reinterpret_cast<const std::uint32_t*>(row)[x];
}

::testing::AssertionResult Near(Px got, Px want, int tolerance = 2)
{
    // Each channel is judged on its own. The default tolerance of 2 absorbs the rounding of
    // multiplying by alpha and dividing it out again, and tests that scale a picture pass 3.
    if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
        std::abs(got.b - want.b) <= tolerance && std::abs(got.a - want.a) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "got (" << got.r << "," << got.g << "," << got.b << "," << got.a
                                         << ") want (" << want.r << "," << want.g << "," << want.b << ","
                                         << want.a << ")";
}

// Bounding box of every pixel with some alpha; empty when nothing is drawn.
struct Ink {
    // The start values are inverted, so the first inked pixel replaces all four. They mean nothing
    // while count is 0, so test Empty() before using the box.
    int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
    int count = 0;
    bool Empty() const { return count == 0; }
};

Ink InkOf(cairo_surface_t* s)
{
    Ink ink;
    for (int y = 0; y < cairo_image_surface_get_height(s); ++y) {
        for (int x = 0; x < cairo_image_surface_get_width(s); ++x) {
            // Alpha of 40 or less does not count, so the faint fringe of antialiased glyphs does
            // not widen the box. The top byte is read as alpha, so the surface has to be ARGB32.
            if ((Raw(s, x, y) >> 24) > 40) {
                ++ink.count;
                ink.minX = std::min(ink.minX, x);
                ink.minY = std::min(ink.minY, y);
                ink.maxX = std::max(ink.maxX, x);
                ink.maxY = std::max(ink.maxY, y);
            }
        }
    }
    return ink;
}

// The CRC of PNG chunks (ISO 3309), to forge a consistent header.
std::uint32_t Crc32(const char* data, std::size_t n)
{
    // The register starts with all bits set and is inverted at the end, as the PNG standard asks.
    // Bits are taken lowest first, which is why the loop shifts right and uses the reflected
    // polynomial.
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
        c ^= static_cast<unsigned char>(data[i]);
        for (int k = 0; k < 8; ++k) {
            // 0 - (c & 1) is all ones when the lowest bit is set and zero otherwise, so the
            // polynomial is applied exactly when a 1 is shifted out, without a branch.
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
        }
    }
    return c ^ 0xFFFFFFFFu;
}

// The caller owns the result. It either destroys it, or passes it to WritePng, which destroys it,
// or to AdoptSurface, after which the tests no longer release it.
cairo_surface_t* Surface(cairo_format_t format, int w, int h)
{
    return cairo_image_surface_create(format, w, h);
}

void Fill(cairo_surface_t* s, int x, int y, int w, int h, Px c)
{
    cairo_t* cr = cairo_create(s);
    // SOURCE replaces the pixels, alpha included. The default operator would blend a translucent
    // colour with what lies below, and the half-transparent test pixel drawn over white would come
    // out opaque.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
    cairo_destroy(cr);
}

// A bitmap holding the given w x h pixels, row by row.
std::unique_ptr<Bitmap> MakeBitmap(int w, int h, const std::vector<Px>& pixels)
{
    // The vector must hold at least w * h entries. Entry i lands at (i % w, i / w), so in a 2 x 2
    // bitmap entry 3 is the bottom right pixel.
    cairo_surface_t* s = Surface(CAIRO_FORMAT_ARGB32, w, h);
    for (int i = 0; i < w * h; ++i) {
        Fill(s, i % w, i / w, 1, 1, pixels[i]);
    }
    auto bitmap = std::make_unique<Bitmap>();
    // The surface is handed over here and not destroyed in this function, unlike in the tests that
    // keep theirs.
    bitmap->AdoptSurface(kv::Platform(), s);
    return bitmap;
}

std::unique_ptr<Canvas> MakeCanvas(int w, int h)
{
    auto canvas = std::make_unique<Canvas>();
    // EXPECT, because the ASSERT macros return without a value and so do not compile in a function
    // that returns one. After a failure the caller still gets a canvas, though not a constructed
    // one.
    EXPECT_EQ(canvas->Construct(Rectangle(0, 0, w, h)), E_SUCCESS);
    return canvas;
}

// Colours are written unpremultiplied, as Fill takes them and At returns them.
constexpr Px kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255}, kWhite{255, 255, 255, 255},
    kClear{0, 0, 0, 0};

// Resource files in a fresh folder that "/res/..." resolves to.
class ImageFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test name make the folder unique, so tests running side by side
        // in several processes do not delete each other's files.
        root_ = fs::temp_directory_path() / ("kv_gfx_" + std::to_string(::getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(root_ / "res" / "image240");
        // The paths belong to the one Runtime of the process, so they are saved before the change
        // and put back in TearDown. Otherwise later tests would look for resources in a deleted
        // folder.
        saved_ = kv::Runtime::Get().paths;
        // The folder set here is the parent of res, so "/res/image240/p.png" is found at
        // root_/res/image240/p.png, which is where File() puts it.
        kv::Runtime::Get().paths.resourceDir = root_.string();
        ASSERT_EQ(image_.Construct(), E_SUCCESS);
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even after a fatal failure in SetUp. By the time Construct is
        // asserted there, saved_ already holds the old paths, so restoring them is right in that
        // case too.
        kv::Runtime::Get().paths = saved_;
        fs::remove_all(root_);
    }
    fs::path File(const std::string& name) const { return root_ / "res" / "image240" / name; }
    // Destroys the surface after writing it, so a caller must not touch s afterwards.
    void WritePng(const std::string& name, cairo_surface_t* s) const
    {
        ASSERT_EQ(cairo_surface_write_to_png(s, File(name).c_str()), CAIRO_STATUS_SUCCESS);
        cairo_surface_destroy(s);
    }
    // DecodeN passes ownership to its caller, hence the unique_ptr. A null result becomes an empty
    // pointer that tests compare with nullptr.
    std::unique_ptr<Bitmap> Decode(const std::string& appPath) const
    {
        return std::unique_ptr<Bitmap>(image_.DecodeN(String(appPath.c_str()), BITMAP_PIXEL_FORMAT_ARGB8888));
    }

    fs::path root_;
    kv::Paths saved_;
    Osp::Media::Image image_;
};

TEST_F(ImageFiles, DecodedPixelsMatchWhatWasWritten)
{
    // With alpha, and without (cairo hands those back as RGB24).
    for (cairo_format_t format : {CAIRO_FORMAT_ARGB32, CAIRO_FORMAT_RGB24}) {
        SCOPED_TRACE(format);
        // RGB24 cannot store alpha, so the odd pixel is opaque in that round. Expecting 128 there
        // could not succeed.
        const Px half{40, 80, 200, format == CAIRO_FORMAT_ARGB32 ? 128 : 255};
        cairo_surface_t* s = Surface(format, 3, 2);
        // White goes first, so the pixels that get no colour of their own, such as (0, 1), still
        // have a known value to check.
        Fill(s, 0, 0, 3, 2, kWhite);
        Fill(s, 0, 0, 1, 1, kRed);
        Fill(s, 1, 0, 1, 1, kGreen);
        Fill(s, 2, 0, 1, 1, kBlue);
        Fill(s, 1, 1, 1, 1, half);
        WritePng("p.png", s);

        auto bitmap = Decode("/res/image240/p.png");
        // Fatal on failure, because the lines below dereference the bitmap.
        ASSERT_NE(bitmap, nullptr);
        // A picture without alpha stays opaque (RGB24): copied, not blended.
        ASSERT_EQ(cairo_image_surface_get_format(SurfaceOf(*bitmap)), format);
        EXPECT_EQ(bitmap->GetWidth(), 3);
        EXPECT_EQ(bitmap->GetHeight(), 2);
        EXPECT_TRUE(Near(At(SurfaceOf(*bitmap), 0, 0), kRed));
        EXPECT_TRUE(Near(At(SurfaceOf(*bitmap), 1, 0), kGreen));
        EXPECT_TRUE(Near(At(SurfaceOf(*bitmap), 2, 0), kBlue));
        EXPECT_TRUE(Near(At(SurfaceOf(*bitmap), 0, 1), kWhite));
        EXPECT_TRUE(Near(At(SurfaceOf(*bitmap), 1, 1), half));
    }
}

TEST_F(ImageFiles, UnreadableImagesGiveNull)
{
    cairo_surface_t* s = Surface(CAIRO_FORMAT_ARGB32, 64, 64);
    Fill(s, 0, 0, 64, 64, kBlue);
    WritePng("good.png", s);
    const std::string png = kvtest::ReadAll(File("good.png"));
    // Makes sure the file is long enough for the edits below, which reach up to byte 32, the end
    // of the header chunk.
    ASSERT_GT(png.size(), 60u);
    // The start of the file is genuine and its end is missing, so the failure shows up while
    // decoding is already under way.
    std::ofstream(File("truncated.png"), std::ios::binary) << png.substr(0, png.size() / 2);
    // The first 8 bytes are the PNG signature alone, with no chunk after it.
    std::ofstream(File("header_only.png"), std::ios::binary) << png.substr(0, 8);
    // A well-formed header that claims 60000 x 60000 pixels.
    std::string giant = png;
    // Two big-endian 32-bit numbers: 0xEA60 is 60000. At four bytes a pixel such a picture would
    // need 14.4 billion bytes.
    const unsigned char dims[8] = {0, 0, 0xEA, 0x60, 0, 0, 0xEA, 0x60};
    // Width and height start at byte 16, after the 8-byte signature, the 4-byte chunk length and
    // the 4-byte type.
    giant.replace(16, 8, reinterpret_cast<const char*>(dims), 8);
    // A chunk's CRC covers its type and data but not its length: 4 + 13 = 17 bytes from offset 12.
    // Without a matching CRC the file could be refused for its checksum, and the size would never
    // be put to the test.
    const std::uint32_t crc = Crc32(giant.data() + 12, 17);
    for (int i = 0; i < 4; ++i) {
        // The CRC follows the data at bytes 29 to 32, highest byte first.
        giant[29 + i] = static_cast<char>(crc >> (24 - 8 * i));
    }
    std::ofstream(File("giant.png"), std::ios::binary) << giant;
    std::ofstream(File("text.png")) << "this is not a picture\n";
    std::ofstream(File("empty.png"));
    // A folder with a picture's name: the path exists, yet there is no file content to read.
    fs::create_directories(File("folder.png"));

    // Besides the damaged files the list has paths that are not plain names below /res/. The one
    // without a leading slash names a picture that does exist, so its null comes from the form of
    // the path and not from the file.
    for (const char* path : {"/res/image240/missing.png", "/res/image240/truncated.png",
                             "/res/image240/header_only.png", "/res/image240/giant.png", "/res/image240/text.png", "/res/image240/empty.png",
                             "/res/image240/folder.png", "/etc/passwd", "/res/../../x", "res/image240/good.png",
                             ""}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(Decode(path), nullptr);
    }
    // The counterpart to the loop: if the folder mapping were broken, every path above would give
    // null and the loop would pass for the wrong reason.
    EXPECT_NE(Decode("/res/image240/good.png"), nullptr);

    // The file is the one that has just decoded, so the missing Construct is the one thing that
    // can make this call fail.
    Osp::Media::Image unconstructed;
    EXPECT_EQ(unconstructed.DecodeN("/res/image240/good.png", BITMAP_PIXEL_FORMAT_ARGB8888), nullptr);
}

// A screenshot read back holds the pixels cairo's own writer would give, for
// opaque screens, translucent pixels of every alpha, and images without alpha.
TEST(Screenshot, ReadsBackAsCairosOwnPngWould)
{
    const fs::path dir = fs::temp_directory_path() / ("kv_shot_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    struct Case {
        const char* name;
        cairo_format_t format;
        bool translucent;
    };
    for (const Case& c : {Case{"opaque", CAIRO_FORMAT_ARGB32, false}, Case{"translucent", CAIRO_FORMAT_ARGB32, true},
                          Case{"rgb24", CAIRO_FORMAT_RGB24, false}}) {
        SCOPED_TRACE(c.name);
        const int w = 37, h = 29;  // odd sizes: rows padded to the stride
        cairo_surface_t* s = cairo_image_surface_create(c.format, w, h);
        cairo_surface_flush(s);
        unsigned char* data = cairo_image_surface_get_data(s);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The pixel's running number, from which all channels are derived. The 37 * 29 =
                // 1073 pixels go through the 256 alpha values more than four times.
                const std::uint32_t i = std::uint32_t(y * w + x);
                // Taking each channel modulo a + 1 keeps it at or below alpha, as premultiplied
                // data requires. Pixel 300, for example, has alpha 300 % 256 = 44 and red 2100 %
                // 45 = 30.
                const std::uint32_t a = c.translucent ? i % 256 : 255;
                // premultiplied: no channel above alpha
                const std::uint32_t r = (i * 7) % (a + 1), g = (i * 13) % (a + 1), b = (i * 31) % (a + 1);
                reinterpret_cast<std::uint32_t*>(data + y * cairo_image_surface_get_stride(s))[x] =
                    a << 24 | r << 16 | g << 8 | b;
            }
        // The pixels were written behind cairo's back, so it has to be told before it uses the
        // surface again.
        cairo_surface_mark_dirty(s);
        const fs::path ours = dir / (std::string(c.name) + "-ours.png");
        const fs::path cairos = dir / (std::string(c.name) + "-cairo.png");
        ASSERT_TRUE(kv::graphics::WritePngFast(s, ours.string()));
        ASSERT_EQ(cairo_surface_write_to_png(s, cairos.c_str()), CAIRO_STATUS_SUCCESS);
        cairo_surface_destroy(s);

        // Both files go through the same reader and the decoded pixels are compared, not the file
        // bytes, so the two writers may compress differently.
        cairo_surface_t* a = cairo_image_surface_create_from_png(ours.c_str());
        cairo_surface_t* b = cairo_image_surface_create_from_png(cairos.c_str());
        ASSERT_EQ(cairo_surface_status(a), CAIRO_STATUS_SUCCESS);
        ASSERT_EQ(cairo_surface_status(b), CAIRO_STATUS_SUCCESS);
        // The alpha channel must survive, or stay absent, in the same way: a file without alpha is
        // read back as RGB24.
        EXPECT_EQ(cairo_image_surface_get_format(a), cairo_image_surface_get_format(b));
        ASSERT_EQ(cairo_image_surface_get_width(a), w);
        ASSERT_EQ(cairo_image_surface_get_height(a), h);
        // No tolerance here. PNG stores colours without the alpha factor, so for translucent
        // pixels WritePngFast must round its division so that the reader arrives at the same bytes
        // as from cairo's file. Each row compares 37 * 4 = 148 bytes.
        for (int y = 0; y < h; ++y)
            ASSERT_EQ(0, std::memcmp(cairo_image_surface_get_data(a) + y * cairo_image_surface_get_stride(a),
                                     cairo_image_surface_get_data(b) + y * cairo_image_surface_get_stride(b),
                                     std::size_t(w) * 4))
                << "row " << y;
        cairo_surface_destroy(a);
        cairo_surface_destroy(b);
    }
    // A folder that is not there: a failure, not a half-told success.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 4);
    EXPECT_FALSE(kv::graphics::WritePngFast(s, (dir / "missing" / "x.png").string()));
    cairo_surface_destroy(s);
    fs::remove_all(dir);
}

TEST(Canvas, SameSizeBitmapIsCopiedExactly)
{
    // Every alpha level and colour channel varies, so any resampling shows.
    std::vector<Px> pixels;
    for (int i = 0; i < 37 * 23; ++i) {
        // 7 and 256 share no factor, so any 256 pixels in a row go through each alpha value once.
        // The bitmap has 851 pixels.
        const int a = (i * 7) % 256;
        pixels.push_back({(i * 13) % (a + 1), (i * 29) % (a + 1), (i * 31) % (a + 1), a});
    }
    auto bitmap = MakeBitmap(37, 23, pixels);
    // The overload with a rectangle could scale and the one with a point has no size to scale to.
    // For a rectangle of the bitmap's own size both must give identical pixels.
    for (bool byRect : {true, false}) {
        SCOPED_TRACE(byRect ? "rect" : "point");
        auto canvas = MakeCanvas(60, 40);
        ASSERT_EQ(byRect ? canvas->DrawBitmap(Rectangle(5, 7, 37, 23), *bitmap)
                         : canvas->DrawBitmap(Point(5, 7), *bitmap),
                  E_SUCCESS);
        int mismatches = 0;
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 60; ++x) {
                // The copy covers x from 5 to 41 and y from 7 to 29, since 5 + 37 = 42 and 7 + 23
                // = 30 are the first positions outside.
                const bool inside = x >= 5 && x < 42 && y >= 7 && y < 30;
                // The expected word is read from the bitmap, not computed from the list, so
                // rounding done while filling it cannot matter. Outside the copy a new canvas must
                // still be fully transparent.
                const std::uint32_t want = inside ? Raw(SurfaceOf(*bitmap), x - 5, y - 7) : 0u;
                // Mismatches are counted and checked once, because an expectation per pixel could
                // print up to 2400 failures.
                mismatches += Raw(SurfaceOf(*canvas), x, y) != want;
            }
        }
        EXPECT_EQ(mismatches, 0);
    }
}

TEST(Canvas, ScaledBitmapKeepsItsLayoutAndStaysInItsRectangle)
{
    // 2 x 2 checker grown to 20 x 20 at (10, 10): each colour fills its
    // quadrant, right up to the outer edges, and nothing spills outside.
    auto checker = MakeBitmap(2, 2, {kRed, kGreen, kBlue, kWhite});
    auto canvas = MakeCanvas(40, 40);
    ASSERT_EQ(canvas->DrawBitmap(Rectangle(10, 10, 20, 20), *checker), E_SUCCESS);
    // The target covers 10 to 29 on both axes, with the colours meeting at 20. The first four
    // probes keep away from that seam, where smoothing may mix neighbours. The last four lie one
    // pixel outside.
    struct Probe {
        int x, y;
        Px want;
    } probes[] = {
        {12, 12, kRed}, {27, 12, kGreen}, {12, 27, kBlue}, {27, 27, kWhite},
        {10, 10, kRed}, {29, 10, kGreen}, {10, 29, kBlue}, {29, 29, kWhite},  // corners: no fade
        {9, 15, kClear}, {30, 15, kClear}, {15, 9, kClear}, {15, 30, kClear},
    };
    for (const auto& p : probes) {
        SCOPED_TRACE(::testing::Message() << p.x << "," << p.y);
        EXPECT_TRUE(Near(At(SurfaceOf(*canvas), p.x, p.y), p.want, 3));
    }

    // Shrinking 100 x 80 (left half red, right half blue) to 10 x 8.
    cairo_surface_t* big = Surface(CAIRO_FORMAT_ARGB32, 100, 80);
    Fill(big, 0, 0, 50, 80, kRed);
    Fill(big, 50, 0, 50, 80, kBlue);
    Bitmap halves;
    halves.AdoptSurface(kv::Platform(), big);
    auto small = MakeCanvas(10, 8);
    ASSERT_EQ(small->DrawBitmap(Rectangle(0, 0, 10, 8), halves), E_SUCCESS);
    // At a tenth of the size the seam falls at x = 5. Columns 3 and 6 are probed and 4 and 5 left
    // out, since the filter may mix red and blue there.
    for (int y : {0, 4, 7}) {
        EXPECT_TRUE(Near(At(SurfaceOf(*small), 0, y), kRed, 3));
        EXPECT_TRUE(Near(At(SurfaceOf(*small), 3, y), kRed, 3));
        EXPECT_TRUE(Near(At(SurfaceOf(*small), 6, y), kBlue, 3));
        EXPECT_TRUE(Near(At(SurfaceOf(*small), 9, y), kBlue, 3));
    }

    // Fine detail shrunk tenfold averages out: stripes black, black, white
    // become a grey of about a third, where point sampling would give black,
    // white or an even mix.
    cairo_surface_t* fine = Surface(CAIRO_FORMAT_ARGB32, 90, 10);
    for (int x = 0; x < 90; ++x) {
        Fill(fine, x, 0, 1, 10, x % 3 == 2 ? kWhite : Px{0, 0, 0, 255});
    }
    Bitmap stripes;
    stripes.AdoptSurface(kv::Platform(), fine);
    auto grey = MakeCanvas(9, 1);
    ASSERT_EQ(grey->DrawBitmap(Rectangle(0, 0, 9, 1), stripes), E_SUCCESS);
    for (int x = 0; x < 9; ++x) {
        const Px p = At(SurfaceOf(*grey), x, 0);
        // Each target pixel covers ten stripes, three or four of them white, so a plain average is
        // about 77 or 102. The limits 60 and 115 hold both and leave out the 127 of an even mix.
        EXPECT_GE(p.g, 60) << x;
        EXPECT_LE(p.g, 115) << x;
    }
}

TEST(Canvas, BitmapFromCanvasCopiesTheRegion)
{
    auto canvas = MakeCanvas(50, 40);
    ASSERT_EQ(canvas->FillRectangle(Color(255, 0, 0), Rectangle(0, 0, 50, 40)), E_SUCCESS);
    // Blue covers canvas x 20 to 24 and y 10 to 14. With the region starting at (15, 8), region
    // pixel (5, 2) is the first blue one and (9, 6) the last, and the probes below test both sides
    // of that edge.
    ASSERT_EQ(canvas->FillRectangle(Color(0, 0, 255), Rectangle(20, 10, 5, 5)), E_SUCCESS);

    Bitmap region;
    ASSERT_EQ(region.Construct(*canvas, Rectangle(15, 8, 20, 10)), E_SUCCESS);
    EXPECT_EQ(region.GetWidth(), 20);
    EXPECT_EQ(region.GetHeight(), 10);
    EXPECT_TRUE(Near(At(SurfaceOf(region), 0, 0), kRed));
    EXPECT_TRUE(Near(At(SurfaceOf(region), 5, 2), kBlue));   // canvas (20, 10)
    EXPECT_TRUE(Near(At(SurfaceOf(region), 9, 6), kBlue));   // canvas (24, 14)
    EXPECT_TRUE(Near(At(SurfaceOf(region), 10, 6), kRed));   // canvas (25, 14)
    EXPECT_TRUE(Near(At(SurfaceOf(region), 5, 7), kRed));    // canvas (20, 15)

    // A copy of a bitmap is its own: drawing on the source later leaves it.
    Bitmap copy;
    ASSERT_EQ(copy.Construct(region), E_SUCCESS);
    Fill(SurfaceOf(region), 0, 0, 20, 10, kGreen);
    cairo_surface_mark_dirty(SurfaceOf(region));
    EXPECT_TRUE(Near(At(SurfaceOf(copy), 5, 2), kBlue));

    Bitmap outside;
    // 40 + 20 is past the width of 50 and 30 + 20 past the height of 40. A region that sticks out
    // is refused as a whole and not cut to fit.
    EXPECT_EQ(outside.Construct(*canvas, Rectangle(40, 30, 20, 20)), E_OUT_OF_RANGE);
    EXPECT_EQ(outside.Construct(*canvas, Rectangle(0, 0, 0, 5)), E_INVALID_ARG);
    // Neither failed Construct may leave a surface behind.
    EXPECT_EQ(SurfaceOf(outside), nullptr);
}

TEST(Canvas, CanvasOnASurfaceIsTranslatedAndClipped)
{
    // As a child control at (30, 20) of a display, clipped to its parent.
    cairo_surface_t* display = Surface(CAIRO_FORMAT_ARGB32, 100, 80);
    {
        // The inner scope ends the canvas and the bitmap before the display surface they draw on
        // or copy from is checked and destroyed.
        Canvas canvas;
        ASSERT_EQ(canvas.ConstructOn(kv::Platform(), display, Rectangle(25, 15, 40, 30), Point(30, 20)), E_SUCCESS);
        // The rectangle is the clip in display coordinates and the point is where the canvas has
        // its (0, 0). The bounds are the clip seen from that origin: 25 - 30 = -5 and 15 - 20 =
        // -5, with the size unchanged.
        EXPECT_TRUE(canvas.GetBounds().Equals(Rectangle(-5, -5, 40, 30)));
        canvas.FillRectangle(Color(0, 255, 0), Rectangle(0, 0, 10, 10));
        // Far larger than the clip on all sides, so it covers the green and must stop at display x
        // 25 to 64 and y 15 to 44.
        canvas.FillRectangle(Color(255, 0, 0), Rectangle(-100, -100, 1000, 1000));  // only the clip

        // A bitmap of the canvas's (0, 0) is the display's (30, 20).
        canvas.FillRectangle(Color(0, 0, 255), Rectangle(0, 0, 1, 1));
        Bitmap corner;
        ASSERT_EQ(corner.Construct(canvas, Rectangle(0, 0, 2, 2)), E_SUCCESS);
        EXPECT_TRUE(Near(At(SurfaceOf(corner), 0, 0), kBlue));
        EXPECT_TRUE(Near(At(SurfaceOf(corner), 1, 1), kRed));
        // The bounds start at x = -5, so -6 is one column too far left, although negative
        // coordinates as such are valid here.
        EXPECT_EQ(corner.Construct(canvas, Rectangle(-6, 0, 2, 2)), E_OUT_OF_RANGE);
    }
    // The first three probes are the canvas origin and two opposite corners of the clip, (25, 15)
    // and (64, 44). The other three lie just past its left, right and bottom edges and must be
    // untouched.
    EXPECT_TRUE(Near(At(display, 30, 20), kBlue));
    EXPECT_TRUE(Near(At(display, 25, 15), kRed));
    EXPECT_TRUE(Near(At(display, 64, 44), kRed));
    EXPECT_TRUE(Near(At(display, 24, 15), kClear));
    EXPECT_TRUE(Near(At(display, 65, 30), kClear));
    EXPECT_TRUE(Near(At(display, 40, 45), kClear));
    cairo_surface_destroy(display);
}

TEST(Canvas, ClearReplacesEveryPixelWithTheBackground)
{
    auto canvas = MakeCanvas(8, 6);
    canvas->FillRectangle(Color(255, 0, 0), Rectangle(0, 0, 8, 6));
    // A translucent background is what tells replacing from blending: blended over opaque red the
    // pixel would have alpha 255, not 128.
    canvas->SetBackgroundColor(Color(0, 0, 255, 128));
    ASSERT_EQ(canvas->Clear(), E_SUCCESS);
    // Replaced, not blended over the red.
    EXPECT_TRUE(Near(At(SurfaceOf(*canvas), 0, 0), {0, 0, 255, 128}));
    EXPECT_TRUE(Near(At(SurfaceOf(*canvas), 7, 5), {0, 0, 255, 128}));

    // With a fully transparent colour blending would change nothing, so an empty canvas again
    // proves that the old pixels are replaced.
    canvas->SetBackgroundColor(Color(0, 0, 0, 0));
    canvas->Clear();
    EXPECT_TRUE(InkOf(SurfaceOf(*canvas)).Empty());

    Canvas unconstructed;
    EXPECT_NE(unconstructed.Clear(), E_SUCCESS);
    EXPECT_EQ(unconstructed.Construct(Rectangle(0, 0, 0, 10)), E_INVALID_ARG);
}

TEST(Canvas, RectangleOutlineIsOnePixelOnTheEdge)
{
    auto canvas = MakeCanvas(20, 20);
    canvas->SetForegroundColor(Color(0, 255, 0));
    // The rectangle covers x 2 to 11 and y 3 to 10, and the line must lie on those outermost
    // pixels, inside the rectangle. A line centred on the edge would spread over two rows at
    // partial strength and fail both loops.
    ASSERT_EQ(canvas->DrawRectangle(Rectangle(2, 3, 10, 8)), E_SUCCESS);
    for (auto [x, y] : {std::pair{2, 3}, {11, 3}, {2, 10}, {11, 10}, {6, 3}, {2, 6}}) {
        EXPECT_TRUE(Near(At(SurfaceOf(*canvas), x, y), kGreen)) << x << "," << y;
    }
    // The first two points are just inside the outline and show that it is not filled. The other
    // four are one pixel outside it, on each side in turn.
    for (auto [x, y] : {std::pair{3, 4}, {10, 9}, {1, 3}, {12, 3}, {6, 2}, {6, 11}}) {
        EXPECT_TRUE(Near(At(SurfaceOf(*canvas), x, y), kClear)) << x << "," << y;
    }
}

TEST(Canvas, TextStartsAtItsPointInTheCurrentColour)
{
    auto canvas = MakeCanvas(200, 100);
    Font font;
    ASSERT_EQ(font.Construct(FONT_STYLE_PLAIN, 20), E_SUCCESS);
    ASSERT_EQ(canvas->SetFont(font), E_SUCCESS);
    canvas->SetForegroundColor(Color(255, 255, 0));
    // The point is the top left corner of the line of text, not its baseline, so all ink must lie
    // at or below y = 40.
    ASSERT_EQ(canvas->DrawText(Point(30, 40), String("Hg")), E_SUCCESS);

    const Ink ink = InkOf(SurfaceOf(*canvas));
    ASSERT_FALSE(ink.Empty());
    EXPECT_GE(ink.minX, 30);
    EXPECT_GE(ink.minY, 40);
    EXPECT_LE(ink.minX, 30 + 4);      // the H's stem, just right of the point
    EXPECT_LE(ink.minY, 40 + 8);      // cap top within the first half of the line
    EXPECT_GE(ink.maxY, 40 + 14);     // the g descends below the baseline
    EXPECT_LE(ink.maxY, 40 + 26);
    // Solid stems are the foreground colour.
    int yellow = 0;
    for (int y = ink.minY; y <= ink.maxY; ++y) {
        for (int x = ink.minX; x <= ink.maxX; ++x) {
            // Glyph edges are antialiased and have lower alpha, so full alpha is required before
            // the colour is compared.
            yellow += At(SurfaceOf(*canvas), x, y).a == 255 && Near(At(SurfaceOf(*canvas), x, y), {255, 255, 0, 255});
        }
    }
    EXPECT_GT(yellow, 10);

    // A bigger font makes bigger text.
    auto big = MakeCanvas(200, 100);
    ASSERT_EQ(font.Construct(FONT_STYLE_PLAIN, 38), E_SUCCESS);
    big->SetFont(font);
    big->SetForegroundColor(Color(255, 255, 0));
    big->DrawText(Point(30, 40), String("Hg"));
    const Ink bigInk = InkOf(SurfaceOf(*big));
    // The font grows by 38 / 20 = 1.9, but the ink is asked to grow by more than 1.5 times, which
    // leaves room for rounding to whole pixels.
    EXPECT_GT(bigInk.maxY - bigInk.minY, (ink.maxY - ink.minY) * 3 / 2);

    EXPECT_EQ(font.Construct(FONT_STYLE_PLAIN, 0), E_INVALID_ARG);
    EXPECT_EQ(canvas->SetFont(Font()), E_INVALID_ARG);
}

// A text button's touch area is taken from the extent: it must hold every
// pixel the canvas draws for the text.
TEST(Font, TextExtentHoldsTheDrawnText)
{
    Font font;
    ASSERT_EQ(font.Construct(FONT_STYLE_PLAIN, 20), E_SUCCESS);
    const String text("Personal Info");
    Dimension whole, part, none;
    ASSERT_EQ(font.GetTextExtent(text, text.GetLength(), whole), E_SUCCESS);
    // The second argument is the number of characters to measure from the start. Eight of them
    // make "Personal", which must be narrower than the full text.
    ASSERT_EQ(font.GetTextExtent(text, 8, part), E_SUCCESS);
    ASSERT_EQ(font.GetTextExtent(text, 0, none), E_SUCCESS);
    EXPECT_GT(whole.width, part.width);
    EXPECT_GT(part.width, 0);
    // Measuring no characters is valid: the call succeeds with width 0.
    EXPECT_EQ(none.width, 0);

    auto canvas = MakeCanvas(240, 100);
    canvas->SetFont(font);
    canvas->SetForegroundColor(Color(255, 255, 0));
    ASSERT_EQ(canvas->DrawText(Point(30, 40), text), E_SUCCESS);
    const Ink ink = InkOf(SurfaceOf(*canvas));
    ASSERT_FALSE(ink.Empty());
    EXPECT_GE(ink.minX, 30);
    EXPECT_GE(ink.minY, 40);
    // Strictly less, because maxX is the last inked column while 30 + width is the first one
    // outside the extent.
    EXPECT_LT(ink.maxX, 30 + whole.width);
    EXPECT_LT(ink.maxY, 40 + whole.height);
    // Not much wider than the ink either: a touch beside the text misses.
    EXPECT_LE(30 + whole.width, ink.maxX + 4);

    // A count past the end or below zero is refused, not cut to the text. Exactly GetLength() is
    // the largest valid count, as used above.
    EXPECT_EQ(font.GetTextExtent(text, text.GetLength() + 1, whole), Osp::Base::E_OUT_OF_RANGE);
    EXPECT_EQ(font.GetTextExtent(text, -1, whole), Osp::Base::E_OUT_OF_RANGE);
    EXPECT_EQ(Font().GetTextExtent(text, 1, whole), Osp::Base::E_INVALID_STATE);
}

TEST(Theme, TextOfOtherScriptsAndBadBytesIsDrawn)
{
    // The strings with broken bytes or an embedded zero are built with an explicit length, since a
    // plain literal would end at the first zero byte.
    const struct {
        const char* name;
        std::string utf8;
    } cases[] = {
        {"cyrillic", "Привет"},
        {"arabic", "مرحبا بالعالم"},
        {"chinese", "紧急联系人"},
        {"invalid bytes", std::string("ab\xff\xfe\xc3(cd\xe2\x82", 11)},
        {"embedded nul", std::string("ab\0cd", 5)},
        {"lone surrogate", "\xed\xa0\x80x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cairo_surface_t* s = Surface(CAIRO_FORMAT_ARGB32, 240, 60);
        cairo_t* cr = cairo_create(s);
        const int width = kv::theme::DrawText(cr, 10, 10, c.utf8, 20, {1, 1, 1, 1});
        cairo_destroy(cr);
        const Ink ink = InkOf(s);
        EXPECT_FALSE(ink.Empty());
        EXPECT_GT(width, 10);
        EXPECT_GE(ink.minX, 10);
        EXPECT_GE(ink.minY, 10);
        int mw = 0, mh = 0;
        kv::theme::MeasureText(c.utf8, 20, false, -1, mw, mh);
        // DrawText returns the width it used, and MeasureText must report the same for the same
        // text and size. Otherwise space reserved from a measurement would not fit what is drawn.
        EXPECT_EQ(mw, width);
        cairo_surface_destroy(s);
    }

    // A megabyte of text on one line, and wrapped: bounded, no crash.
    const std::string huge(1 << 20, 'W');
    int w = 0, h = 0;
    // The text has no spaces, so keeping within 200 pixels means breaking inside the word. The
    // height check that follows then expects more than one line's 16.
    kv::theme::MeasureText(huge, 16, false, 200, w, h);
    EXPECT_LE(w, 200);
    EXPECT_GT(h, 16);
    cairo_surface_t* s = Surface(CAIRO_FORMAT_ARGB32, 240, 400);
    cairo_t* cr = cairo_create(s);
    kv::theme::DrawText(cr, 0, 0, huge, 16, {1, 1, 1, 1});
    cairo_destroy(cr);
    EXPECT_FALSE(InkOf(s).Empty());
    cairo_surface_destroy(s);
}

TEST(Theme, MessageBoxFitsTheDisplayAndItsText)
{
    using kv::theme::LayoutMessageBox;
    const Rectangle display(0, 0, 240, 400);
    // Right and bottom edges are compared as the first position outside, so a rectangle that
    // touches the border of the outer one still counts as inside.
    auto inside = [](const Rectangle& outer, const Rectangle& r) {
        return r.x >= outer.x && r.y >= outer.y && r.x + r.width <= outer.x + outer.width &&
               r.y + r.height <= outer.y + outer.height;
    };
    const std::string longText(3000, 'x');
    const struct {
        std::string title, text;
        std::vector<std::string> buttons;
    } cases[] = {
        {"", "SMS OFF", {}},
        {"", "Do you want to delete this file?", {"Yes", "No"}},
        {"Question", "Keep going?", {"Yes", "No", "Cancel"}},
        {"", longText, {"OK"}},
    };
    // Set by the "SMS OFF" case inside the loop and used after it, so that case must stay in the
    // list or the last comparison loses its meaning.
    int shortHeight = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        const auto layout = LayoutMessageBox(c.title, c.text, c.buttons);
        // This matters most for the 3000 letters without a space, whose box must still end within
        // the 400 pixels of the display.
        EXPECT_TRUE(inside(display, layout.box));
        // Centred.
        EXPECT_LE(std::abs(layout.box.x * 2 + layout.box.width - 240), 1);
        // Twice the offset plus the size equals the display size when the box is centred. An odd
        // remainder cannot be halved, so one is allowed: a width of 201 gives x = 19, and 38 + 201
        // = 239.
        EXPECT_LE(std::abs(layout.box.y * 2 + layout.box.height - 400), 1);
        EXPECT_TRUE(inside(layout.box, layout.textArea));
        ASSERT_EQ(layout.buttons.size(), c.buttons.size());
        for (std::size_t i = 0; i < layout.buttons.size(); ++i) {
            const auto& b = layout.buttons[i];
            EXPECT_TRUE(inside(layout.box, b));
            EXPECT_GE(b.height, 30);
            EXPECT_GE(b.y, layout.textArea.y + layout.textArea.height);  // below the text
            if (i > 0) {
                // Buttons share one row and run from left to right in the order given, with at
                // least one free pixel between neighbours.
                EXPECT_EQ(b.y, layout.buttons[i - 1].y);
                EXPECT_GT(b.x, layout.buttons[i - 1].x + layout.buttons[i - 1].width);
            }
        }
        if (c.text == "SMS OFF") {
            shortHeight = layout.box.height;
        }
    }
    // Wrapped text makes a taller box.
    const auto two = LayoutMessageBox("", "To activate Kelvora, create a password and set up an emergency contact "
                                          "list first under Personal Info menu.",
                                      {});
    EXPECT_GT(two.box.height, shortHeight + 30);
}

// Paints every element of the look once (the sheet a developer looks at),
// checks that the states a user must tell apart really differ, and writes
// the sheet to $KV_THEME_SAMPLE when that is set.
TEST(Theme, StatesAreDistinctOnTheSampleSheet)
{
    // Two columns of 240. The second row starts at 410 and ends at 810, which leaves a gap between
    // the displays. The colour checks at the end use absolute sheet positions, so moving an
    // element means moving its probe.
    constexpr int W = 480, H = 820;
    cairo_surface_t* sheet = Surface(CAIRO_FORMAT_ARGB32, W, H);
    cairo_t* cr = cairo_create(sheet);
    cairo_set_source_rgb(cr, 0x1B / 255.0, 0x22 / 255.0, 0x30 / 255.0);
    cairo_paint(cr);

    // Save and restore confine both the shift and any clip set by the painter to this call. Calls
    // can be nested, and each painter then works in coordinates of its own.
    auto at = [&](int x, int y, auto&& paint) {
        cairo_save(cr);
        cairo_translate(cr, x, y);
        paint();
        cairo_restore(cr);
    };
    // The navy backdrop of the application's screens, under each display.
    auto backdrop = [&] {
        cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, 400);
        cairo_pattern_add_color_stop_rgb(g, 0, 0x15 / 255.0, 0x25 / 255.0, 0x3D / 255.0);
        cairo_pattern_add_color_stop_rgb(g, 1, 0x0A / 255.0, 0x12 / 255.0, 0x20 / 255.0);
        cairo_set_source(cr, g);
        cairo_paint(cr);
        cairo_pattern_destroy(g);
    };
    // Left column: a display with the indicator bar, a popup and its controls.
    at(0, 0, [&] {
        // The backdrop paints without limits of its own, so without this clip it would cover the
        // whole sheet, including displays already drawn.
        cairo_rectangle(cr, 0, 0, 240, 400);
        cairo_clip(cr);
        backdrop();
        kv::theme::PaintIndicatorBar(cr, 240, 9, 7, true);
        kv::theme::PaintVeil(cr, 240, 400);
        at(10, 60, [&] {
            kv::theme::PaintPopupFrame(cr, 220, 235, "Info", true);
            at(5, 129, [&] { kv::theme::PaintCheckButton(cr, 212, 20, "Hide this info.", false, true, false); });
            at(79, 174, [&] { kv::theme::PaintButton(cr, 65, 35, "OK", false); });
        });
    });
    // Right column: a sensitivity popup, buttons and marks in every state.
    at(240, 0, [&] {
        cairo_rectangle(cr, 0, 0, 240, 400);
        cairo_clip(cr);
        backdrop();
        kv::theme::PaintIndicatorBar(cr, 240, 23, 59, false);
        at(50, 40, [&] {
            kv::theme::PaintPopupFrame(cr, 140, 220, "Sensor Sensitivity Level", true);
            // Cuts the content at the inner edge of the popup: the rows start at 16 and are 170
            // wide, reaching 186, while the clip ends at 4 + 132 = 136. It is lifted again when
            // this painter returns.
            cairo_rectangle(cr, 4, 34, 132, 182);
            cairo_clip(cr);
            at(16, 39, [&] { kv::theme::PaintCheckButton(cr, 170, 35, "High", true, false, false); });
            at(16, 74, [&] { kv::theme::PaintCheckButton(cr, 170, 35, "Normal", true, true, false); });
            at(16, 109, [&] { kv::theme::PaintCheckButton(cr, 170, 35, "Low", true, false, true); });
            at(69, 159, [&] { kv::theme::PaintButton(cr, 60, 35, "OK", true); });
        });
        at(20, 280, [&] { kv::theme::PaintButton(cr, 65, 35, "Play", false); });
        at(90, 280, [&] { kv::theme::PaintButton(cr, 65, 35, "Delete", true); });
        at(160, 280, [&] { kv::theme::PaintButton(cr, 65, 35, "Close", false); });
        at(20, 330, [&] { kv::theme::PaintCheckButton(cr, 100, 30, "Off", false, false, false); });
        at(120, 330, [&] { kv::theme::PaintCheckButton(cr, 100, 30, "On", false, true, true); });
    });
    // Second row: the two message boxes over a display each, and scripts.
    at(0, 410, [&] {
        cairo_rectangle(cr, 0, 0, 240, 400);
        cairo_clip(cr);
        backdrop();
        kv::theme::PaintVeil(cr, 240, 400);
        const std::string text = "To activate Kelvora, create a password and set up an emergency contact list "
                                 "first under Personal Info menu.";
        kv::theme::PaintMessageBox(cr, kv::theme::LayoutMessageBox("", text, {}), "", text);
    });
    at(240, 410, [&] {
        cairo_rectangle(cr, 0, 0, 240, 400);
        cairo_clip(cr);
        backdrop();
        kv::theme::PaintVeil(cr, 240, 400);
        const std::string text = "Do you want to delete this file?";
        // The button rectangles are relative to the display, as the box is, so the nested shift
        // below can use them directly.
        const auto layout = kv::theme::LayoutMessageBox("", text, {"Yes", "No"});
        kv::theme::PaintMessageBox(cr, layout, "", text);
        for (std::size_t i = 0; i < layout.buttons.size(); ++i) {
            const auto& b = layout.buttons[i];
            at(b.x, b.y, [&] { kv::theme::PaintButton(cr, b.width, b.height, i ? "No" : "Yes", i == 0); });
        }
        int y = 10;
        for (const char* line : {"Latin: Emergency", "Кириллица: Тревога", "العربية: طوارئ", "中文：紧急联系人"}) {
            kv::theme::DrawText(cr, 10, y, line, 14, {0.79, 0.82, 0.87, 1});
            y += 20;
        }
    });
    cairo_destroy(cr);

    // The variable is normally absent, getenv then gives null and the test leaves no file behind.
    if (const char* out = std::getenv("KV_THEME_SAMPLE")) {
        cairo_surface_write_to_png(sheet, out);
    }

    // Mean colour of a rectangle of the sheet.
    auto mean = [&](int x, int y, int w, int h) {
        // The sums are doubles and are cut to whole numbers at the end, so a mean can be up to one
        // step low, far below the limits used here.
        double r = 0, g = 0, b = 0;
        for (int j = y; j < y + h; ++j) {
            for (int i = x; i < x + w; ++i) {
                const Px p = At(sheet, i, j);
                r += p.r;
                g += p.g;
                b += p.b;
            }
        }
        const double n = double(w) * h;
        return Px{int(r / n), int(g / n), int(b / n), 255};
    };
    // Sum of the three channel differences, from 0 to 765.
    auto distance = [](Px a, Px b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); };
    // Pressed "Delete" against normal "Play" and "Close".
    EXPECT_GT(distance(mean(330, 280, 65, 35), mean(260, 280, 65, 35)), 150);
    EXPECT_LT(distance(mean(260, 280, 65, 35), mean(400, 280, 65, 35)), 40);
    // The ticked box against the empty one (the mark areas, left of the text).
    EXPECT_GT(distance(mean(364, 336, 18, 18), mean(264, 336, 18, 18)), 150);
    // The selected radio mark ("Normal") against an unselected one ("High").
    EXPECT_GT(distance(mean(310, 122, 18, 18), mean(310, 87, 18, 18)), 60);
    // The bar at the top is darker than the surface under a popup's title.
    EXPECT_LT(mean(0, 0, 240, 19).r, 40);
    cairo_surface_destroy(sheet);
}

TEST(Geometry, ValuesAreEqualByContent)
{
    EXPECT_TRUE(Rectangle(1, 2, 3, 4).Equals(Rectangle(1, 2, 3, 4)));
    EXPECT_FALSE(Rectangle(1, 2, 3, 4).Equals(Rectangle(1, 2, 3, 5)));
    // The position agrees with the point and the size is zero, yet values of different types are
    // never equal here.
    EXPECT_FALSE(Rectangle(1, 2, 0, 0).Equals(Point(1, 2)));
    EXPECT_TRUE(Point(1, 2).Equals(Point(1, 2)));
    EXPECT_FALSE(Point(1, 2).Equals(Point(2, 1)));
    EXPECT_TRUE(Dimension(5, 6).Equals(Dimension(5, 6)));
    EXPECT_FALSE(Dimension(5, 6).Equals(Dimension(6, 5)));
    EXPECT_TRUE(Color(1, 2, 3, 4).Equals(Color(1, 2, 3, 4)));
    // Alpha, the fourth value, counts as part of a colour.
    EXPECT_FALSE(Color(1, 2, 3, 4).Equals(Color(1, 2, 3, 5)));
}

}  // namespace
