// A confirmed setting that could not be written is told, never passed off as
// stored: every popup OK that writes, and the contact picker's save, on a
// store that is full or read-only.
#include "GuardScenario.h"
#include "StoreSetup.h"
#include "support/Places.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Rows = std::vector<std::vector<std::string>>;
using Strings = std::vector<std::string>;
using places::Tap;

// Personal information screen, from the home screen.
std::string ToMyInfo() { return "wait 100\n" + Tap(places::home::PersonalInfo) + "wait 300\n"; }

struct Case {
    const char* name;
    guardtest::Store store;
    std::string script;    // ends with the OK (or Close) that writes
    const char* notSaved;  // the box it then shows
    const char* query;     // what it writes
    Rows stored;           // that row after a write that worked
};

std::vector<Case> Cases() {
    guardtest::Store plain;
    guardtest::Store withNotice;
    withNotice.msgPopup = "1";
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
         "Info setting not saved", "select MSG_POPUP from PrivateInfo", {{"0"}}},
        {"sensitivity", plain,
         guardtest::ToGuardScreen() + guardtest::kOpenPanel + "wait 300\n" + guardtest::kTapSensor +
             "wait 300\ntap-button Low\ntap-button OK\n",
         "Sensitivity not saved", "select SENSOR_ADJUST from PrivateInfo", {{"3"}}},
        {"contact picker", plain,
         "wait 100\nrequest 104\nwait 100\ntap-item Bob\nwait 50\n" + Tap(places::picker::Close),
         "Emergency contacts not saved", "select NAME, PHONE from EMERGENCY_CONTACT order by _ID",
         {{"Ann", "+15550100"}, {"Bob", "+15550101"}}},
    };
}

void Arrange(kvtest::Device& dev, const Case& c) {
    guardtest::Arrange(dev, c.store);
    const auto book = dev.Data() / "book.vcf";
    std::ofstream(book) << "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann\r\nTEL:+15550100\r\nEND:VCARD\r\n"
                           "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Bob\r\nTEL:+15550101\r\nEND:VCARD\r\n";
    dev.options = {"--contacts", book.string()};
}

TEST(UnsavedSettings, AWriteThatFailsIsToldAndChangesNothing) {
    // Permission bits do not stop root; a file size limit stops everyone.
    const struct {
        const char* name;
        bool full;
    } stores[] = {{"storage full", true}, {"read-only store", false}};
    for (const auto& where : stores) {
        if (!where.full && ::geteuid() == 0) continue;
        for (const Case& c : Cases()) {
            SCOPED_TRACE(std::string(where.name) + ", " + c.name);
            kvtest::Device dev;
            Arrange(dev, c);
            const Rows before = dev.Query(c.query);
            if (where.full) dev.fileSizeLimit = 0;
            else std::filesystem::permissions(dev.Db(), std::filesystem::perms::owner_read,
                                              std::filesystem::perm_options::replace);

            auto r = dev.Run(c.script + "wait 2500\n");
            ASSERT_EQ(r.exitCode, 0) << r.stderrText;
            const Strings texts = r.MessageTexts();
            ASSERT_FALSE(texts.empty());
            EXPECT_EQ(texts.back(), c.notSaved);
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
        auto r = dev.Run(c.script + "wait 2500\n");
        ASSERT_EQ(r.exitCode, 0) << r.stderrText;
        for (const auto& text : r.MessageTexts()) EXPECT_EQ(text.find("not saved"), std::string::npos) << text;
        EXPECT_EQ(dev.Query(c.query), c.stored);
    }
}

}  // namespace
