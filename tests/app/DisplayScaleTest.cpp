// The display composed at N display pixels per application pixel: the
// application and the script keep 240 x 400 coordinates, the pictures are
// 240N x 400N and drawn at that resolution (not blown up), and at scale 1
// nothing differs from what the screens have always looked like.
#include "StoreSetup.h"
#include "support/Files.h"
#include "support/Headless.h"
#include "support/Places.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

namespace fs = std::filesystem;

namespace {

using kvtest::Shot;

const fs::path kSource = KV_SOURCE_DIR;

// The bundled walkthrough (examples/) at a scale: its log and its pictures.
struct Walkthrough {
    kvtest::Device dev;
    kvtest::RunResult result;
    std::string log;
};

void RunWalkthrough(Walkthrough& w, int scale) {
    w.dev.options = {"--contacts", (kSource / "examples" / "contacts.vcf").string(), "--clock", "2026-12-21 09:30",
                     "--scale", std::to_string(scale)};
    w.result = w.dev.Run(kvtest::ReadAll(kSource / "examples" / "walkthrough.kvs"));
    for (const auto& e : w.result.log) w.log += e.json + "\n";
}

std::vector<std::string> ShotNames(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// What a picture shows, as one number: FNV-1a over its size and colours.
std::uint64_t PixelDigest(const Shot& s) {
    std::uint64_t h = 14695981039346656037ull;
    auto mix = [&h](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            h ^= (v >> (8 * i)) & 0xff;
            h *= 1099511628211ull;
        }
    };
    mix(std::uint32_t(s.Width()));
    mix(std::uint32_t(s.Height()));
    for (int y = 0; y < s.Height(); ++y)
        for (int x = 0; x < s.Width(); ++x) mix(s.Pixel(x, y) | 0xFF000000u);  // opaque shots
    return h;
}

TEST(DisplayScale, TheWalkthroughTapsTheSameButtonsAtEveryScale) {
    // The script's coordinates are the application's: at scale 3 every tap,
    // drag and tap-button lands where it does at 1, so the runs log the same
    // screens, boxes, texts and sounds.
    Walkthrough one;
    RunWalkthrough(one, 1);
    ASSERT_EQ(one.result.exitCode, 0) << one.result.stderrText;
    ASSERT_GT(one.result.Forms().size(), 10u);
    for (int scale : {3}) {
        Walkthrough w;
        RunWalkthrough(w, scale);
        ASSERT_EQ(w.result.exitCode, 0) << "scale " << scale << ": " << w.result.stderrText;
        EXPECT_EQ(w.log, one.log) << "scale " << scale;
        EXPECT_EQ(ShotNames(w.dev.Shots()), ShotNames(one.dev.Shots()));
        for (const std::string& name : ShotNames(w.dev.Shots())) {
            Shot s(w.dev.Shots() / name);
            EXPECT_EQ(s.Width(), 240 * scale) << name;
            EXPECT_EQ(s.Height(), 400 * scale) << name;
        }
    }
}

// The made-at-scale picture against the scale-1 one blown up with sharp
// pixels (each pixel an N x N block): the same picture in the same place
// (each block's mean is close to the scale-1 pixel, over the area), with
// detail inside the blocks where the scale-1 picture has edges.
struct Sharpness {
    double meanDifference = 0;  // per channel, 0..255, block means against scale-1 pixels
    int edgePixels = 0;         // scale-1 pixels unlike their right or lower neighbour
    int detailedBlocks = 0;     // of their blocks, those that are not one colour
};

Sharpness Compare(const Shot& big, const Shot& one, int scale, const Osp::Graphics::Rectangle& r) {
    auto channel = [](std::uint32_t p, int c) { return int((p >> (8 * c)) & 0xff); };
    Sharpness s;
    long long difference = 0;
    for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x; x < r.x + r.width; ++x) {
            const std::uint32_t p = one.Pixel(x, y);
            bool uniform = true;
            int sum[3] = {0, 0, 0};
            for (int j = 0; j < scale; ++j)
                for (int i = 0; i < scale; ++i) {
                    const std::uint32_t q = big.Pixel(x * scale + i, y * scale + j);
                    uniform = uniform && (q & 0xFFFFFF) == (big.Pixel(x * scale, y * scale) & 0xFFFFFF);
                    for (int c = 0; c < 3; ++c) sum[c] += channel(q, c);
                }
            for (int c = 0; c < 3; ++c) difference += std::abs(sum[c] / (scale * scale) - channel(p, c));
            const bool edge = (x + 1 < one.Width() && (p & 0xFFFFFF) != (one.Pixel(x + 1, y) & 0xFFFFFF)) ||
                              (y + 1 < one.Height() && (p & 0xFFFFFF) != (one.Pixel(x, y + 1) & 0xFFFFFF));
            if (edge) {
                ++s.edgePixels;
                if (!uniform) ++s.detailedBlocks;
            }
        }
    s.meanDifference = double(difference) / (3.0 * r.width * r.height);
    return s;
}

