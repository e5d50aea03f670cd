// Start-up: the settings store is made once and then left alone.
#include "StoreSetup.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using kvtest::Device;
using Rows = std::vector<std::vector<std::string>>;

namespace {

std::string ReadBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

Rows Tables(const Device& dev) {
    return dev.Query("select name from sqlite_master where type = 'table' and name not like 'sqlite_%' order by name");
}

const Rows kInitialRow = {{"1", "0", "0", "0", "0", "1"}};

TEST(Startup, FirstStartMakesBothTablesAndTheInitialRow) {
    Device dev;
    auto r = dev.Run("wait 100\n");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_EQ(r.Forms(), std::vector<std::string>{"MainForm"});
    EXPECT_EQ(Tables(dev), (Rows{{"EMERGENCY_CONTACT"}, {"PrivateInfo"}}));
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
    dev.Sql("CREATE TABLE PrivateInfo ( _ID INTEGER PRIMARY KEY AUTOINCREMENT, PASSWORD VARCHAR(4), "
            "EMER_SOUND_IDX VARCHAR(1), EMER_MSG VARCHAR(100), SENSOR_ADJUST VARCHAR(1), MSG_POPUP VARCHAR(1) );"
            "CREATE TABLE EMERGENCY_CONTACT ( _ID INTEGER PRIMARY KEY AUTOINCREMENT, NAME VARCHAR(20), "
            "PHONE VARCHAR(20) );"
            "INSERT INTO EMERGENCY_CONTACT ( NAME, PHONE ) VALUES ( 'Ann', '+15550100' );");
    ASSERT_EQ(dev.Run("wait 10\n").exitCode, 0);
    EXPECT_EQ(dev.Query("select * from PrivateInfo"), kInitialRow);
    EXPECT_EQ(dev.Query("select NAME from EMERGENCY_CONTACT"), (Rows{{"Ann"}}));
}

TEST(Startup, MissingContactTableIsAddedAndSettingsKept) {
    Device dev;
    dev.Sql("CREATE TABLE PrivateInfo ( _ID INTEGER PRIMARY KEY AUTOINCREMENT, PASSWORD VARCHAR(4), "
            "EMER_SOUND_IDX VARCHAR(1), EMER_MSG VARCHAR(100), SENSOR_ADJUST VARCHAR(1), MSG_POPUP VARCHAR(1) );"
            "INSERT INTO PrivateInfo VALUES ('1', '1234', '2', '0', '3', '0');");
    ASSERT_EQ(dev.Run("wait 10\n").exitCode, 0);
    EXPECT_EQ(Tables(dev), (Rows{{"EMERGENCY_CONTACT"}, {"PrivateInfo"}}));
    EXPECT_EQ(dev.Query("select * from PrivateInfo"), (Rows{{"1", "1234", "2", "0", "3", "0"}}));
}

// A store that cannot be read still holds the user's settings: it is kept as
// it is, and the application starts on its defaults.
TEST(Startup, UnreadableStoreIsKeptByteForByteAndTheHomeScreenShows) {
    Device dev;
    std::filesystem::create_directories(dev.Home());
    std::string garbage = "this is not a database\n";
    for (int i = 0; i < 300; ++i) garbage += static_cast<char>((i * 37) & 0xFF);
    { std::ofstream(dev.Db(), std::ios::binary) << garbage; }

    // Start is refused (no settings can be read); the store stays untouched.
    auto r = dev.Run("wait 100\ntap 120 130\nwait 4500\n");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_EQ(r.Forms(), std::vector<std::string>{"MainForm"});
    EXPECT_EQ(r.MessageTexts().size(), 1u);
    EXPECT_EQ(ReadBytes(dev.Db()), garbage);
    for (const auto& entry : std::filesystem::directory_iterator(dev.Home()))
        EXPECT_FALSE(entry.path().filename().string().starts_with("kelvora.db-")) << entry.path();
}

}  // namespace
