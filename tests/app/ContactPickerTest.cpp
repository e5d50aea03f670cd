// The emergency contact picker: the address book listed with the stored
// contacts ticked, the name search, and what closing stores.
#include "StoreSetup.h"
#include "support/Files.h"
#include "support/Places.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using kvtest::Device;
using kvtest::MakeStore;
using kvtest::Shot;
using Rows = std::vector<std::vector<std::string>>;
using places::Tap;
namespace picker = places::picker;

namespace {

// One card of the test's address book. Order and repeats in a Book matter: the expected rows below
// list the ticked contacts in book order, and some cases hold two cards with one name.
struct Person {
    std::string name;
    std::optional<std::string> phone;  // none: the card has no number
};
using Book = std::vector<Person>;

// Compared whole with the message texts a run reports, so a new wording in the picker has to be
// repeated here.
const char* const kTooShort = "The name must be longer than 1 character.";
const char* const kNotFound = "Can't find name.";

// The picker is current and has read the address book.
const char* const kOpenPicker = "wait 100\nrequest 104\nwait 100\n";
// The wait gives the closing, and the save that goes with it, time to happen before the script
// goes on or ends.
const std::string kTapClose = Tap(picker::Close) + "wait 100\n";
const std::string kOpenKeypad = Tap(picker::SearchField) + "wait 50\n";
const std::string kTapSearch = Tap(picker::Search) + "wait 100\n";

// Types `text` on a fresh keypad, confirms it and searches.
std::string Search(const std::string& text) {
    std::string script = kOpenKeypad;
    // An empty text sends no type line, so the keypad is opened and confirmed with nothing typed.
    // That is a different road from kTapSearch alone, which never opens the keypad.
    if (!text.empty()) script += "type " + text + "\n";
    return script + "keypad done\nwait 50\n" + kTapSearch;
}

// A toggle, despite the name: on a row that is already ticked, as stored contacts in the book are,
// it takes the tick away. Cases that untick somebody use this same helper.
std::string Tick(const std::string& name) { return "tap-item " + name + "\nwait 50\n"; }

// The address book as a vCard file, handed to the launcher. An empty one is
// the phone's own book without contacts: a file the user names must hold
// cards.
void UseBook(Device& dev, const Book& book) {
    if (book.empty()) return;
    const auto path = dev.Data() / "book.vcf";
    std::ofstream out(path, std::ios::binary);
    for (const auto& p : book) {
        out << "BEGIN:VCARD\r\nVERSION:3.0\r\nN:" << p.name << ";;;;\r\nFN:" << p.name << "\r\n";
        if (p.phone) out << "TEL;TYPE=CELL:" << *p.phone << "\r\n";
        out << "END:VCARD\r\n";
    }
    dev.options = {"--contacts", path.string()};
}

// Makes the store and adds the contacts one by one in the given order. Repeated pairs become
// separate rows, which the case with Boris stored twice needs.
void Store(const Device& dev, const std::vector<std::pair<std::string, std::string>>& contacts) {
    MakeStore(dev);
    for (const auto& [name, phone] : contacts)
        dev.Sql("INSERT INTO EMERGENCY_CONTACT ( NAME, PHONE ) VALUES ( " + kvtest::SqlText(name) + ", " +
                kvtest::SqlText(phone) + " );");
}

// Looks at every form of the run, so it holds after the picker has closed too. Tests that expect
// unchanged rows need it: they would otherwise pass when the picker never opened.
bool PickerShown(const kvtest::RunResult& r) {
    const auto forms = r.Forms();
    return std::find(forms.begin(), forms.end(), "EmerContactListForm") != forms.end();
}

// The fixed order makes comparisons check the sequence of the rows and any duplicates, not just
// which contacts are there.
Rows Stored(const Device& dev) { return dev.Query("SELECT NAME, PHONE FROM EMERGENCY_CONTACT ORDER BY _ID"); }

const Book kAnnBobCarl = {{"Ann", "+15550101"}, {"Bob", "+15550102"}, {"Carl", "+15550103"}};

TEST(ContactPicker, ClosingStoresExactlyTheTickedContacts) {
    struct Case {
        const char* what;
        Book book;
        std::vector<std::pair<std::string, std::string>> stored;
        std::string actions;
        Rows expected;
    } cases[] = {
        {"stored Bob comes ticked; ticking Ann adds her after him",
         kAnnBobCarl,
         {{"Bob", "+15550102"}},
         Tick("Ann"),
         {{"Bob", "+15550102"}, {"Ann", "+15550101"}}},
        {"stored contacts the book no longer lists stay ticked where they were",
         kAnnBobCarl,
         {{"Dora", "+15550105"}, {"Bob", "+15550102"}, {"Ed", "+15550106"}},
         Tick("Ann"),
         {{"Dora", "+15550105"}, {"Bob", "+15550102"}, {"Ed", "+15550106"}, {"Ann", "+15550101"}}},
        {"a stored contact the book no longer lists is removed by unticking it",
         kAnnBobCarl,
         {{"Dora", "+15550105"}, {"Bob", "+15550102"}, {"Ed", "+15550106"}},
         Tick("Dora") + Tick("Ed"),
         {{"Bob", "+15550102"}}},
        {"a stored number the book no longer has stays ticked, and the new one is not",
         kAnnBobCarl,
         {{"Bob", "+15550999"}},
         Tick("Ann"),
         {{"Bob", "+15550999"}, {"Ann", "+15550101"}}},
        {"a changed number: ticking the new and unticking the old leaves one Bob",
         kAnnBobCarl,
         {{"Bob", "+15550999"}},
         Tick("Bob") + Tick("+15550999"),
         {{"Bob", "+15550102"}}},
        {"a changed number: both ticked, both stored",
         kAnnBobCarl,
         {{"Bob", "+15550999"}},
         Tick("Bob"),
         {{"Bob", "+15550999"}, {"Bob", "+15550102"}}},
        {"nothing changed keeps Bob", kAnnBobCarl, {{"Bob", "+15550102"}}, "", {{"Bob", "+15550102"}}},
        {"unticking the only contact removes it", kAnnBobCarl, {{"Bob", "+15550102"}}, Tick("Bob"), {}},
        {"an empty address book keeps every stored contact", {}, {{"Ann", "+1"}, {"Bob", "+2"}}, "",
         {{"Ann", "+1"}, {"Bob", "+2"}}},
        {"an empty address book lists the stored contacts to untick", {}, {{"Ann", "+1"}, {"Bob", "+2"}},
         Tick("Ann"), {{"Bob", "+2"}}},
        {"names match case-sensitively", kAnnBobCarl, {{"bob", "+15550102"}}, Tick("Bob"),
         {{"bob", "+15550102"}, {"Bob", "+15550102"}}},
        {"of two cards with one name only the stored number comes ticked",
         {{"Bob", "+15550201"}, {"Carl", "+15550103"}, {"Bob", "+15550202"}},
         {{"Bob", "+15550202"}},
         "",
         {{"Bob", "+15550202"}}},
        {"of two identical cards one stored row ticks one",
         {{"Bob", "+15550201"}, {"Bob", "+15550201"}},
         {{"Bob", "+15550201"}},
         "",
         {{"Bob", "+15550201"}}},
        {"a contact without a number is stored with an empty one", {{"Ann", std::nullopt}}, {}, Tick("Ann"),
         {{"Ann", ""}}},
        {"apostrophes and other scripts are stored exactly",
         {{"O'Brien", "+15550301"}, {"Zoë 王小明", "+15550302"}, {"Ann", "+15550101"}},
         {},
         Tick("O'Brien") + Tick("Zoë 王小明"),
         {{"O'Brien", "+15550301"}, {"Zoë 王小明", "+15550302"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Device dev;
        UseBook(dev, c.book);
        Store(dev, c.stored);
        auto r = dev.Run(kOpenPicker + c.actions + kTapClose);
        ASSERT_EQ(r.exitCode, 0) << r.stderrText;
        EXPECT_TRUE(PickerShown(r));
        EXPECT_TRUE(r.MessageTexts().empty());
        EXPECT_EQ(Stored(dev), c.expected);
    }
}

// Closing without a change of tick writes nothing: the stored rows keep
// their ids and their order (a second row of one contact and a contact the
// book does not list among them) and the file is as it was. A changed tick
// changes only its own row.
TEST(ContactPicker, AnUntouchedPickerWritesNothing) {
    const Rows stored = {{"4", "Carl", "+15550103"},  {"9", "Ann", "+15550101"},  {"12", "Dora", "+15550105"},
                         {"15", "Bob", "+15550102"}, {"21", "Bob", "+15550102"}};
    struct Case {
        const char* what;
        std::string actions;
        Rows expected;
    } cases[] = {
        {"opened and closed", "", stored},
        {"a search without a tick", Search("Bo"), stored},
        {"a tick taken back", Tick("Ann") + Tick("Ann"), stored},
        {"a contact the book does not list, unticked and ticked again", Tick("Dora") + Tick("Dora"), stored},
        {"Carl unticked: only his row goes",
         Tick("Carl"),
         {{"9", "Ann", "+15550101"}, {"12", "Dora", "+15550105"}, {"15", "Bob", "+15550102"},
          {"21", "Bob", "+15550102"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Device dev;
        UseBook(dev, kAnnBobCarl);
        MakeStore(dev);
        for (const auto& row : stored)
            dev.Sql("INSERT INTO EMERGENCY_CONTACT ( _ID, NAME, PHONE ) VALUES ( " + row[0] + ", " +
                    kvtest::SqlText(row[1]) + ", " + kvtest::SqlText(row[2]) + " );");
        // A first start brings the file up to this version's schema; what
        // the picker does is measured from there.
        ASSERT_EQ(dev.Run("wait 100\n").exitCode, 0);
        const std::string before = kvtest::ReadAll(dev.Db());
        auto r = dev.Run(kOpenPicker + c.actions + kTapClose);
        ASSERT_EQ(r.exitCode, 0) << r.stderrText;
        EXPECT_TRUE(r.MessageTexts().empty());
        // In the order the table gives them, as the guard reads them.
        EXPECT_EQ(dev.Query("SELECT _ID, NAME, PHONE FROM EMERGENCY_CONTACT"), c.expected);
        if (c.expected == stored) {
            EXPECT_TRUE(kvtest::ReadAll(dev.Db()) == before);
        }
    }
}

// A stored contact the book no longer lists comes after the book's contacts,
// ticked like them, with its stored name and number and an amber note under
// them; the book's own rows carry no note.
TEST(ContactPicker, AStoredContactTheBookNoLongerListsIsShownTickedWithANote) {
    Device dev;
    UseBook(dev, {{"Ann", "+15550101"}, {"Bob", "+15550102"}});
    Store(dev, {{"Dora", "+15550105"}, {"Ann", "+15550101"}});
    auto r = dev.Run(std::string(kOpenPicker) + "shot rows.png\n");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    Shot shot(dev.Shots() / "rows.png");
    ASSERT_TRUE(shot.Ok());
    const int firstRowTop = 98, rowHeight = 40;
    const auto top = [&](int row) { return firstRowTop + row * rowHeight; };
    const auto ambers = [&](int row) {
        int n = 0;
        for (int y = top(row) + 20; y < top(row) + rowHeight; ++y)
            for (int x = 0; x < 195; ++x) {
                const std::uint32_t p = shot.Pixel(x, y);
                const int red = (p >> 16) & 0xFF, green = (p >> 8) & 0xFF, blue = p & 0xFF;
                if (red > 200 && green > 140 && green < 220 && blue < 140) ++n;
            }
        return n;
    };
    // Ann (ticked), Bob, then Dora with the note.
    EXPECT_EQ(ambers(0), 0);
    EXPECT_EQ(ambers(1), 0);
    EXPECT_GT(ambers(2), 30);
    // Dora's check box looks like Ann's, Bob's does not.
    int differsFromAnn = 0, bobDiffers = 0;
    for (int y = 3; y < 35; ++y)
        for (int x = 195; x < 230; ++x) {
            differsFromAnn += shot.Pixel(x, top(2) + y) != shot.Pixel(x, top(0) + y);
            bobDiffers += shot.Pixel(x, top(1) + y) != shot.Pixel(x, top(0) + y);
        }
    EXPECT_EQ(differsFromAnn, 0);
    EXPECT_GT(bobDiffers, 0);
    // Nothing after Dora: the list's bare background.
    int drawn = 0;
    for (int y = top(3) + 2; y < top(3) + rowHeight; ++y)
        for (int x = 0; x < 230; ++x) drawn += shot.Pixel(x, y) != shot.Pixel(0, top(3) + 2);
    EXPECT_EQ(drawn, 0);
    r = dev.Run(std::string(kOpenPicker) + "tap-item +15550105\nwait 50\n" + kTapClose);
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_EQ(Stored(dev), (Rows{{"Ann", "+15550101"}}));
}

// The other tests ask for the picker with a request; this one takes the user's road by taps. The
// second MyInfoForm in the expected list is the return after closing, and Bob's row shows that he
// came ticked on this road too.
TEST(ContactPicker, ReachedFromPersonalInfoAndBackThere) {
    Device dev;
    UseBook(dev, kAnnBobCarl);
    Store(dev, {{"Bob", "+15550102"}});
    // Home, "Personal Info", "Emergency Contacts", then the popup's "Add".
    auto r = dev.Run("wait 100\n" + Tap(places::home::PersonalInfo) + "wait 300\n" + Tap(places::myinfo::Contacts) +
                     "wait 300\ntap-button Add\nwait 100\n" +
                     Tick("Carl") + kTapClose);
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_EQ(r.Forms(),
              (std::vector<std::string>{"MainForm", "MyInfoForm", "EmerContactListForm", "MyInfoForm"}));
    EXPECT_EQ(Stored(dev), (Rows{{"Bob", "+15550102"}, {"Carl", "+15550103"}}));
}

TEST(ContactPicker, TheTitleKeepsClearOfTheCloseButton) {
    Device dev;
    UseBook(dev, {});
    ASSERT_EQ(dev.Run("wait 100\nrequest 104\nwait 100\nshot picker.png\n").exitCode, 0);
    Shot shot(dev.Shots() / "picker.png");
    ASSERT_TRUE(shot.Ok());
    // The title's dark glyphs on the light title bar: none in the strip just
    // left of the Close button (which starts at x 182), some further left.
    auto dark = [&](int x0, int x1) {
        int n = 0;
        for (int y = 27; y < 49; ++y)
            for (int x = x0; x < x1; ++x)
                if ((shot.Pixel(x, y) & 0xff) < 0x60 && ((shot.Pixel(x, y) >> 16) & 0xff) < 0x60) ++n;
        return n;
    };
    EXPECT_GT(dark(8, 176), 100) << "the title is drawn";
    EXPECT_EQ(dark(176, 182), 0) << "the title runs up against the Close button";
}

TEST(ContactPicker, AnEmptyBookShowsEmptyAfterLoading) {
    // "Loading..." until the book has been read, then "Empty": the same for a
    // book without cards and for one that cannot be read.
    Device empty, unreadable;
    UseBook(empty, {});
    const auto folder = unreadable.Data() / "unreadable.vcf";
    // A folder at the path given as the card file: it exists but cannot be read as one.
    std::filesystem::create_directories(folder);
    unreadable.options = {"--contacts", folder.string()};
    // The first picture is taken 5 ms after the request, before the book has been read, the second
    // 100 ms later. A book read faster than that would make both pictures alike and fail the
    // comparison.
    const std::string script = "wait 100\nrequest 104\nwait 5\nshot loading.png\nwait 100\nshot loaded.png\n";
    ASSERT_EQ(empty.Run(script).exitCode, 0);
    ASSERT_EQ(unreadable.Run(script).exitCode, 0);
    Shot loading(empty.Shots() / "loading.png"), loaded(empty.Shots() / "loaded.png"),
        unreadableLoaded(unreadable.Shots() / "loaded.png");
    ASSERT_TRUE(loading.Ok() && loaded.Ok() && unreadableLoaded.Ok());
    // The list area, below the search field.
    EXPECT_FALSE(loading.SameInside(loaded, 0, 98, 240, 302));
    // Below the indicator bar, whose clock may have moved on.
    EXPECT_TRUE(loaded.SameInside(unreadableLoaded, places::screen::BelowStatusBar));
}

// Every tick and untick counts at the save, whether made in the whole list
// or in a search result, and whether the last search shows the contact.
TEST(ContactPicker, TicksSurviveSearches) {
    // Bob and Boris both match "Bo", so one search can show two rows, with Ann and Carl left out
    // of it.
    const Book book = {{"Ann", "+15550101"}, {"Bob", "+15550102"}, {"Boris", "+15550104"}, {"Carl", "+15550103"}};
    struct Case {
        const char* what;
        std::string actions;
        Rows expected;
    } cases[] = {
        {"made before a search that does not show them", Tick("Ann") + Tick("Carl") + Search("Bo") + Tick("Boris"),
         {{"Bob", "+15550102"}, {"Boris", "+15550104"}, {"Carl", "+15550103"}}},
        {"an untick shows again as unticked", Tick("Bob") + Search("Bob"), {{"Ann", "+15550101"}}},
        {"a tick shows again as ticked", Tick("Carl") + Search("Carl") + Tick("Carl"),
         {{"Ann", "+15550101"}, {"Bob", "+15550102"}}},
        {"made in an earlier search", Search("Bo") + Tick("Bob") + Tick("Boris") + Search("Carl") + Tick("Carl"),
         {{"Ann", "+15550101"}, {"Boris", "+15550104"}, {"Carl", "+15550103"}}},
        {"a failed search changes none", Tick("Ann") + Search("Zed") + "wait 1500\n", {{"Bob", "+15550102"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Device dev;
        UseBook(dev, book);
        // Ann and Bob come ticked, so tapping them unticks. In the first case Ann goes and Carl
        // joins in the whole list, then Boris joins in the result for "Bo", which leaves Bob,
        // Boris and Carl. In the third, Carl is tapped twice: had the search lost his first tick,
        // the second tap would tick him and he would be stored.
        Store(dev, {{"Ann", "+15550101"}, {"Bob", "+15550102"}});
        auto r = dev.Run(kOpenPicker + c.actions + kTapClose);
        ASSERT_EQ(r.exitCode, 0) << r.stderrText;
        EXPECT_EQ(Stored(dev), c.expected);
    }
}

// A book that cannot be read shows "Empty" like an empty one, leaves the
// stored contacts alone, and the run says which file it was.
TEST(ContactPicker, AnUnreadableBookChangesNothingAndIsNamed) {
    const auto fixture = [](const char* name) {
        return std::filesystem::path(KV_SOURCE_DIR) / "tests" / "platform" / "vcard" / name;
    };
    struct Case {
        const char* what;
        std::filesystem::path book;  // relative: made in the data folder
        const char* reason;
    } cases[] = {
        {"a file that is not there", "missing.vcf", "no such file"},
        {"random bytes", fixture("garbage.bin"), "no vCard in it"},
        {"text without a card", fixture("no-card.csv"), "no vCard in it"},
        {"a folder", "folder.vcf", "not a file"},
        {"a file of no bytes", "empty.vcf", "no vCard in it"},
        {"a file of blank lines", "blank.vcf", "no vCard in it"},
    };
    Device emptyBook;
    UseBook(emptyBook, {});
    const std::string script = std::string(kOpenPicker) + "shot loaded.png\n";
    ASSERT_EQ(emptyBook.Run(script).exitCode, 0);
    Shot empty(emptyBook.Shots() / "loaded.png");
    ASSERT_TRUE(empty.Ok());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Device dev;
        const std::filesystem::path book = c.book.is_absolute() ? c.book : dev.Data() / c.book;
        if (c.book == "folder.vcf") std::filesystem::create_directories(book);
        if (c.book == "empty.vcf") std::ofstream(book, std::ios::binary).flush();
        if (c.book == "blank.vcf") std::ofstream(book, std::ios::binary) << "\r\n \t\n";
        dev.options = {"--contacts", book.string()};
        Store(dev, {{"Ann", "+15550101"}, {"Dora", "+15550105"}});
        auto r = dev.Run(script + kTapClose);
        ASSERT_EQ(r.exitCode, 0) << r.stderrText;
        EXPECT_EQ(Stored(dev), (Rows{{"Ann", "+15550101"}, {"Dora", "+15550105"}}));
        Shot loaded(dev.Shots() / "loaded.png");
        ASSERT_TRUE(loaded.Ok());
        EXPECT_TRUE(loaded.SameInside(empty, places::screen::BelowStatusBar));
        EXPECT_NE(r.stderrText.find(book.string()), std::string::npos) << r.stderrText;
        const auto* event = r.First("contacts");
        ASSERT_NE(event, nullptr);
        EXPECT_EQ(event->Str("path"), book.string());
        EXPECT_EQ(event->Field("ok"), "false");
        EXPECT_EQ(event->Str("reason"), c.reason);
    }
}

TEST(ContactPicker, AUtf16ExportIsListedAndPicked) {
    Device dev;
    dev.options = {"--contacts",
                   (std::filesystem::path(KV_SOURCE_DIR) / "tests" / "platform" / "vcard" / "utf16le-bom.vcf").string()};
    Store(dev, {});
    // The picker's names are matched in UTF-8, whatever the file's encoding: \xc3\xab is the
    // letter ë. The space after it also ends the hex escape, which would swallow a following hex
    // digit.
    auto r = dev.Run(kOpenPicker + Tick("Zo\xc3\xab Lindqvist") + kTapClose);
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    // Unreadable books log this event with ok false, so its absence shows that the file was
    // accepted.
    EXPECT_EQ(r.First("contacts"), nullptr);
    EXPECT_EQ(Stored(dev), (Rows{{"Zo\xc3\xab Lindqvist", "+15550131"}}));
}

TEST(ContactPicker, ClosingASearchResultChangesOnlyTheContactsFound) {
    const Book book = {{"Ann", "+15550101"}, {"Bob", "+15550102"}, {"Boris", "+15550104"}, {"Carl", "+15550103"}};
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> stored;
        std::string actions;
        Rows expected;
    } cases[] = {
        {"Bob found and kept is stored once", {{"Bob", "+15550102"}}, Search("Bob"), {{"Bob", "+15550102"}}},
        {"Boris unticked goes, Ann not found stays",
         {{"Ann", "+15550101"}, {"Boris", "+15550104"}, {"Boris", "+15550104"}},
         Search("Bo") + Tick("Boris"),
         {{"Ann", "+15550101"}}},
        {"Bob ticked in the result joins Ann",
         {{"Ann", "+15550101"}},
         Search("Bo") + Tick("Bob"),
         {{"Ann", "+15550101"}, {"Bob", "+15550102"}}},
        {"a stored number the book no longer has is found by its name, after the book's, and unticked",
         {{"Bob", "+15550999"}, {"Ann", "+15550101"}},
         Search("bo") + Tick("Bob") + Tick("+15550999"),
         {{"Ann", "+15550101"}, {"Bob", "+15550102"}}},
        {"a name only the stored contacts hold is found there",
         {{"Dora", "+15550105"}, {"Ann", "+15550101"}},
         Search("DOR") + Tick("Dora"),
         {{"Ann", "+15550101"}}},
        {"a contact the book does not list, unticked before the search, goes",
         {{"Dora", "+15550105"}, {"Ann", "+15550101"}},
         Tick("Dora") + Search("Bo"),
         {{"Ann", "+15550101"}}},
        {"a second search replaces the first", {}, Search("Bo") + Search("Carl") + Tick("Carl"),
         {{"Carl", "+15550103"}}},
        {"the search ignores case, the ticks do not", {{"ann", "+15550101"}}, Search("AN"),
         {{"ann", "+15550101"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Device dev;
        UseBook(dev, book);
        Store(dev, c.stored);
        auto r = dev.Run(kOpenPicker + c.actions + kTapClose);
        ASSERT_EQ(r.exitCode, 0) << r.stderrText;
        EXPECT_TRUE(r.MessageTexts().empty());
        EXPECT_EQ(Stored(dev), c.expected);
    }
}

TEST(ContactPicker, SavingTheSameSearchTwiceKeepsOneRow) {
    Device dev;
    UseBook(dev, kAnnBobCarl);
    Store(dev, {});
    auto first = dev.Run(kOpenPicker + Search("Bob") + Tick("Bob") + kTapClose);
    ASSERT_EQ(first.exitCode, 0) << first.stderrText;
    // Works on the store the first run left behind. Bob comes ticked in the result and is not
    // tapped, so a save that added him without taking out his old row would leave two.
    auto second = dev.Run(kOpenPicker + Search("Bob") + kTapClose);
    ASSERT_EQ(second.exitCode, 0) << second.stderrText;
    EXPECT_EQ(Stored(dev), (Rows{{"Bob", "+15550102"}}));
}

TEST(ContactPicker, NamesThatCouldBreakTheStatementsAreSearchedAndStored) {
    const Book book = {{"O'Brien", "+15550301"}, {"Robert'); DROP TABLE EMERGENCY_CONTACT;--", "+15550302"}};
    Device dev;
    UseBook(dev, book);
    Store(dev, {{"O'Brien", "+15550301"}, {"Ann", "+15550101"}});
    // O'Brien comes ticked; unticking it in a search result removes it.
    auto r = dev.Run(kOpenPicker + Search("O'B") + Tick("O'Brien") + kTapClose);
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_EQ(Stored(dev), (Rows{{"Ann", "+15550101"}}));

    r = dev.Run(kOpenPicker + Search("Robert") + Tick("Robert'); DROP TABLE EMERGENCY_CONTACT;--") + kTapClose);
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    // Ann, whom the book does not list, stays first; the new tick follows.
    EXPECT_EQ(Stored(dev), (Rows{{"Ann", "+15550101"}, {"Robert'); DROP TABLE EMERGENCY_CONTACT;--", "+15550302"}}));
}

TEST(ContactPicker, SearchMessages) {
    const Rows bobThenAnn = {{"Bob", "+15550102"}, {"Ann", "+15550101"}};
    struct Case {
        const char* what;
        std::string search;
        const char* message;
        long long timeout;
        // Ticked after the box has gone: the list and its mode are those from
        // before the failed search.
        std::string tick;
        Rows expected;
    } cases[] = {
        {"one character", Search("B"), kTooShort, 2000, Tick("Ann"), bobThenAnn},
        {"nothing typed", kTapSearch, kTooShort, 2000, Tick("Ann"), bobThenAnn},
        {"an empty text after a real search", Search("Carl") + Search(""), kTooShort, 2000, Tick("Carl"),
         {{"Bob", "+15550102"}, {"Carl", "+15550103"}}},
        {"no match", Search("Zed"), kNotFound, 1000, Tick("Ann"), bobThenAnn},
        {"no match after a real search", Search("Carl") + Search("Zed"), kNotFound, 1000, Tick("Carl"),
         {{"Bob", "+15550102"}, {"Carl", "+15550103"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Device dev;
        UseBook(dev, kAnnBobCarl);
        Store(dev, {{"Bob", "+15550102"}});
        auto r = dev.Run(kOpenPicker + c.search + "wait 2500\n" + c.tick + kTapClose);
        ASSERT_EQ(r.exitCode, 0) << r.stderrText;
        EXPECT_EQ(r.MessageTexts(), std::vector<std::string>{c.message});
        const auto* box = r.Last("msgbox");
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->Int("style"), 0);
        EXPECT_EQ(box->Int("timeout"), c.timeout);
        EXPECT_EQ(Stored(dev), c.expected);
    }
}

TEST(ContactPicker, FieldKeepsTheLastSearchTextWhenTheKeypadReturnsNothing) {
    Device dev;
    UseBook(dev, kAnnBobCarl);
    Store(dev, {});
    // The keypad is opened twice, and the second time it is confirmed with nothing typed. The
    // picture taken after that must still show "Bob".
    auto r = dev.Run(std::string(kOpenPicker) + "shot hint.png\n" + kOpenKeypad + "type Bob\nshot keypad.png\n" +
                     "keypad done\nwait 50\nshot typed.png\n" + kOpenKeypad + "keypad done\nwait 50\nshot after.png\n");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    Shot hint(dev.Shots() / "hint.png"), keypad(dev.Shots() / "keypad.png"), typed(dev.Shots() / "typed.png"),
        after(dev.Shots() / "after.png");
    ASSERT_TRUE(hint.Ok() && typed.Ok() && after.Ok() && keypad.Ok());
    // The field's text area: the grey hint first, then the typed name.
    EXPECT_FALSE(hint.SameInside(typed, 2, 61, 194, 34));
    EXPECT_TRUE(typed.SameInside(after, 2, 61, 194, 34));
    // Makes sure the keypad really covered the screen while typing; if it had never opened, the
    // two pictures could be alike.
    EXPECT_FALSE(keypad.SameAs(typed));
}

TEST(ContactPicker, TheLastContactScrollsFullyIntoView) {
    // The first and the last row show the same contact, so they must look alike.
    Book book = {{"Same Name", "+15550100"}};
    // Twelve fillers between the two equal rows give 14 rows of 40 pixels, 560 in all, against the
    // 302 pixels of the list area, so the last row is out of sight until the list has moved 258
    // pixels.
    for (int i = 1; i <= 12; ++i) book.push_back({"Filler " + std::to_string(i), "+155502" + std::to_string(i)});
    book.push_back({"Same Name", "+15550100"});
    Device dev;
    UseBook(dev, book);
    Store(dev, {});
    std::string script = std::string(kOpenPicker) + "shot top.png\n";
    // Relies on six drags covering that distance and on the list stopping at its end; a drag too
    // many must not move it further.
    for (int i = 0; i < 6; ++i) script += places::Drag(picker::ListLow, picker::ListHigh) + "wait 50\n";
    auto r = dev.Run(script + "shot end.png\n");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    Shot top(dev.Shots() / "top.png"), end(dev.Shots() / "end.png");
    ASSERT_TRUE(top.Ok() && end.Ok());
    // The list starts right under the search field, and its last row must end
    // on the display's bottom edge, not below it.
    const int rowHeight = 40, firstRowTop = 98, lastRowTop = end.Height() - rowHeight;
    // Counted rather than stopped at the first, so that a failure tells a shifted row from a few
    // stray pixels.
    int differing = 0;
    for (int y = 0; y < rowHeight; ++y)
        for (int x = 0; x < 230; ++x)  // left of the scroll indicator
            if (top.Pixel(x, firstRowTop + y) != end.Pixel(x, lastRowTop + y)) ++differing;
    EXPECT_EQ(differing, 0);
}

// Closing must never drop stored contacts because the list could not show
// the address book.
TEST(ContactPicker, ClosingKeepsStoredContactsWhenTheBookWasNotShown) {
    struct Case {
        const char* what;
        bool unreadableBook;
        // The complete script with its own opening, because here the waits are the point: 5 ms
        // after the request or after the tap on Search, the list is not filled yet when Close is
        // tapped.
        std::string script;
    } cases[] = {
        {"address book cannot be read", true, std::string(kOpenPicker) + kTapClose},
        {"closed before the book was read", false, std::string("wait 100\nrequest 104\nwait 5\n") + kTapClose},
        {"closed while a search result is being filled", false,
         kOpenPicker + kOpenKeypad + "type Bob\nkeypad done\nwait 50\n" + Tap(picker::Search) + "wait 5\n" +
             kTapClose},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Device dev;
        UseBook(dev, kAnnBobCarl);
        if (c.unreadableBook) {
            // A folder where the card file should be.
            const auto folder = dev.Data() / "unreadable.vcf";
            std::filesystem::create_directories(folder);
            // Takes the place of the readable book that UseBook has just set.
            dev.options = {"--contacts", folder.string()};
        }
        // Ann is in the book and Dora is not. If a list not yet filled counted as nothing ticked,
        // Ann would be the one to disappear.
        Store(dev, {{"Ann", "+15550101"}, {"Dora", "+15550105"}});
        auto r = dev.Run(c.script);
        ASSERT_EQ(r.exitCode, 0) << r.stderrText;
        EXPECT_TRUE(PickerShown(r));
        EXPECT_EQ(Stored(dev), (Rows{{"Ann", "+15550101"}, {"Dora", "+15550105"}}));
    }
}

TEST(ContactPicker, AFailedSaveKeepsTheStoredContacts) {
    Device dev;
    UseBook(dev, kAnnBobCarl);
    // The store has to exist before the trigger, which is attached to its contact table.
    Store(dev, {{"Ann", "+15550101"}, {"Dora", "+15550105"}});
    // The store refuses one of the new rows.
    dev.Sql("CREATE TRIGGER refuse_carl BEFORE INSERT ON EMERGENCY_CONTACT WHEN NEW.NAME = 'Carl' "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    // RAISE(ABORT) undoes only the refused statement. Bob precedes Carl in the book, so his row
    // may already be written when Carl is refused; the expected rows demand that it is taken back
    // and that Ann and Dora are not lost.
    auto r = dev.Run(kOpenPicker + Tick("Bob") + Tick("Carl") + kTapClose);
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_EQ(Stored(dev), (Rows{{"Ann", "+15550101"}, {"Dora", "+15550105"}}));
}

TEST(ContactPicker, SameNameInASearchResultKeepsTheTickedOne) {
    Device dev;
    // Two cards differ only in their number, so a save that went by name alone could store both,
    // or the wrong one.
    UseBook(dev, {{"Bob", "+15550201"}, {"Bob", "+15550202"}, {"Ann", "+15550101"}});
    Store(dev, {});
    // tap-item ticks the first row showing the name.
    auto r = dev.Run(kOpenPicker + Search("Bob") + Tick("Bob") + kTapClose);
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_EQ(Stored(dev), (Rows{{"Bob", "+15550201"}}));
}

}  // namespace

// A long list makes its rows as they come into view and lets go of those
// long out of it: far down, and back at the top after that, each row shows
// and ticks its own contact.
TEST(ContactPicker, RowsFarDownAndBackShowAndTickTheirOwnContacts) {
    Book book;
    for (int i = 0; i < 1000; ++i) book.push_back({"Person " + std::to_string(i), "+1555" + std::to_string(1000000 + i)});
    Device dev;
    UseBook(dev, book);
    Store(dev, {{"Person 7", "+15551000007"}});
    // 500 rows down (the drag shows every row on its way), then back to the top.
    const std::string script = std::string(kOpenPicker) + "shot top.png\ndrag 120 390 120 -19610\nwait 50\n" +
                               Tick("Person 503") + "drag 120 110 120 20110\nwait 50\nshot back.png\n" +
                               Tick("Person 2");
    auto r = dev.Run(script + kTapClose);
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_TRUE(r.MessageTexts().empty());
    Shot top(dev.Shots() / "top.png"), back(dev.Shots() / "back.png");
    ASSERT_TRUE(top.Ok() && back.Ok());
    EXPECT_TRUE(top.SameInside(back, 0, 98, 240, 302)) << "the rows made again look as they did";
    EXPECT_EQ(Stored(dev), (Rows{{"Person 7", "+15551000007"}, {"Person 2", "+15551000002"}, {"Person 503", "+15551000503"}}));
}
