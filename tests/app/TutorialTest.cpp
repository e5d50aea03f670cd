// The tutorial screen: scrolling the picture and going back home.
#include "StoreSetup.h"
#include "support/Places.h"

#include <gtest/gtest.h>

using kvtest::Device;
using kvtest::Shot;
using Forms = std::vector<std::string>;
using places::Press;
using places::Release;
using places::Tap;
namespace tutorial = places::tutorial;

namespace {

// Plays touch scripts in the application and judges the tutorial screen by the forms listed in the
// log and by its pictures. Scripts begin with OpenTutorial, which goes there from the home screen.
// Their shot lines save pictures that are loaded and compared only after the run has ended.
std::string OpenTutorial() { return "wait 100\n" + Tap(places::home::Tutorial) + "wait 100\n"; }
const std::string kTapBack = Tap(tutorial::Back) + "wait 100\n";

TEST(Tutorial, BackReturnsToAFreshHomeScreenAndTheNextVisitStartsAtTheTop) {
    Device dev;
    // Both visits happen in one run, since a form kept from the first visit could only show up
    // within the same process.
    auto r = dev.Run(OpenTutorial() + "shot top.png\n" + places::Drag(tutorial::PictureLow, tutorial::PictureHigh) +
                     "wait 100\nshot scrolled.png\n" + kTapBack + "shot home.png\n" + Tap(places::home::Tutorial) +
                     "wait 100\nshot again.png\n");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_EQ(r.Forms(), (Forms{"MainForm", "InfoForm", "MainForm", "InfoForm"}));

    Shot top(dev.Shots() / "top.png"), scrolled(dev.Shots() / "scrolled.png"), again(dev.Shots() / "again.png");
    // SameInside is false for an unreadable picture, so without this check the scroll expectation
    // would pass on a missing shot.
    ASSERT_TRUE(top.Ok() && scrolled.Ok() && again.Ok());
    EXPECT_FALSE(scrolled.SameInside(top, 0, 60, 240, 340)) << "the picture did not scroll";
    EXPECT_TRUE(again.SameInside(top, places::screen::BelowStatusBar)) << "the old tutorial screen was reused";

    // Each home screen is a new one with its own player.
    std::vector<long long> opened;
    for (const auto& e : r.Events("player"))
        if (e.Str("op") == "open") opened.push_back(e.Int("id"));
    // Four forms were shown but only two players opened, one for each MainForm.
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_NE(opened[0], opened[1]);
}

TEST(Tutorial, BackActsOnlyOnPressAndReleaseInside) {
    Device dev;
    // Two incomplete taps: pressed on Back but lifted on the picture, then lifted on Back with no
    // press before it. Neither may add a second MainForm to the list.
    auto r = dev.Run(OpenTutorial() + "shot normal.png\n" + Press(tutorial::Back) + "wait 100\nshot pressed.png\n" +
                     Release(tutorial::Picture) + "wait 100\nshot after.png\n" + Release(tutorial::Back) +
                     "wait 100\n");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_EQ(r.Forms(), (Forms{"MainForm", "InfoForm"}));
    Shot normal(dev.Shots() / "normal.png"), pressed(dev.Shots() / "pressed.png"), after(dev.Shots() / "after.png");
    ASSERT_TRUE(normal.Ok() && pressed.Ok() && after.Ok());
    EXPECT_FALSE(pressed.SameInside(normal, places::titlebar::BackButton));
    EXPECT_TRUE(after.SameInside(normal, places::screen::BelowStatusBar));
}

TEST(Tutorial, FormDrawsOnlyInPortrait) {
    Device dev;
    auto r = dev.Run(std::string(OpenTutorial()) + "shot portrait.png\nrotate 2\nwait 100\nshot landscape.png\n");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    Shot portrait(dev.Shots() / "portrait.png"), landscape(dev.Shots() / "landscape.png");
    // CountNonBlack gives 0 for an unreadable picture, which would satisfy the landscape check
    // below.
    ASSERT_TRUE(portrait.Ok() && landscape.Ok());
    // The title bar is the form's own drawing; the picture belongs to the panel.
    EXPECT_GT(portrait.CountNonBlack(19, 40), 0);
    EXPECT_EQ(landscape.CountNonBlack(19, 40), 0);
}

}  // namespace
