// The guard screen's mode description: every line stays on the screen, in
// either mode, whatever the font's widths.
#include "GuardScenario.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace guardtest;

namespace {

// The description's grey (ADADAD) and the anti-aliased edges near it.
bool IsDescriptionGrey(std::uint32_t px) {
    const int r = (px >> 16) & 0xff, g = (px >> 8) & 0xff, b = px & 0xff;
    return r > 120 && std::abs(r - g) < 12 && std::abs(g - b) < 12;
}

TEST(GuardModeText, NoLineRunsOffAnEdge) {
    struct Case {
        const char* mode;
        std::string taps;
    } cases[] = {
        {"Sleeping Mode", ""},
        {"Wallet Protection Mode", places::Tap(places::guard::RightArrow) + places::Wait(300)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        kvtest::Device dev;
        Arrange(dev, Store{});
        auto r = dev.Run(ToGuardScreen() + c.taps + "shot guard.png\n");
        ASSERT_EQ(r.exitCode, 0) << r.stderrText;
        Picture shot(dev.Shots() / "guard.png");
        ASSERT_TRUE(shot.Ok());
        // The description's rows, under the mode's name and over ON/OFF.
        int inside = 0, atEdges = 0;
        for (int y = 262; y < 310; ++y)
            for (int x = 0; x < 240; ++x) {
                if (!IsDescriptionGrey(shot.At(x, y))) continue;
                if (x < 3 || x >= 237) ++atEdges;
                else ++inside;
            }
        EXPECT_GT(inside, 200) << "the description is drawn";
        EXPECT_EQ(atEdges, 0) << "a line touches or leaves the screen's edge";
    }
}

}  // namespace
