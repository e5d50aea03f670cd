// The settings store on a real SQLite file: what a read tells apart, values
// stored exactly as given, and a change of the contacts that keeps the old
// list unless it is committed.
#include "SettingsStore.h"
#include "support/StoreFixture.h"
#include "support/TestDevice.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using Osp::Base::String;
using Found = SettingsStore::Found;
using Rows = std::vector<std::vector<std::string>>;

// Reads the file over a read-only connection of its own, so it sees only what the store has
// committed. A failed open or a statement that does not prepare gives no rows, just like an empty
// result; the tests here expect at least one row each time, so such a failure still shows.
Rows Query(const std::filesystem::path& db, const std::string& sql) {
    Rows rows;
    sqlite3* handle = nullptr;
    if (sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(handle, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                std::vector<std::string> row;
                for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
                    const unsigned char* text = sqlite3_column_text(stmt, c);
                    row.push_back(text == nullptr ? "NULL" : reinterpret_cast<const char*>(text));
                }
                rows.push_back(row);
            }
        }
        // Also reached when the prepare failed: stmt is then null, and finalizing null does
        // nothing.
        sqlite3_finalize(stmt);
    }
    // Outside the check on purpose, since a failed open usually still yields a handle that has to
    // be closed.
    sqlite3_close(handle);
    return rows;
}

class SettingsStoreTest : public ::testing::Test {
protected:
    std::filesystem::path File() const { return dev.HomeDir() / "kelvora.db"; }
    // A failed ASSERT returns from this helper only: the test is marked failed, but its body runs
    // on.
    void Arrange(const std::string& sql) { ASSERT_TRUE(kvtest::WriteStore(File(), sql)); }

    // Declared before the store, so the device is there when the store is built and outlives it.
    kvtest::TestDevice dev;
    SettingsStore store;
};

TEST_F(SettingsStoreTest, ReadsTellAMissingStoreAnEmptyTableAndRows) {
    SettingsStore::Settings settings;
    std::vector<SettingsStore::Contact> contacts;
    EXPECT_EQ(store.ReadSettings(settings), Found::NOT_OPENED);
    EXPECT_EQ(store.ReadContacts(contacts), Found::NOT_OPENED);

    Arrange(kvtest::StoreSql(std::nullopt));
    EXPECT_EQ(store.ReadSettings(settings), Found::NO_ROWS);
    EXPECT_EQ(store.ReadContacts(contacts), Found::NO_ROWS);
    EXPECT_FALSE(store.CheckContacts().readable);

    // Adds rows to the file made above, whose tables these inserts need. Bob's number is a single
    // blank, which comes back untrimmed below and does not keep the contacts from being ready.
    Arrange(kvtest::SettingsRowSql({"1234", "3", "Help", "1", "0"}) +
            kvtest::ContactRowSql({"Ann", "+15550100"}) + kvtest::ContactRowSql({"Bob", " "}));
    ASSERT_EQ(store.ReadSettings(settings), Found::ROWS);
    EXPECT_EQ(settings.password, String(L"1234"));
    EXPECT_EQ(settings.AlarmSound(), 3);
    EXPECT_EQ(settings.EmergencyMessage(), String(L"Help"));
    EXPECT_EQ(settings.Sensitivity(), 1);
    EXPECT_EQ(settings.msgPopup, String(L"0"));
    ASSERT_EQ(store.ReadContacts(contacts), Found::ROWS);
    ASSERT_EQ(contacts.size(), 2u);
    EXPECT_EQ(contacts[1].name, String(L"Bob"));
    EXPECT_EQ(contacts[0].id + 1, contacts[1].id);
    EXPECT_TRUE(store.CheckContacts().Ready());
    EXPECT_EQ(store.ReadPhoneNumbers(), (std::vector<String>{L"+15550100", L" "}));
}

TEST_F(SettingsStoreTest, AFileThatIsNotAStoreFailsItsReadsAndIsSetAside) {
    // The unnamed stream closes at the end of the statement, so the text is on disk before the
    // store reads it.
    std::ofstream(File()) << "not a database at all, just some text that fills a page";
    SettingsStore::Settings settings;
    EXPECT_NE(store.ReadSettings(settings), Found::ROWS);
    EXPECT_TRUE(store.MoveAsideIfDamaged());
    EXPECT_FALSE(store.Exists());
}

