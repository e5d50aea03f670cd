// The home screen: the Start check, the Emergency sound, its buttons and
// its drawing.
#include "MainForm.h"
#include "PinDigest.h"
#include "StoreSetup.h"
#include "support/Places.h"

#include <gtest/gtest.h>

using kvtest::Device;
using kvtest::MakeStore;
using kvtest::Shot;
using Names = std::vector<std::optional<std::string>>;
using Forms = std::vector<std::string>;
using places::Press;
using places::Release;
namespace home = places::home;

namespace {

// The text has to match the box letter for letter. It is the default refusal in the Start cases,
// so a row names another text only where the reason is a missing number.
const char* const kStartRefused =
    "To activate Kelvora, create a password and set up an emergency contact list first under Personal Info "
    "menu.";
// Expected once the PIN and the first contact's name have passed. With no PIN and no number the
// other text is expected, so the PIN is what the user hears about first.
const char* const kNoNumber = "Your emergency contacts have no phone number.";

// Centres of the home screen's buttons.
std::string TapStart() { return places::Tap(home::Start); }
std::string TapEmergency() { return places::Tap(home::Emergency); }
std::string TapTutorial() { return places::Tap(home::Tutorial); }

// Goes through the application's own MakePinDigest, so the stored PIN keeps the form the
// application writes even if that form changes.
std::string Digest(const wchar_t* pin) { return MakePinDigest(pin).ToUtf8(); }

// Start asks for three things: a PIN, a name on the first contact, and a number on at least one
// contact. The name has to be the first one's ("", "Bob", "Cy" is refused), while the number may
// be a later one's (Ann without, Bob with is admitted). Every row gets its own device, so no store
// carries over to the next.
TEST(HomeScreen, StartNeedsAPinAndANamedFirstContact) {
    struct Case {
        const char* what;
        std::string password;
        Names contacts;
        bool admitted;
        // Null keeps the numbers MakeStore wrote. The admitted rows without SQL rely on those
        // numbers not being blank.
        const char* numbers = nullptr;  // SQL that changes the stored numbers
        const char* refusal = kStartRefused;
    } cases[] = {
        {"no PIN", "0", {"Ann"}, false},
        {"empty PIN column", "", {"Ann"}, false},
        {"PIN, no contact", Digest(L"1234"), {}, false},
        {"first contact unnamed, later ones named", Digest(L"1234"), {"", "Bob", "Cy"}, false},
        {"first contact name NULL", Digest(L"1234"), {std::nullopt, "Bob"}, false},
        {"PIN digest and a contact", Digest(L"1234"), {"Ann"}, true},
        {"legacy PIN and a contact", "1234", {"Ann"}, true},
        {"name with an apostrophe", Digest(L"0000"), {"O'Brien"}, true},
        {"name in other scripts", Digest(L"0000"), {"Zoë 王小明"}, true},
        {"the only contact has no number", Digest(L"1234"), {"Ann"}, false,
         "UPDATE EMERGENCY_CONTACT SET PHONE = ''", kNoNumber},
        {"no contact has a number", Digest(L"1234"), {"Ann", "Bob"}, false,
         "UPDATE EMERGENCY_CONTACT SET PHONE = NULL", kNoNumber},
        {"a blank number", Digest(L"1234"), {"Ann"}, false, "UPDATE EMERGENCY_CONTACT SET PHONE = '  '", kNoNumber},
        {"no PIN and no number", "0", {"Ann"}, false, "UPDATE EMERGENCY_CONTACT SET PHONE = ''"},
        {"a later contact has the number", Digest(L"1234"), {"Ann", "Bob"}, true,
         "UPDATE EMERGENCY_CONTACT SET PHONE = '' WHERE NAME = 'Ann'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Device dev;
        MakeStore(dev, c.password, "0", c.contacts);
        // Has to come after MakeStore: an UPDATE changes only rows that are already there.
        if (c.numbers) dev.Sql(c.numbers);
        // 4500 ms outlasts the box's 4000 ms timeout, so a refusal has come and gone by the end of
        // the script.
        auto r = dev.Run(std::string("wait 100\n") + TapStart() + "wait 4500\n");
        ASSERT_EQ(r.exitCode, 0) << r.stderrText;
        if (c.admitted) {
            EXPECT_TRUE(r.MessageTexts().empty());
            EXPECT_EQ(r.Forms(), (Forms{"MainForm", "ConfirmPasswordForm"}));
        } else {
            // Comparing the whole list also catches a second box, not just a wrong text.
            EXPECT_EQ(r.MessageTexts(), std::vector<std::string>{c.refusal});
            const auto* box = r.First("msgbox");
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->Int("style"), 0);
            EXPECT_EQ(box->Int("timeout"), 4000);
            EXPECT_EQ(r.Forms(), Forms{"MainForm"});
        }
    }
}

// The device gets no store from the test, so Start is refused. The second tap waits until the
// first box has timed out; the count of two shows that this tap reached the button again, and
// InfoForm shows that the other buttons still answer as well.
TEST(HomeScreen, RefusedStartLeavesAUsableHomeScreen) {
    Device dev;
    auto r = dev.Run(std::string("wait 100\n") + TapStart() + "wait 4500\n" + TapStart() + "wait 4500\n" +
                     TapTutorial() + "wait 100\n");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_EQ(r.MessageTexts().size(), 2u);
    EXPECT_EQ(r.Forms(), (Forms{"MainForm", "InfoForm"}));
}

// The stored index picks the file: 2 and 3 have their own, and 0, 1, numbers out of range, text
// that is no number and an unreadable store all end at alert_sound.mp3. An alarm sound thus plays
// whatever the store holds.
TEST(HomeScreen, EmergencyPlaysTheChosenSoundUntilPressedAgain) {
    struct Case {
        const char* soundIdx;  // null: a store that cannot be opened
        const char* path;      // null: no sound file
    } cases[] = {
        {"0", "/Res/mp3/alert_sound.mp3"},  {"1", "/Res/mp3/alert_sound.mp3"},
        {"2", "/Res/mp3/fire_alram.mp3"},   {"3", "/Res/mp3/police_siren.mp3"},
        {"7", "/Res/mp3/alert_sound.mp3"},  {"-1", "/Res/mp3/alert_sound.mp3"},
        {"x", "/Res/mp3/alert_sound.mp3"},  {nullptr, "/Res/mp3/alert_sound.mp3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.soundIdx ? c.soundIdx : "store cannot be opened");
        Device dev;
        if (c.soundIdx) MakeStore(dev, "0", c.soundIdx);
        else std::filesystem::create_directories(dev.Db());  // a folder where the store should be
        // The first tap starts the sound and the second, 3 s later, ends it. Without the second
        // there would be no stop and close to find.
        auto r = dev.Run(std::string("wait 100\n") + TapEmergency() + "wait 3000\n" + TapEmergency() + "wait 100\n");
        ASSERT_EQ(r.exitCode, 0) << r.stderrText;
        std::vector<std::string> ops;
        // Boils the player's log down to one word per step, so that a single comparison checks
        // both the steps and their order. An open carries its result ("opentrue"), and a play is
        // marked only when it failed ("playfalse"). A good run reads opentrue, play, stop, close.
        for (const auto& e : r.Events("player")) {
            std::string op = e.Str("op");
            // Left out of the order; the volume that counts is the one in force at play, checked
            // below.
            if (op == "volume") continue;
            if (op == "open") {
                EXPECT_EQ(e.Str("path"), c.path ? c.path : "");
                op += e.Field("ok");
            }
            if (op == "play") {
                if (e.Field("ok") == "false") op += "false";
                else {
                    // Looping is what keeps the sound going until the second press, however short
                    // the file is.
                    EXPECT_EQ(e.Field("looping"), "true");
                    EXPECT_EQ(e.Int("volume"), 10);
                }
            }
            ops.push_back(op);
        }
        if (c.path) EXPECT_EQ(ops, (std::vector<std::string>{"opentrue", "play", "stop", "close"}));
        else EXPECT_EQ(ops, (std::vector<std::string>{"playfalse", "playfalse"}));
        EXPECT_EQ(r.Forms(), Forms{"MainForm"});
    }
}

TEST(HomeScreen, LeavingTheHomeScreenSilencesEmergency) {
    Device dev;
    auto r = dev.Run(std::string("wait 100\n") + TapEmergency() + "wait 1000\n" + TapTutorial() + "wait 100\n");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    const auto players = r.Events("player");
    // Also guards the index below: size() is unsigned, so with fewer than two events size() - 2
    // would wrap round.
    ASSERT_GE(players.size(), 2u);
    // The last two events are what matter: the sound stops and the player is closed as InfoForm
    // takes over, with no second press of Emergency.
    EXPECT_EQ(players[players.size() - 2].Str("op"), "stop");
    EXPECT_EQ(players.back().Str("op"), "close");
    EXPECT_EQ(r.Forms(), (Forms{"MainForm", "InfoForm"}));
}

// A button acts only when the finger goes down and comes up inside it.
TEST(HomeScreen, ButtonsActOnlyOnPressAndReleaseInside) {
    struct Case {
        const char* what;
        std::string gesture;
    } cases[] = {
        {"press Start, release on Emergency", Press(home::Start) + Release(home::Emergency)},
        {"press Emergency, release on Start", Press(home::Emergency) + Release(home::Start)},
        {"press Tutorial, slide away", Press(home::Tutorial) + Release(home::Nowhere)},
        {"release on Tutorial without a press there", Press(home::Nowhere) + Release(home::Tutorial)},
        {"release on Start after pressing Tutorial", Press(home::Tutorial) + Release(home::Start)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Device dev;
        // A PIN and a named contact, the mix that Start admits. If a gesture did set Start off,
        // ConfirmPasswordForm would show up in the list of forms.
        MakeStore(dev, "1234", "0", {"Ann"});
        auto r = dev.Run(std::string("wait 100\nshot before.png\n") + c.gesture + "wait 5000\nshot after.png\n");
        ASSERT_EQ(r.exitCode, 0) << r.stderrText;
        EXPECT_EQ(r.Forms(), Forms{"MainForm"});
        EXPECT_TRUE(r.MessageTexts().empty());
        // Only a play counts as Emergency having acted; other player events are let through.
        for (const auto& e : r.Events("player")) EXPECT_NE(e.Str("op"), "play");
        // Every button is back to its normal image.
        Shot before(dev.Shots() / "before.png"), after(dev.Shots() / "after.png");
        ASSERT_TRUE(before.Ok() && after.Ok());
        EXPECT_TRUE(after.SameInside(before, places::screen::BelowStatusBar));
    }
}

// The links answer over their text as drawn and inside their rectangles,
// and nowhere else: taps at the edges of both.
TEST(HomeScreen, TheLinksAnswerWhereTheyAreDrawnAndInTheirRectangles) {
    // What is drawn: each link's yellow ink in a shot of the screen.
    Device look;
    ASSERT_EQ(look.Run("wait 100\nshot home.png\n").exitCode, 0);
    Shot shot(look.Shots() / "home.png");
    ASSERT_TRUE(shot.Ok());
    // Finds the rightmost yellow pixel in the 24 rows from the link's top, or -1 if there is none.
    // It searches to the edge of the screen and not just to the rectangle's, since the text may
    // run past it. Yellow means strong red and green with little blue: 0xFFFF00 counts, while
    // white, 0xFFFFFF, fails on its blue.
    const auto inkRight = [&](const Osp::Graphics::Rectangle& link) {
        int right = -1;
        for (int y = link.y; y < link.y + 24; ++y)
            for (int x = link.x; x < shot.Width(); ++x) {
                const std::uint32_t p = shot.Pixel(x, y);
                if (((p >> 16) & 0xFF) > 200 && ((p >> 8) & 0xFF) > 200 && (p & 0xFF) < 80) right = std::max(right, x);
            }
        return right;
    };
    const Osp::Graphics::Rectangle& info = home::PersonalInfo;
    const Osp::Graphics::Rectangle& tutorial = home::Tutorial;
    const int infoInk = inkRight(info), tutorialInk = inkRight(tutorial);
    // "Personal Info" is drawn past its rectangle.
    ASSERT_GT(infoInk, info.x + info.width);
    // Rules out -1 and stray ink near the left edge, so the Tutorial points below rest on real
    // text.
    ASSERT_GT(tutorialInk, tutorial.x + tutorial.width / 2);

    using Osp::Graphics::Point;
    const auto mid = [](const Osp::Graphics::Rectangle& r) { return r.y + r.height / 2; };
    // A rectangle's last pixel is at x + width - 1, so the "bottom right" rows tap the last point
    // that answers, and the row below Personal Info taps the first one that doesn't. The points to
    // the right keep 6 pixels from the ink. Tutorial's takes the larger of the two edges: with a
    // rectangle ending at 100 and ink at 97 it would tap 103, clear of both.
    struct Case {
        const char* what;
        Point at;
        Forms forms;
    } cases[] = {
        {"Personal Info's last drawn letter", Point(infoInk, mid(info)), {"MainForm", "MyInfoForm"}},
        {"Personal Info's rectangle, top left", Point(info.x, info.y), {"MainForm", "MyInfoForm"}},
        {"Personal Info's rectangle, bottom right", Point(info.x + info.width - 1, info.y + info.height - 1),
         {"MainForm", "MyInfoForm"}},
        {"right of Personal Info's text", Point(infoInk + 6, mid(info)), {"MainForm"}},
        {"left of Personal Info", Point(info.x - 1, mid(info)), {"MainForm"}},
        {"below Personal Info", Point(info.x + 10, info.y + info.height), {"MainForm"}},
        {"Tutorial's last drawn letter", Point(tutorialInk, mid(tutorial)), {"MainForm", "InfoForm"}},
        {"Tutorial's rectangle, bottom right", Point(tutorial.x + tutorial.width - 1, tutorial.y + tutorial.height - 1),
         {"MainForm", "InfoForm"}},
        {"right of Tutorial's rectangle",
         Point(std::max(tutorial.x + tutorial.width, tutorialInk + 6), mid(tutorial)), {"MainForm"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Device dev;
        MakeStore(dev, "0");
        auto r = dev.Run("wait 100\n" + places::Tap(c.at) + "wait 300\n");
        ASSERT_EQ(r.exitCode, 0) << r.stderrText;
        EXPECT_EQ(r.Forms(), c.forms);
    }
}

// The script presses and does not release, so the finger is still down when the second shot is
// taken. A release would bring back the normal image or open another form.
TEST(HomeScreen, PressedButtonsShowTheirPressedLook) {
    struct Case {
        const char* what;
        std::string press;
        const Osp::Graphics::Rectangle& look;  // where the look changes
    } cases[] = {
        {"Start", Press(home::Start), home::Start},
        {"Emergency", Press(home::Emergency), home::Emergency},
        {"Tutorial", Press(home::Tutorial), home::Tutorial},
        {"Personal Info", Press(home::PersonalInfo), home::PersonalInfo},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Device dev;
        auto r = dev.Run(std::string("wait 100\nshot normal.png\n") + c.press + "wait 100\nshot pressed.png\n");
        ASSERT_EQ(r.exitCode, 0) << r.stderrText;
        Shot normal(dev.Shots() / "normal.png"), pressed(dev.Shots() / "pressed.png");
        ASSERT_TRUE(normal.Ok() && pressed.Ok());
        // Compared inside the button's own rectangle, so a change elsewhere on the screen can't
        // pass for its pressed look.
        EXPECT_FALSE(pressed.SameInside(normal, c.look.x, c.look.y, c.look.width, c.look.height));
    }
    // A press beside every button changes nothing.
    Device dev;
    // The counterpart to the cases above: it shows that the differences come from the buttons and
    // not from touching the screen or from the time between two shots.
    ASSERT_EQ(dev.Run("wait 100\nshot a.png\n" + Press(home::Nowhere) + "wait 100\nshot b.png\n").exitCode, 0);
    Shot a(dev.Shots() / "a.png"), b(dev.Shots() / "b.png");
    EXPECT_TRUE(b.SameInside(a, places::screen::BelowStatusBar));
}

TEST(HomeScreen, DrawsOnlyInPortrait) {
    // Statuses 1 and 3 are the ones the form draws in; in 2 and 4 it leaves its area black.
    struct Case {
        int status;
        bool drawn;
    } cases[] = {{1, true}, {2, false}, {3, true}, {4, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        Device dev;
        // The wait after the rotation gives the form time to redraw before the shot.
        auto r = dev.Run("wait 100\nrotate " + std::to_string(c.status) + "\nwait 100\nshot s.png\n");
        ASSERT_EQ(r.exitCode, 0) << r.stderrText;
        // The bar for "drawn" is half the form's area: 400 - 19 = 381 rows of 240 pixels are
        // 91440, so more than 45720 must not be black. That leaves room for dark parts of the
        // picture, yet a few stray pixels don't pass. Undrawn allows not a single one.
        Shot s(dev.Shots() / "s.png");
        ASSERT_TRUE(s.Ok());
        // Below the platform's indicator bar everything is the form's.
        if (c.drawn) EXPECT_GT(s.CountNonBlack(19, 400), 240 * 381 / 2);
        else EXPECT_EQ(s.CountNonBlack(19, 400), 0);
    }
}

}  // namespace
