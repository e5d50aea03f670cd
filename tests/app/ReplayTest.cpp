// Replaying: the same script on the same data gives the same log and the
// same pictures, so a recorded run is a test.
#include "support/Files.h"
#include "support/Headless.h"
#include "support/Places.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

using places::Tap;
using places::Wait;

TEST(Replay, SameScriptAndDataGiveTheSameLogAndPictures) {
    // Home, the tutorial scrolled, and the note that Start shows before the
    // settings are made.
    const std::string script = Wait(300) + "shot a.png\n" + Tap(places::home::Tutorial) + Wait(50) +
                               places::Drag(places::tutorial::PictureLow, places::tutorial::PictureHigh) +
                               "shot b.png\n" + Tap(places::tutorial::Back) + Wait(1000) +
                               Tap(places::home::Start) + Wait(4500) + "shot c.png\n";
    std::string logs[2];
    std::string pictures[2];
    for (int i = 0; i < 2; ++i) {
        kvtest::Device dev;
        dev.options = {"--clock", "2011-03-05 09:07"};
        kvtest::RunResult r = dev.Run(script);
        ASSERT_EQ(r.exitCode, 0) << r.stderrText;
        ASSERT_EQ(r.Forms(), (std::vector<std::string>{"MainForm", "InfoForm", "MainForm"}));
        ASSERT_EQ(r.MessageTexts().size(), 1u) << "Start showed no note";
        for (const auto& e : r.log) logs[i] += e.json + "\n";
        for (const char* name : {"a.png", "b.png", "c.png"}) {
            ASSERT_TRUE(fs::exists(dev.Shots() / name)) << name;
            pictures[i] += kvtest::ReadAll(dev.Shots() / name);
        }
    }
    EXPECT_EQ(logs[0], logs[1]);
    EXPECT_TRUE(pictures[0] == pictures[1]) << "pictures differ between identical runs";
}

}  // namespace