TEST(DisplayScale, TextShapesAndPicturesAreDrawnAtTheScaleNotBlownUp) {
    struct Area {
        const char* what;
        Osp::Graphics::Rectangle rect;
        // Text is hinted to whole pixels at scale 1 and to finer ones at the
        // scale, so its strokes sit a little differently.
        double closeTo;
    };
    const Area areas[] = {
        {"the indicator bar's clock (platform text)", {180, 0, 59, 19}, 20},
        {"\"Personal Info\" (the screen's own text)", places::home::PersonalInfo, 20},
        {"the Start button (a picture)", places::home::Start, 4},
        {"the whole screen", places::screen::BelowStatusBar, 4},
    };
    const std::string script = places::Wait(300) + "shot home.png\n";
    kvtest::Device base;
    base.options = {"--clock", "2026-12-21 09:30"};
    ASSERT_EQ(base.Run(script).exitCode, 0);
    Shot one(base.Shots() / "home.png");
    ASSERT_EQ(one.Width(), 240);
    for (int scale : {2, 3}) {
        kvtest::Device dev;
        dev.options = {"--clock", "2026-12-21 09:30", "--scale", std::to_string(scale)};
        kvtest::RunResult r = dev.Run(script);
        ASSERT_EQ(r.exitCode, 0) << r.stderrText;
        Shot big(dev.Shots() / "home.png");
        ASSERT_EQ(big.Width(), 240 * scale);
        ASSERT_EQ(big.Height(), 400 * scale);
        for (const Area& a : areas) {
            const Sharpness s = Compare(big, one, scale, a.rect);
            const std::string at = std::string(a.what) + " at scale " + std::to_string(scale);
            EXPECT_LT(s.meanDifference, a.closeTo) << at;
            ASSERT_GT(s.edgePixels, 20) << at;
            // Blown up, no block would have detail; drawn at the scale, most
            // blocks on an edge have.
            EXPECT_GT(s.detailedBlocks, s.edgePixels / 2) << at << ": " << s.detailedBlocks << " of "
                                                           << s.edgePixels << " edge blocks have detail";
        }
    }
}

TEST(DisplayScale, AtScaleOneEveryWalkthroughPictureIsAsItWasBefore) {
    // The digests of the walkthrough's pictures at scale 1, where drawing at
    // other scales must change nothing. A screen changed on purpose needs
    // them written again: run this test with
    // KV_WRITE_DIGESTS=FILE and copy FILE over tests/app/walkthrough-scale1.txt.
    Walkthrough w;
    RunWalkthrough(w, 1);
    ASSERT_EQ(w.result.exitCode, 0) << w.result.stderrText;
    std::ostringstream now;
    for (const std::string& name : ShotNames(w.dev.Shots())) {
        Shot s(w.dev.Shots() / name);
        now << name << " " << std::hex << PixelDigest(s) << std::dec << "\n";
    }
    if (const char* out = std::getenv("KV_WRITE_DIGESTS")) std::ofstream(out) << now.str();
    const std::string want = kvtest::ReadAll(kSource / "tests" / "app" / "walkthrough-scale1.txt");
    ASSERT_FALSE(want.empty());
    std::map<std::string, std::string> wanted;
    std::istringstream in(want);
    for (std::string name, digest; in >> name >> digest;) wanted[name] = digest;
    std::istringstream got(now.str());
    int compared = 0;
    for (std::string name, digest; got >> name >> digest; ++compared)
        EXPECT_EQ(digest, wanted[name]) << name << " (pictures in " << w.dev.Shots() << ")";
    EXPECT_EQ(compared, int(wanted.size()));
}

}  // namespace
