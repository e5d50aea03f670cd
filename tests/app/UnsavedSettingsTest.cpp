// A confirmed setting that could not be written is told, never passed off as
// stored: every popup OK that writes, the contact picker's save and the new
// PIN, on a store that is full, read-only or held by another process.
#include "GuardScenario.h"
#include "StoreSetup.h"
#include "support/HeldStore.h"
#include "support/Places.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Rows = std::vector<std::vector<std::string>>;
using Strings = std::vector<std::string>;
using places::Tap;
using places::TapDigits;

// Personal information screen, from the home screen.
std::string ToMyInfo() { return "wait 100\n" + Tap(places::home::PersonalInfo) + "wait 300\n"; }

struct Case {
    const char* name;
    guardtest::Store store;
    std::string script;    // ends with the OK (or Close) that writes
    const char* notSaved;  // the box it then shows
    const char* query;     // what it writes
    Rows stored;           // that row after a write that worked; empty: any new value
    // The same OK reached without the reads on the way (the Start check and
    // the PIN), for a store that cannot be read at all; "": the script itself.
    std::string direct = "";
    // What a store that cannot even be read shows instead; nullptr: notSaved.
    const char* unreadable = nullptr;
    // The OK is only offered after a read worked (the notice shows only when
    // the store says so).
    bool needsRead = false;
};

std::vector<Case> Cases() {
    guardtest::Store plain;
    guardtest::Store withNotice;
    withNotice.msgPopup = "1";
    const std::string toGuard = "wait 100\nrequest 105\nwait 300\n";
    return {
        {"alert sound", plain,
         ToMyInfo() + Tap(places::myinfo::Sounds) + "wait 300\ntap-button Police siren\ntap-button OK\n",
         "Alert sound not saved", "select EMER_SOUND_IDX from PrivateInfo", {{"3"}}},
        {"emergency message", plain,
         ToMyInfo() + Tap(places::myinfo::Message) + "wait 300\n" + Tap(places::myinfo::MessageField) +
             "type Call me\nkeypad done\nwait 100\ntap-button OK\n",
         "Emergency message not saved", "select EMER_MSG from PrivateInfo", {{"Call me"}}},
        {"guard notice", withNotice,
         guardtest::ToGuardScreen() + "wait 500\ntap-button Hide this info.\ntap-button OK\n",
         "Info setting not saved", "select MSG_POPUP from PrivateInfo", {{"0"}}, "", nullptr, true},
        {"sensitivity", plain,
         guardtest::ToGuardScreen() + guardtest::kOpenPanel + "wait 300\n" + guardtest::kTapSensor +
             "wait 300\ntap-button Low\ntap-button OK\n",
         "Sensitivity not saved", "select SENSOR_ADJUST from PrivateInfo", {{"3"}},
         toGuard + guardtest::kOpenPanel + "wait 300\n" + guardtest::kTapSensor +
             "wait 300\ntap-button Low\ntap-button OK\n"},
        {"contact picker", plain,
         "wait 100\nrequest 104\nwait 100\ntap-item Bob\nwait 50\n" + Tap(places::picker::Close),
         "Emergency contacts not saved", "select NAME, PHONE from EMERGENCY_CONTACT order by _ID",
         {{"Ann", "+15550100"}, {"Bob", "+15550101"}}},
        // The current PIN is asked for first, so a store that cannot be read
        // never gets as far as the new one.
        {"new PIN", plain,
         "wait 100\nrequest 103\nwait 1100\n" + TapDigits("1234") + "wait 1100\n" + TapDigits("2580") +
             "wait 1100\n" + TapDigits("2580"),
         "Password not saved", "select PASSWORD from PrivateInfo", {}, "",
         "Settings could not be read. Try again."},
    };
}

void Arrange(kvtest::Device& dev, const Case& c) {
    guardtest::Arrange(dev, c.store);
    const auto book = dev.Data() / "book.vcf";
    std::ofstream(book) << "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann\r\nTEL:+15550100\r\nEND:VCARD\r\n"
                           "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Bob\r\nTEL:+15550101\r\nEND:VCARD\r\n";
    dev.options = {"--contacts", book.string()};
}

enum class Where { FULL, READ_ONLY, HELD_FOR_WRITING, HELD_EXCLUSIVELY };

TEST(UnsavedSettings, AWriteThatFailsIsToldAndChangesNothing) {
    // Permission bits do not stop root; a file size limit stops everyone.
    // Another process's lock: readers still get in past BEGIN IMMEDIATE, not
    // past BEGIN EXCLUSIVE.
    const struct {
        const char* name;
        Where where;
    } stores[] = {{"storage full", Where::FULL},
                  {"read-only store", Where::READ_ONLY},
                  {"held for writing", Where::HELD_FOR_WRITING},
                  {"held exclusively", Where::HELD_EXCLUSIVELY}};
    for (const auto& store : stores) {
        if (store.where == Where::READ_ONLY && ::geteuid() == 0) continue;
        const bool unreadable = store.where == Where::HELD_EXCLUSIVELY;
        for (const Case& c : Cases()) {
            if (unreadable && c.needsRead) continue;
            SCOPED_TRACE(std::string(store.name) + ", " + c.name);
            kvtest::Device dev;
            Arrange(dev, c);
            const Rows before = dev.Query(c.query);
            std::optional<kvtest::HeldStore> held;
            if (store.where == Where::FULL) dev.fileSizeLimit = 0;
            if (store.where == Where::READ_ONLY)
                std::filesystem::permissions(dev.Db(), std::filesystem::perms::owner_read,
                                             std::filesystem::perm_options::replace);
            if (store.where == Where::HELD_FOR_WRITING) held.emplace(dev.Db(), "BEGIN IMMEDIATE");
            if (unreadable) held.emplace(dev.Db(), "BEGIN EXCLUSIVE");
            if (held) {
                ASSERT_TRUE(held->Held());
            }

            auto r = dev.Run((unreadable && !c.direct.empty() ? c.direct : c.script) + "wait 2500\n");
            held.reset();
            ASSERT_EQ(r.exitCode, 0) << r.stderrText;
            const Strings texts = r.MessageTexts();
            ASSERT_FALSE(texts.empty());
            EXPECT_EQ(texts.back(), unreadable && c.unreadable != nullptr ? c.unreadable : c.notSaved);
            EXPECT_EQ(r.Last("msgbox")->Int("timeout"), 2000);
            EXPECT_EQ(dev.Query(c.query), before);
        }
    }
}

// The same steps with room to write store the change and say nothing of it.
TEST(UnsavedSettings, AWriteThatWorksIsStoredWithoutABox) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        kvtest::Device dev;
        Arrange(dev, c);
        const Rows before = dev.Query(c.query);
        auto r = dev.Run(c.script + "wait 2500\n");
        ASSERT_EQ(r.exitCode, 0) << r.stderrText;
        for (const auto& text : r.MessageTexts()) EXPECT_EQ(text.find("not saved"), std::string::npos) << text;
        if (c.stored.empty()) {
            EXPECT_NE(dev.Query(c.query), before);
        } else {
            EXPECT_EQ(dev.Query(c.query), c.stored);
        }
    }
}

}  // namespace
