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

const char* const kStartRefused =
    "To activate Kelvora, create a password and set up an emergency contact list first under Personal Info "
    "menu.";
const char* const kNoNumber = "Your emergency contacts have no phone number.";

// Centres of the home screen's buttons.
std::string TapStart() { return places::Tap(home::Start); }
std::string TapEmergency() { return places::Tap(home::Emergency); }
std::string TapTutorial() { return places::Tap(home::Tutorial); }

std::string Digest(const wchar_t* pin) { return MakePinDigest(pin).ToUtf8(); }

TEST(HomeScreen, StartNeedsAPinAndANamedFirstContact) {
    struct Case {
        const char* what;
        std::string password;
        Names contacts;
        bool admitted;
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
        if (c.numbers) dev.Sql(c.numbers);
        auto r = dev.Run(std::string("wait 100\n") + TapStart() + "wait 4500\n");
        ASSERT_EQ(r.exitCode, 0) << r.stderrText;
        if (c.admitted) {
            EXPECT_TRUE(r.MessageTexts().empty());
            EXPECT_EQ(r.Forms(), (Forms{"MainForm", "ConfirmPasswordForm"}));
        } else {
            EXPECT_EQ(r.MessageTexts(), std::vector<std::string>{c.refusal});
            const auto* box = r.First("msgbox");
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->Int("style"), 0);
            EXPECT_EQ(box->Int("timeout"), 4000);
            EXPECT_EQ(r.Forms(), Forms{"MainForm"});
        }
    }
}

TEST(HomeScreen, RefusedStartLeavesAUsableHomeScreen) {
    Device dev;
    auto r = dev.Run(std::string("wait 100\n") + TapStart() + "wait 4500\n" + TapStart() + "wait 4500\n" +
                     TapTutorial() + "wait 100\n");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_EQ(r.MessageTexts().size(), 2u);
    EXPECT_EQ(r.Forms(), (Forms{"MainForm", "InfoForm"}));
}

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
        auto r = dev.Run(std::string("wait 100\n") + TapEmergency() + "wait 3000\n" + TapEmergency() + "wait 100\n");
        ASSERT_EQ(r.exitCode, 0) << r.stderrText;
        std::vector<std::string> ops;
        for (const auto& e : r.Events("player")) {
            std::string op = e.Str("op");
            if (op == "volume") continue;
            if (op == "open") {
                EXPECT_EQ(e.Str("path"), c.path ? c.path : "");
                op += e.Field("ok");
            }
            if (op == "play") {
                if (e.Field("ok") == "false") op += "false";
                else {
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
    ASSERT_GE(players.size(), 2u);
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
        MakeStore(dev, "1234", "0", {"Ann"});
        auto r = dev.Run(std::string("wait 100\nshot before.png\n") + c.gesture + "wait 5000\nshot after.png\n");
        ASSERT_EQ(r.exitCode, 0) << r.stderrText;
        EXPECT_EQ(r.Forms(), Forms{"MainForm"});
        EXPECT_TRUE(r.MessageTexts().empty());
        for (const auto& e : r.Events("player")) EXPECT_NE(e.Str("op"), "play");
        // Every button is back to its normal image.
        Shot before(dev.Shots() / "before.png"), after(dev.Shots() / "after.png");
        ASSERT_TRUE(before.Ok() && after.Ok());
        EXPECT_TRUE(after.SameInside(before, places::screen::BelowStatusBar));
    }
}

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
        EXPECT_FALSE(pressed.SameInside(normal, c.look.x, c.look.y, c.look.width, c.look.height));
    }
    // A press beside every button changes nothing.
    Device dev;
    ASSERT_EQ(dev.Run("wait 100\nshot a.png\n" + Press(home::Nowhere) + "wait 100\nshot b.png\n").exitCode, 0);
    Shot a(dev.Shots() / "a.png"), b(dev.Shots() / "b.png");
    EXPECT_TRUE(b.SameInside(a, places::screen::BelowStatusBar));
}

TEST(HomeScreen, DrawsOnlyInPortrait) {
    struct Case {
        int status;
        bool drawn;
    } cases[] = {{1, true}, {2, false}, {3, true}, {4, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        Device dev;
        auto r = dev.Run("wait 100\nrotate " + std::to_string(c.status) + "\nwait 100\nshot s.png\n");
        ASSERT_EQ(r.exitCode, 0) << r.stderrText;
        Shot s(dev.Shots() / "s.png");
        ASSERT_TRUE(s.Ok());
        // Below the platform's indicator bar everything is the form's.
        if (c.drawn) EXPECT_GT(s.CountNonBlack(19, 400), 240 * 381 / 2);
        else EXPECT_EQ(s.CountNonBlack(19, 400), 0);
    }
}

}  // namespace
