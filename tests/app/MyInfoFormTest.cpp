// The personal-information screen, reached from the home screen's
// "Personal Info": what Save tells the user, where each label leads, and what
// the alert-sound, message and contact-list popups play, show and store.
#include "PinDigest.h"
#include "StoreSetup.h"
#include "support/Places.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

using kvtest::Device;
using kvtest::LogEvent;
using kvtest::MakeStore;
using kvtest::RunResult;
using kvtest::Shot;
using Forms = std::vector<std::string>;
using Names = std::vector<std::optional<std::string>>;
using Strings = std::vector<std::string>;
using places::Press;
using places::Release;
using places::Tap;
namespace myinfo = places::myinfo;

namespace {

// Home screen, then "Personal Info".
std::string Open() { return "wait 100\n" + Tap(places::home::PersonalInfo) + "wait 300\n"; }

// The screen's targets, at the middle of each.
const std::string kTapBack = Tap(myinfo::Back);
const std::string kTapPassword = Tap(myinfo::Password);
const std::string kTapContacts = Tap(myinfo::Contacts);
const std::string kTapSounds = Tap(myinfo::Sounds);
const std::string kTapMessage = Tap(myinfo::Message);
const std::string kTapSave = Tap(myinfo::Save);
// Lets a 2000 ms message box close.
const char* const kBox = "wait 2100\n";

const char* const kMissingBoth = "You must choose a password and select emergency contacts.";
const char* const kMissingPin = "You must choose a password.";
const char* const kMissingContacts = "You must select emergency contacts.";
const char* const kNoNumber = "Your emergency contacts have no phone number.";

std::string Digest(const wchar_t* pin) { return MakePinDigest(pin).ToUtf8(); }

std::string Setting(const Device& dev, const std::string& column) {
    auto rows = dev.Query("select " + column + " from PrivateInfo where _ID = 1");
    return rows.empty() ? "<no row>" : rows[0][0];
}

int TimesShown(const RunResult& r, const std::string& title) {
    int n = 0;
    for (const auto& e : r.Events("popup"))
        if (e.Str("title") == title && e.Field("shown") == "true") ++n;
    return n;
}

// Index in the log of the event hiding the popup, or -1.
int PopupHidden(const RunResult& r, const std::string& title) {
    for (size_t i = 0; i < r.log.size(); ++i) {
        const LogEvent& e = r.log[i];
        if (e.ev == "popup" && e.Str("title") == title && e.Field("shown") == "false") return static_cast<int>(i);
    }
    return -1;
}

// The events of this screen's players: those after the screen first became
// current (the home screen's own player is gone by then).
std::vector<LogEvent> PreviewEvents(const RunResult& r) {
    std::vector<LogEvent> out;
    bool here = false;
    for (const auto& e : r.log) {
        if (e.ev == "form" && e.Str("name") == "MyInfoForm") here = true;
        if (here && e.ev == "player") out.push_back(e);
    }
    return out;
}

// The sound files playing once the first `count` log events have happened.
std::multiset<std::string> PlayingAfter(const RunResult& r, size_t count) {
    std::map<long long, std::string> opened, playing;
    for (size_t i = 0; i < count && i < r.log.size(); ++i) {
        const LogEvent& e = r.log[i];
        if (e.ev != "player") continue;
        const std::string op = e.Str("op");
        const long long id = e.Int("id");
        if (op == "open" && e.Field("ok") == "true") opened[id] = e.Str("path");
        else if (op == "play" && e.Field("ok") != "false") playing[id] = opened[id];
        else if (op == "stop" || op == "close" || op == "end") playing.erase(id);
    }
    std::multiset<std::string> paths;
    for (const auto& [id, path] : playing) paths.insert(path);
    return paths;
}

std::optional<LogEvent> LastPreview(const RunResult& r) {
    std::optional<LogEvent> last;
    for (const auto& e : PreviewEvents(r))
        if (e.Str("op") == "play" && e.Field("ok") != "false") last = e;
    return last;
}

std::vector<long long> Volumes(const RunResult& r) {
    std::vector<long long> v;
    for (const auto& e : PreviewEvents(r))
        if (e.Str("op") == "volume") v.push_back(e.Int("volume"));
    return v;
}

std::string Repeat(const std::string& line, int times) {
    std::string s;
    for (int i = 0; i < times; ++i) s += line;
    return s;
}

// ---- the screen ----

TEST(MyInfoForm, SaveTellsWhatIsStillMissing) {
    struct Case {
        const char* what;
        bool fresh;  // the store as the application makes it at first start
        std::string password;
        Names contacts;
        const char* message;  // null: Save leads home
        const char* numbers = nullptr;  // SQL that changes the stored numbers
    } cases[] = {
        {"fresh store", true, "", {}, kMissingBoth},
        {"PIN only", false, Digest(L"1234"), {}, kMissingContacts},
        {"contacts only", false, "0", {"Ann", "Bob"}, kMissingPin},
        {"PIN, first contact unnamed", false, Digest(L"1234"), {"", "Bob"}, kMissingContacts},
        {"PIN and contacts", false, Digest(L"1234"), {"Ann"}, nullptr},
        {"legacy PIN and contacts", false, "1234", {"O'Brien"}, nullptr},
        {"PIN, the only contact has no number", false, Digest(L"1234"), {"Ann"}, kNoNumber,
         "UPDATE EMERGENCY_CONTACT SET PHONE = ''"},
        {"no PIN, no contact has a number", false, "0", {"Ann", "Bob"}, kMissingBoth,
         "UPDATE EMERGENCY_CONTACT SET PHONE = NULL"},
        {"PIN, a later contact has the number", false, Digest(L"1234"), {"Ann", "Bob"}, nullptr,
         "UPDATE EMERGENCY_CONTACT SET PHONE = '' WHERE NAME = 'Ann'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Device dev;
        if (!c.fresh) MakeStore(dev, c.password, "0", c.contacts);
        if (c.numbers) dev.Sql(c.numbers);
        auto r = dev.Run(Open() + kTapSave + kBox);
        ASSERT_EQ(r.exitCode, 0) << r.stderrText;
        if (c.message) {
            EXPECT_EQ(r.MessageTexts(), Strings{c.message});
            const auto* box = r.First("msgbox");
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->Int("style"), 0);
            EXPECT_EQ(box->Int("timeout"), 2000);
            EXPECT_EQ(r.Forms(), (Forms{"MainForm", "MyInfoForm"}));
        } else {
            EXPECT_TRUE(r.MessageTexts().empty());
            EXPECT_EQ(r.Forms(), (Forms{"MainForm", "MyInfoForm", "MainForm"}));
        }
    }
}

// The settings row reads, the contacts do not: that is a store that could not
// be read, not one without contacts.
TEST(MyInfoForm, SaveOnContactsThatCannotBeReadSaysSo) {
    Device dev;
    MakeStore(dev, Digest(L"1234"), "0", {"Ann"});
    dev.Sql("DROP TABLE EMERGENCY_CONTACT; CREATE TABLE GONE ( X ); "
            "CREATE VIEW EMERGENCY_CONTACT AS SELECT X AS _ID, X AS NAME, X AS PHONE FROM GONE; DROP TABLE GONE;");
    auto r = dev.Run(Open() + kTapSave + kBox);
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_EQ(r.MessageTexts(), Strings{"Settings could not be read. Try again."});
    EXPECT_EQ(r.Forms(), (Forms{"MainForm", "MyInfoForm"}));
}

TEST(MyInfoForm, AfterARefusedSaveTheScreenStaysUsable) {
    Device dev;
    auto r = dev.Run(Open() + kTapSave + kBox + kTapSave + kBox + kTapBack + "wait 300\n");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_EQ(r.MessageTexts(), (Strings{kMissingBoth, kMissingBoth}));
    EXPECT_EQ(r.Forms(), (Forms{"MainForm", "MyInfoForm", "MainForm"}));
}

TEST(MyInfoForm, BackLeavesWithoutAnyCheckAndKeepsWhatWasConfirmed) {
    Device dev;
    auto r = dev.Run(Open() + kTapSounds + "wait 300\ntap-button Fire alarm\ntap-button OK\nwait 300\n" + kTapBack +
                     "wait 300\n");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_TRUE(r.MessageTexts().empty());
    EXPECT_EQ(r.Forms(), (Forms{"MainForm", "MyInfoForm", "MainForm"}));
    EXPECT_EQ(Setting(dev, "EMER_SOUND_IDX"), "2");
}

// A target acts only when the finger goes down and comes up inside it.
TEST(MyInfoForm, TargetsActOnlyOnPressAndReleaseInside) {
    struct Case {
        const char* what;
        std::string gesture;
    } cases[] = {
        {"press Alert Sounds, slide away", Press(myinfo::Sounds) + Release(myinfo::Nowhere)},
        {"press Save, release on Alert Sounds", Press(myinfo::Save) + Release(myinfo::Sounds)},
        {"press Back, release on Password", Press(myinfo::Back) + Release(myinfo::Password)},
        {"release on Emergency Message without a press there", Press(myinfo::Nowhere) + Release(myinfo::Message)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Device dev;
        MakeStore(dev, Digest(L"1234"), "0", {"Ann"});
        auto r = dev.Run(Open() + "shot before.png\n" + c.gesture + "wait 2500\nshot after.png\n");
        ASSERT_EQ(r.exitCode, 0) << r.stderrText;
        EXPECT_EQ(r.Forms(), (Forms{"MainForm", "MyInfoForm"}));
        EXPECT_TRUE(r.MessageTexts().empty());
        EXPECT_TRUE(r.Events("popup").empty());
        // Every label and button is back to its normal look.
        Shot before(dev.Shots() / "before.png"), after(dev.Shots() / "after.png");
        ASSERT_TRUE(before.Ok() && after.Ok());
        EXPECT_TRUE(after.SameInside(before, places::screen::BelowStatusBar));
    }
}

// Each label answers anywhere on its row of the background and inside its
// own rectangle, which reaches past the row on the right; nowhere else.
TEST(MyInfoForm, EachLabelAnswersOnItsRowAndInItsRectangle) {
    using Osp::Graphics::Point;
    using Osp::Graphics::Rectangle;
    const struct {
        const char* name;
        Rectangle label;
    } labels[] = {{"Password", myinfo::PasswordLabel},
                  {"Emergency Contacts", myinfo::ContactsLabel},
                  {"Alert Sounds", myinfo::SoundsLabel},
                  {"Emergency Message", myinfo::MessageLabel}};
    for (const auto& l : labels) {
        const Rectangle row = myinfo::Row(l.label);
        const int mid = l.label.y + l.label.height / 2;
        const struct {
            const char* what;
            Point at;
            bool acts;
        } taps[] = {
            {"row, top left", Point(row.x, row.y), true},
            {"row, bottom right", Point(row.x + row.width - 1, row.y + row.height - 1), true},
            {"label's rectangle right of the row", Point(row.x + row.width + 2, mid), true},
            {"left of the row", Point(row.x - 1, mid), false},
            {"just below the row", Point(120, row.y + row.height), false},
            {"right of the row, above the label", Point(row.x + row.width + 2, row.y + 2), false},
        };
        for (const auto& t : taps) {
            SCOPED_TRACE(std::string(l.name) + ": " + t.what);
            Device dev;
            MakeStore(dev, "0");
            auto r = dev.Run(Open() + Tap(t.at) + "wait 300\n");
            ASSERT_EQ(r.exitCode, 0) << r.stderrText;
            const bool acted = r.Forms() != Forms{"MainForm", "MyInfoForm"} || !r.Events("popup").empty();
            EXPECT_EQ(acted, t.acts);
        }
    }
}

// Labels are yellow, and white while the finger is on them.
TEST(MyInfoForm, APressedLabelTurnsWhite) {
    auto count = [](const Shot& s, int y, bool white) {
        int n = 0;
        for (int j = y; j < y + 20; ++j)
            for (int i = 40; i < 240; ++i) {
                std::uint32_t p = s.Pixel(i, j);
                int red = (p >> 16) & 0xFF, green = (p >> 8) & 0xFF, blue = p & 0xFF;
                if (red > 230 && green > 230 && (white ? blue > 230 : blue < 40)) ++n;
            }
        return n;
    };
    const Osp::Graphics::Rectangle labels[] = {myinfo::PasswordLabel, myinfo::ContactsLabel, myinfo::SoundsLabel,
                                               myinfo::MessageLabel};
    for (const auto& label : labels) {
        const int y = label.y;
        SCOPED_TRACE(y);
        Device dev;
        auto r = dev.Run(Open() + "shot normal.png\n" + Press(myinfo::OnLabel(label)) +
                         "wait 100\nshot pressed.png\n");
        ASSERT_EQ(r.exitCode, 0) << r.stderrText;
        Shot normal(dev.Shots() / "normal.png"), pressed(dev.Shots() / "pressed.png");
        ASSERT_TRUE(normal.Ok() && pressed.Ok());
        EXPECT_GT(count(normal, y, false), 20);
        EXPECT_EQ(count(normal, y, true), 0);
        EXPECT_GT(count(pressed, y, true), 20);
        EXPECT_EQ(count(pressed, y, false), 0);
        // The other labels stay as they were.
        for (const auto& other : labels) {
            if (other.y == y) continue;
            EXPECT_TRUE(pressed.SameInside(normal, 0, other.y, 240, 20)) << other.y;
        }
    }
}

// The PIN set-up screen comes back to the very screen that opened it: the
// preview volume raised before is still raised (a new screen starts at 10).
TEST(MyInfoForm, PasswordLeadsToThePinSetUpAndBackToTheSameScreen) {
    Device dev;
    auto r = dev.Run(Open() + kTapSounds + "wait 300\ntap-button Alert sound\nwait 300\nkey up\nkey up\n" +
                     "tap-button Cancel\nwait 300\n" + kTapPassword + "wait 1200\n" +
                     // the PIN set-up screen's close button
                     Tap(places::password::Done) + "wait 300\n" + kTapSounds +
                     "wait 300\ntap-button Fire alarm\nwait 300\n");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_EQ(r.Forms(), (Forms{"MainForm", "MyInfoForm", "PasswordForm", "MyInfoForm"}));
    const auto play = LastPreview(r);
    ASSERT_TRUE(play.has_value());
    EXPECT_EQ(play->Int("volume"), 20);
}

// ---- the alert-sound popup ----

// The popup is centred on the display, its radio buttons 35 pixels apart
// under its title bar.
constexpr int kSoundRowX = 54, kSoundRowY = 129, kSoundRowW = 132, kSoundRowH = 35;

TEST(AlertSoundPopup, OpensOnTheStoredSoundOrOnNoneAtFirst) {
    Device fresh;
    ASSERT_EQ(fresh.Run(Open() + kTapSounds + "wait 300\nshot s.png\n").exitCode, 0);
    Shot none(fresh.Shots() / "s.png");
    ASSERT_TRUE(none.Ok());

    for (int stored = 1; stored <= 3; ++stored) {
        SCOPED_TRACE(stored);
        Device dev;
        MakeStore(dev, "0", std::to_string(stored));
        auto r = dev.Run(Open() + kTapSounds + "wait 300\nshot s.png\n");
        ASSERT_EQ(r.exitCode, 0) << r.stderrText;
        EXPECT_EQ(TimesShown(r, "Alert Sounds"), 1);
        // Opening plays nothing.
        EXPECT_FALSE(LastPreview(r).has_value());
        Shot s(dev.Shots() / "s.png");
        ASSERT_TRUE(s.Ok());
        for (int row = 1; row <= 3; ++row) {
            const bool same =
                s.SameInside(none, kSoundRowX, kSoundRowY + (row - 1) * kSoundRowH, kSoundRowW, kSoundRowH);
            EXPECT_EQ(same, row != stored) << "row " << row;
        }
    }
}

TEST(AlertSoundPopup, EachChoicePlaysItsOwnSoundLoopedAndOnlyTheLastOne) {
    Device dev;
    auto r = dev.Run(Open() + kTapSounds + "wait 300\ntap-button Fire alarm\nwait 500\ntap-button Police siren\n" +
                     "wait 500\ntap-button Cancel\nwait 300\n");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;

    Strings opened;
    for (const auto& e : PreviewEvents(r)) {
        if (e.Str("op") == "open") {
            EXPECT_EQ(e.Field("ok"), "true");
            opened.push_back(e.Str("path"));
        }
        if (e.Str("op") == "play") {
            EXPECT_EQ(e.Field("looping"), "true");
            EXPECT_EQ(e.Int("volume"), 10);
        }
    }
    EXPECT_EQ(opened, (Strings{"/Res/mp3/fire_alram.mp3", "/Res/mp3/police_siren.mp3"}));

    // Just before Cancel only the siren plays; Cancel silences it.
    const int cancelled = PopupHidden(r, "Alert Sounds");
    ASSERT_GE(cancelled, 0);
    EXPECT_EQ(PlayingAfter(r, cancelled), (std::multiset<std::string>{"/Res/mp3/police_siren.mp3"}));
    EXPECT_TRUE(PlayingAfter(r, r.log.size()).empty());
    EXPECT_EQ(Setting(dev, "EMER_SOUND_IDX"), "0");
}

TEST(AlertSoundPopup, OkStoresTheSelectedSoundAndEndsThePreview) {
    struct Case {
        const char* what;
        const char* stored;
        std::string taps;
        const char* after;
    } cases[] = {
        {"Police siren", "0", "tap-button Police siren\nwait 300\n", "3"},
        {"Fire alarm, then Alert sound", "3", "tap-button Fire alarm\nwait 300\ntap-button Alert sound\n", "1"},
        {"the stored one, untouched", "2", "", "2"},
        // Text that is no sound number: a write of any index would replace it.
        {"nothing selected stores nothing", "x", "", "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Device dev;
        MakeStore(dev, "0", c.stored);
        auto r = dev.Run(Open() + kTapSounds + "wait 300\n" + c.taps + "tap-button OK\nwait 300\n");
        ASSERT_EQ(r.exitCode, 0) << r.stderrText;
        EXPECT_EQ(Setting(dev, "EMER_SOUND_IDX"), c.after);
        EXPECT_EQ(TimesShown(r, "Alert Sounds"), 1);
        EXPECT_GE(PopupHidden(r, "Alert Sounds"), 0);
        EXPECT_TRUE(PlayingAfter(r, r.log.size()).empty());
        EXPECT_EQ(r.Forms(), (Forms{"MainForm", "MyInfoForm"}));
    }
}

// What is chosen here is what the home screen's Emergency plays next time.
TEST(AlertSoundPopup, TheChosenSoundIsTheAlarmSound) {
    Device dev;
    ASSERT_EQ(dev.Run(Open() + kTapSounds + "wait 300\ntap-button Police siren\ntap-button OK\nwait 300\n" +
                      kTapBack + "wait 300\n")
                  .exitCode,
              0);
    auto r = dev.Run("wait 100\n" + Tap(places::home::Emergency) + "wait 300\n");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    const auto* open = r.First("player");
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->Str("path"), "/Res/mp3/police_siren.mp3");
}

// ---- the volume keys ----

TEST(PreviewVolume, KeysStepBy5From10WithinZeroAnd95) {
    struct Case {
        const char* what;
        std::string before;  // what is previewed before the keys
        std::string keys;
        std::vector<long long> volumes;  // every volume set, the previews' own first
    } cases[] = {
        {"no clip open: nothing changes", "", Repeat("key up\n", 3), {}},
        {"one clip: up twice", "tap-button Alert sound\nwait 300\n", Repeat("key up\n", 2), {10, 15, 20}},
        {"one clip: down to 0 and no further", "tap-button Alert sound\nwait 300\n", Repeat("key down\n", 3),
         {10, 5, 0, 0}},
        // A key moves the volume once for each sound previewed so far.
        {"two clips: one press, two steps", "tap-button Fire alarm\nwait 300\ntap-button Police siren\nwait 300\n",
         "key up\n", {10, 10, 15, 20}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Device dev;
        auto r = dev.Run(Open() + kTapSounds + "wait 300\n" + c.before + c.keys + "wait 100\n");
        ASSERT_EQ(r.exitCode, 0) << r.stderrText;
        EXPECT_EQ(Volumes(r), c.volumes);
    }

    // Up to 95 and no further, the popup closed meanwhile; the next preview
    // starts there.
    Device dev;
    auto r = dev.Run(Open() + kTapSounds + "wait 300\ntap-button Fire alarm\nwait 300\ntap-button Cancel\n" +
                     Repeat("key up\n", 20) + "wait 100\n" + kTapSounds + "wait 300\ntap-button Police siren\n" +
                     "wait 300\n");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    auto volumes = Volumes(r);
    ASSERT_FALSE(volumes.empty());
    EXPECT_EQ(*std::max_element(volumes.begin(), volumes.end()), 95);
    const auto play = LastPreview(r);
    ASSERT_TRUE(play.has_value());
    EXPECT_EQ(play->Int("volume"), 95);
}

// ---- the emergency-message popup ----

// The popup is centred on the display; its edit area under the title bar.
constexpr int kFieldX = 13, kFieldY = 134, kFieldW = 213, kFieldH = 102;
const std::string kTapMessageField = Tap(myinfo::MessageField);

TEST(MessagePopup, NothingTypedYetShowsTheHintInAnEmptyField) {
    struct Case {
        const char* what;
        std::string stored;
    } cases[] = {{"nothing typed yet", "0"}, {"an empty text", ""}};
    std::vector<std::unique_ptr<Device>> devs;
    for (const auto& c : cases) {
        auto dev = std::make_unique<Device>();
        MakeStore(*dev, "0");
        dev->Sql("UPDATE PrivateInfo SET EMER_MSG = " + kvtest::SqlText(c.stored) + ";");
        auto r = dev->Run(Open() + kTapMessage + "wait 300\nshot s.png\ntap-button OK\nwait 300\n");
        ASSERT_EQ(r.exitCode, 0) << c.what << ": " << r.stderrText;
        EXPECT_EQ(TimesShown(r, "Emergency message"), 1) << c.what;
        // The hint is never stored; an empty field stores "no message".
        EXPECT_EQ(Setting(*dev, "EMER_MSG"), "0") << c.what;
        devs.push_back(std::move(dev));
    }
    Shot hint(devs[0]->Shots() / "s.png"), empty(devs[1]->Shots() / "s.png");
    ASSERT_TRUE(hint.Ok() && empty.Ok());
    EXPECT_FALSE(hint.SameInside(empty, kFieldX, kFieldY, kFieldW, kFieldH));
    // Above the field (below the indicator bar) both look the same.
    EXPECT_TRUE(hint.SameInside(empty, 0, 19, 240, kFieldY - 19));
}

TEST(MessagePopup, OkStoresTheTextExactlyAsTyped) {
    const std::string typed = "I'm at O'Brien's;  call 911 -- Zoë 王小明 ☎ # gate #3";
    Device dev;
    auto r = dev.Run(Open() + kTapMessage + "wait 300\n" + kTapMessageField + "type " + typed +
                     "\nkeypad done\nwait 100\ntap-button OK\nwait 300\n");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_EQ(Setting(dev, "EMER_MSG"), typed);
    EXPECT_GE(PopupHidden(r, "Emergency message"), 0);

    // Shown again as stored, and kept by an OK without changes.
    auto again = dev.Run(Open() + kTapMessage + "wait 300\ntap-button OK\nwait 300\n");
    ASSERT_EQ(again.exitCode, 0) << again.stderrText;
    EXPECT_EQ(Setting(dev, "EMER_MSG"), typed);
}

// 🚨 is drawn from the colour emoji font: red in the field, not a blank or a
// box of hex digits in the text's own colour.
TEST(MessagePopup, AnEmojiInTheMessageIsDrawnInColour) {
    const auto reds = [](const Shot& s) {
        int n = 0;
        for (int y = kFieldY; y < kFieldY + kFieldH; ++y)
            for (int x = kFieldX; x < kFieldX + kFieldW; ++x) {
                const std::uint32_t p = s.Pixel(x, y);
                const int red = (p >> 16) & 0xFF, green = (p >> 8) & 0xFF, blue = p & 0xFF;
                if (red > 180 && green < 110 && blue < 110) ++n;
            }
        return n;
    };
    Device dev;
    MakeStore(dev, "0");
    dev.Sql("UPDATE PrivateInfo SET EMER_MSG = " + kvtest::SqlText("\xF0\x9F\x9A\xA8 Help") + ";");
    auto r = dev.Run(Open() + kTapMessage + "wait 300\nshot emoji.png\n");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    Shot emoji(dev.Shots() / "emoji.png");
    ASSERT_TRUE(emoji.Ok());
    EXPECT_GT(reds(emoji), 20);
}

// A store that refuses the write: the box says so, and the popup stays open
// with the text as typed, so nothing the user wrote is lost.
TEST(MessagePopup, AFailedSaveKeepsThePopupOpenWithTheTypedText) {
    Device dev;
    MakeStore(dev, "0");
    dev.Sql("UPDATE PrivateInfo SET EMER_MSG = 'Call Bob';");
    dev.Sql("CREATE TRIGGER refuse_message BEFORE UPDATE OF EMER_MSG ON PrivateInfo "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    auto r = dev.Run(Open() + kTapMessage + "wait 300\n" + kTapMessageField +
                     "type  at the north gate\nkeypad done\nwait 100\nshot typed.png\ntap-button OK\nwait 2100\n"
                     "shot after.png\n");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_EQ(r.MessageTexts(), Strings{"Emergency message not saved"});
    EXPECT_EQ(PopupHidden(r, "Emergency message"), -1);
    EXPECT_EQ(Setting(dev, "EMER_MSG"), "Call Bob");
    Shot typed(dev.Shots() / "typed.png"), after(dev.Shots() / "after.png");
    ASSERT_TRUE(typed.Ok() && after.Ok());
    EXPECT_TRUE(after.SameInside(typed, places::screen::BelowStatusBar));
}

TEST(MessagePopup, CancelStoresNothing) {
    Device dev;
    MakeStore(dev, "0");
    dev.Sql("UPDATE PrivateInfo SET EMER_MSG = 'Call Bob';");
    auto r = dev.Run(Open() + kTapMessage + "wait 300\n" + kTapMessageField +
                     "type  now\nkeypad done\nwait 100\ntap-button Cancel\nwait 300\n");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_EQ(Setting(dev, "EMER_MSG"), "Call Bob");
    EXPECT_GE(PopupHidden(r, "Emergency message"), 0);
}

// ---- the emergency-contact-list popup ----

// The popup is centred on the display; its list rows, 40 high, start under
// its title bar.
constexpr int kListX = 14, kListY = 61, kListW = 212, kRowH = 40;

TEST(ContactListPopup, ListsTheStoredNamesInTableOrderOrEmpty) {
    struct Case {
        const char* what;
        Names contacts;
    } cases[] = {{"Ann, Bob", {"Ann", "Bob"}}, {"Bob", {"Bob"}}, {"none", {}}};
    std::vector<std::unique_ptr<Device>> devs;
    for (const auto& c : cases) {
        auto dev = std::make_unique<Device>();
        MakeStore(*dev, "0", "0", c.contacts);
        // Every stored name is there to be tapped; tapping one does nothing.
        std::string taps;
        for (const auto& name : c.contacts) taps += "tap-button " + *name + "\n";
        auto r = dev->Run(Open() + kTapContacts + "wait 300\nshot s.png\n" + taps + "wait 100\n" +
                          "tap-button Cancel\nwait 300\n");
        ASSERT_EQ(r.exitCode, 0) << c.what << ": " << r.stderrText;
        EXPECT_EQ(TimesShown(r, "Emergency contact list"), 1) << c.what;
        EXPECT_GE(PopupHidden(r, "Emergency contact list"), 0) << c.what;
        EXPECT_EQ(r.Forms(), (Forms{"MainForm", "MyInfoForm"})) << c.what;
        devs.push_back(std::move(dev));
    }
    Shot annBob(devs[0]->Shots() / "s.png"), bob(devs[1]->Shots() / "s.png"), none(devs[2]->Shots() / "s.png");
    ASSERT_TRUE(annBob.Ok() && bob.Ok() && none.Ok());
    // Bob is the second row of the first list and the first row of the second.
    EXPECT_FALSE(annBob.SameInside(bob, kListX, kListY, kListW, kRowH));
    int differing = 0;
    for (int y = 0; y < kRowH; ++y)
        for (int x = kListX; x < kListX + kListW; ++x)
            if (annBob.Pixel(x, kListY + kRowH + y) != bob.Pixel(x, kListY + y)) ++differing;
    EXPECT_EQ(differing, 0);
    // Below the rows of a list with names there is nothing; an empty list
    // says so there.
    EXPECT_FALSE(none.SameInside(annBob, kListX, kListY + 2 * kRowH, kListW, 4 * kRowH));
}

// Add leaves this screen for the picker; the picker's return makes a new
// one, whose previews start again at volume 10.
TEST(ContactListPopup, AddOpensTheContactPickerWhichReturnsToANewScreen) {
    Device dev;
    MakeStore(dev, "0", "0", {"Ann"});
    auto r = dev.Run(Open() + kTapSounds + "wait 300\ntap-button Alert sound\nwait 300\nkey up\n" +
                     "tap-button Cancel\nwait 300\n" + kTapContacts + "wait 300\ntap-button Add\nwait 1000\n" +
                     // the picker's close button
                     Tap(places::picker::Close) + "wait 500\n" + kTapSounds +
                     "wait 300\ntap-button Fire alarm\nwait 300\n");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_EQ(r.Forms(), (Forms{"MainForm", "MyInfoForm", "EmerContactListForm", "MyInfoForm"}));
    EXPECT_GE(PopupHidden(r, "Emergency contact list"), 0);
    const auto play = LastPreview(r);
    ASSERT_TRUE(play.has_value());
    EXPECT_EQ(play->Int("volume"), 10);
}

}  // namespace
