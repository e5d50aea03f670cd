// Start-up: the settings store is made once and then left alone.
#include "StoreSetup.h"
#include "support/Files.h"
#include "support/Places.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

using kvtest::Device;
using Rows = std::vector<std::vector<std::string>>;

namespace {

Rows Tables(const Device& dev) {
    return dev.Query("select name from sqlite_master where type = 'table' and name not like 'sqlite_%' order by name");
}

const Rows kInitialRow = {{"1", "0", "0", "0", "0", "1"}};

TEST(Startup, FirstStartMakesBothTablesAndTheInitialRow) {
    Device dev;
    auto r = dev.Run("wait 100\n");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_EQ(r.Forms(), std::vector<std::string>{"MainForm"});
    EXPECT_EQ(Tables(dev), (Rows{{"EMERGENCY_CONTACT"}, {"PIN_ATTEMPTS"}, {"PrivateInfo"}}));
    EXPECT_EQ(dev.Query("select * from PrivateInfo"), kInitialRow);
    EXPECT_TRUE(dev.Query("select * from EMERGENCY_CONTACT").empty());
}

TEST(Startup, LaterStartsChangeNothingInTheStore) {
    Device dev;
    ASSERT_EQ(dev.Run("wait 10\n").exitCode, 0);
    // What the user set up meanwhile, names with quotes and other scripts included.
    dev.Sql("UPDATE PrivateInfo SET PASSWORD = '$argon2id$v=19$m=19456,t=2,p=1$c2FsdA$aGFzaA', "
            "EMER_SOUND_IDX = '3', EMER_MSG = 'Help, it''s me', SENSOR_ADJUST = '1', MSG_POPUP = '0';"
            "INSERT INTO EMERGENCY_CONTACT ( NAME, PHONE ) VALUES ( 'O''Brien', '+15550100' );"
            "INSERT INTO EMERGENCY_CONTACT ( NAME, PHONE ) VALUES ( 'Zoë 王小明', '+15550101' );"
            "INSERT INTO EMERGENCY_CONTACT ( NAME, PHONE ) VALUES ( 'Ann', '+15550102' );");
    const Rows settings = dev.Query("select * from PrivateInfo");
    const Rows contacts = dev.Query("select * from EMERGENCY_CONTACT");
    ASSERT_EQ(contacts.size(), 3u);

    for (int run = 0; run < 2; ++run) {
        auto r = dev.Run("wait 10\n");
        ASSERT_EQ(r.exitCode, 0) << r.stderrText;
        EXPECT_EQ(dev.Query("select * from PrivateInfo"), settings);
        EXPECT_EQ(dev.Query("select * from EMERGENCY_CONTACT"), contacts);
    }
    EXPECT_EQ(contacts[0][1], "O'Brien");
    EXPECT_EQ(contacts[1][1], "Zoë 王小明");
}

TEST(Startup, EmptySettingsTableGetsTheInitialRow) {
    Device dev;
    dev.Sql(kvtest::StoreSql(std::nullopt, {{"Ann", "+15550100"}}));
    ASSERT_EQ(dev.Run("wait 10\n").exitCode, 0);
    EXPECT_EQ(dev.Query("select * from PrivateInfo"), kInitialRow);
    EXPECT_EQ(dev.Query("select NAME from EMERGENCY_CONTACT"), (Rows{{"Ann"}}));
}

TEST(Startup, MissingContactTableIsAddedAndSettingsKept) {
    Device dev;
    dev.Sql(std::string(kvtest::SETTINGS_TABLE_SQL) + kvtest::SettingsRowSql({"1234", "2", "0", "3", "0"}));
    ASSERT_EQ(dev.Run("wait 10\n").exitCode, 0);
    EXPECT_EQ(Tables(dev), (Rows{{"EMERGENCY_CONTACT"}, {"PIN_ATTEMPTS"}, {"PrivateInfo"}}));
    EXPECT_EQ(dev.Query("select * from PrivateInfo"), (Rows{{"1", "1234", "2", "0", "3", "0"}}));
}

const char* const kStoreReset =
    "Your settings could not be read and have been reset. Please set them up again under Personal Info.";

// A store damaged beyond reading still holds what the user set up: it is kept
// beside, byte for byte, under the time it was found; a fresh store takes its
// place so settings can be made and kept again, and the home screen says so
// once.
// The wrong-PIN count of the PIN screens is a table of its own, added to a
// store an older version made; nothing that was there changes.
TEST(Startup, AStoreOfAnOlderVersionGetsTheWrongPinTableAndKeepsTheRest) {
    Device dev;
    kvtest::SettingsRow settings;
    settings.password = "1357";
    settings.emerMsg = "Call me";
    dev.Sql(kvtest::StoreSql(settings, {{"Ann", "+15550100"}, {"Bob", "+15550101"}}));
    const Rows before = dev.Query("select * from PrivateInfo");
    const Rows contacts = dev.Query("select * from EMERGENCY_CONTACT");
    for (int run = 0; run < 2; ++run) {
        auto r = dev.Run("wait 10\n");
        ASSERT_EQ(r.exitCode, 0) << r.stderrText;
        EXPECT_EQ(Tables(dev), (Rows{{"EMERGENCY_CONTACT"}, {"PIN_ATTEMPTS"}, {"PrivateInfo"}}));
        EXPECT_EQ(dev.Query("select * from PrivateInfo"), before);
        EXPECT_EQ(dev.Query("select * from EMERGENCY_CONTACT"), contacts);
        EXPECT_TRUE(dev.Query("select * from PIN_ATTEMPTS").empty());
    }
}

TEST(Startup, DamagedStoreIsMovedAsideByteForByteAndAFreshOneMade) {
    Device dev;
    dev.options = {"--clock", "2011-03-05 09:07:04"};
    std::filesystem::create_directories(dev.Home());
    std::string garbage = "this is not a database\n";
    for (int i = 0; i < 300; ++i) garbage += static_cast<char>((i * 37) & 0xFF);
    { std::ofstream(dev.Db(), std::ios::binary) << garbage; }

    auto r = dev.Run("wait 100\nshot notice.png\nwait 4000\n");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_EQ(r.Forms(), std::vector<std::string>{"MainForm"});
    EXPECT_EQ(r.MessageTexts(), std::vector<std::string>{kStoreReset});
    ASSERT_NE(r.First("msgbox"), nullptr);
    EXPECT_EQ(r.First("msgbox")->Int("timeout"), 4000);
    // Over the home screen, not over a blank display: the Emergency button shows below the box.
    kvtest::Shot shot(dev.Shots() / "notice.png");
    ASSERT_TRUE(shot.Ok());
    EXPECT_GT(shot.CountNonBlack(330, 370), 2000);

    const auto aside = dev.Home() / "kelvora.db.damaged-20110305-090704";
    EXPECT_EQ(kvtest::ReadAll(aside), garbage);
    EXPECT_EQ(Tables(dev), (Rows{{"EMERGENCY_CONTACT"}, {"PIN_ATTEMPTS"}, {"PrivateInfo"}}));
    EXPECT_EQ(dev.Query("select * from PrivateInfo"), kInitialRow);

    // Told once: the next start finds a healthy store and says nothing, and
    // what was set aside stays.
    r = dev.Run("wait 100\n" + places::Tap(places::home::Start) + "wait 4500\n");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_EQ(r.MessageTexts().size(), 1u);
    EXPECT_NE(r.MessageTexts().at(0), kStoreReset) << "the Start check's own message";
    EXPECT_EQ(kvtest::ReadAll(aside), garbage);
}

// Only a file that is not a database or is damaged is set aside: a healthy
// store, an empty file, or something that is not a file at all stays put,
// and nothing is said.
TEST(Startup, OnlyADamagedStoreIsSetAside) {
    const struct {
        const char* name;
        std::function<void(const Device&)> arrange;
    } cases[] = {
        {"healthy store", [](const Device& d) { kvtest::MakeStore(d, "1234", "2"); }},
        {"empty file", [](const Device& d) { std::ofstream(d.Db(), std::ios::binary); }},
        {"a folder in its place", [](const Device& d) { std::filesystem::create_directories(d.Db()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Device dev;
        std::filesystem::create_directories(dev.Home());
        c.arrange(dev);
        auto r = dev.Run("wait 100\n");
        ASSERT_EQ(r.exitCode, 0) << r.stderrText;
        EXPECT_TRUE(r.MessageTexts().empty());
        for (const auto& entry : std::filesystem::directory_iterator(dev.Home()))
            EXPECT_EQ(entry.path().filename().string().find("damaged"), std::string::npos) << entry.path();
    }
}

}  // namespace