TEST_F(SettingsStoreTest, SettingsAreStoredExactlyAsGiven) {
    ASSERT_TRUE(store.CreateTables());
    ASSERT_TRUE(store.HasSettingsRow()) << "a new store comes with its first row";
    // The row's id comes first, then password, sound, message, sensitivity and popup.
    EXPECT_EQ(Query(File(), "select * from PrivateInfo"), (Rows{{"1", "0", "0", "0", "0", "1"}}));

    // Pasted into a statement, the quote would end the literal and the rest would run as SQL; it
    // has to come back character for character.
    const String message(L"It's me'); DROP TABLE PrivateInfo; --");
    EXPECT_TRUE(store.WriteSetting(SettingsStore::EMER_MSG, message));
    EXPECT_TRUE(store.WriteSetting(SettingsStore::SENSOR_ADJUST, L"3"));
    EXPECT_TRUE(store.SettingIs(SettingsStore::EMER_MSG, message));
    EXPECT_FALSE(store.SettingIs(SettingsStore::PASSWORD, message));
    EXPECT_EQ(Query(File(), "select EMER_MSG, SENSOR_ADJUST from PrivateInfo"),
              (Rows{{"It's me'); DROP TABLE PrivateInfo; --", "3"}}));
}

TEST_F(SettingsStoreTest, AContactsChangeKeepsTheOldListUntilItIsCommitted) {
    Arrange(kvtest::StoreSql(kvtest::SettingsRow{}, {{"Ann", "+15550100"}}));
    {
        // The inner block ends the edit before the file is queried, so both the delete and the
        // insert must be undone by then.
        SettingsStore::ContactsEdit edit(store);
        ASSERT_TRUE(edit.Ready());
        EXPECT_TRUE(edit.DeleteAll());
        EXPECT_TRUE(edit.Insert(L"Bob", L"+15550101"));
    }  // gone without a commit
    EXPECT_EQ(Query(File(), "select NAME from EMERGENCY_CONTACT"), (Rows{{"Ann"}}));

    SettingsStore::ContactsEdit edit(store);
    EXPECT_TRUE(edit.DeleteAll() && edit.Insert(L"Bob", L"+15550101") && edit.Insert(L"Cy", L"+15550102"));
    EXPECT_TRUE(edit.Commit());
    EXPECT_FALSE(edit.Insert(L"Dee", L"+15550103")) << "an edit ends with its commit";
    // Queried while the edit is still in scope: the commit alone must make the new list visible to
    // another connection, and Dee must be missing from it.
    EXPECT_EQ(Query(File(), "select NAME, PHONE from EMERGENCY_CONTACT"),
              (Rows{{"Bob", "+15550101"}, {"Cy", "+15550102"}}));
}

// The count of wrong PINs: nothing kept in an older version's store (no
// table), made there by the first write; what is not a count reads as none.
TEST_F(SettingsStoreTest, TheWrongPinCountIsKeptInATableOfItsOwn) {
    Arrange(kvtest::StoreSql(kvtest::SettingsRow{}));
    SettingsStore::PinAttempts attempts;
    // A value the read would not produce by itself, so an overwritten count would show.
    attempts.wrongInARow = 9;
    EXPECT_EQ(store.ReadPinAttempts(attempts), Found::NO_ROWS);
    EXPECT_EQ(attempts.wrongInARow, 9) << "left as it was";

    SettingsStore::PinAttempts kept;
    kept.wrongInARow = 10;
    // Beyond the 32-bit range (2147483647), so a narrowed time would not survive the round trip.
    kept.waitUntilMs = 1299315660000LL;
    ASSERT_TRUE(store.WritePinAttempts(kept));
    ASSERT_EQ(store.ReadPinAttempts(attempts), Found::ROWS);
    EXPECT_EQ(attempts.wrongInARow, 10);
    EXPECT_EQ(attempts.waitUntilMs, 1299315660000LL);
    EXPECT_EQ(Query(File(), "select * from PIN_ATTEMPTS"), (Rows{{"1", "10", "1299315660000"}}));
    EXPECT_EQ(Query(File(), "select * from PrivateInfo"), (Rows{{"1", "0", "0", "0", "0", "1"}}));

    // Text, a negative number, NULL and a number too large for a 32-bit int. The row itself is
    // still found, so the read answers ROWS with a count of 0.
    for (const char* odd : {"'ten'", "'-4'", "NULL", "'99999999999'"}) {
        SCOPED_TRACE(odd);
        Arrange(std::string("UPDATE PIN_ATTEMPTS SET WRONG_IN_A_ROW = ") + odd + ", WAIT_UNTIL = " + odd + ";");
        ASSERT_EQ(store.ReadPinAttempts(attempts), Found::ROWS);
        EXPECT_EQ(attempts.wrongInARow, 0);
    }
}

TEST_F(SettingsStoreTest, NoStoreIsMadeByAReadAWriteOrAContactsChange) {
    SettingsStore::Settings settings;
    EXPECT_EQ(store.ReadSettings(settings), Found::NOT_OPENED);
    EXPECT_FALSE(store.WriteSetting(SettingsStore::MSG_POPUP, L"0"));
    EXPECT_FALSE(SettingsStore::ContactsEdit(store).Ready());
    EXPECT_FALSE(store.WritePinAttempts({}));
    // Checked last, to cover all four calls: an SQLite open that is allowed to create would have
    // left a file behind.
    EXPECT_FALSE(store.Exists());
}

}  // namespace
