// The count of wrong PINs outlives a store that was busy when a PIN screen
// read it: a screen that could not read the count never writes a smaller one
// over it, so a busy moment cannot be used to start the count over. Driven
// in-process, so that the store can be held while the screen opens and let
// go before the PIN is asked for.
#include "PasswordForm.h"
#include "PinDigest.h"
#include "support/HeldStore.h"
#include "support/StoreFixture.h"
#include "support/TestDevice.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <string>

namespace {

std::string WrongInARow(const std::filesystem::path& db) {
    sqlite3* c = nullptr;
    std::string value = "<none>";
    if (sqlite3_open_v2(db.c_str(), &c, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(c, "select WRONG_IN_A_ROW from PIN_ATTEMPTS where _ID = 1", -1, &st, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            value = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
    }
    sqlite3_close(c);
    return value;
}

TEST(PinCountKept, AStoreBusyAsThePinScreenOpensLosesNoWrongPinKept) {
    const struct {
        const char* name;
        const char* digits;  // typed once the PIN is asked for
        const char* count;   // WRONG_IN_A_ROW afterwards
    } cases[] = {
        {"a wrong PIN counts on from the seven kept", "2580", "8"},
        {"the right PIN starts the count over", "7913", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kvtest::TestDevice dev;
        const auto db = dev.HomeDir() / "kelvora.db";
        ASSERT_TRUE(kvtest::WriteStore(
            db, kvtest::StoreSql(kvtest::SettingsRow{.password = MakePinDigest(L"7913").ToUtf8()}, {{"Mia", "+15550100"}}) +
                    "CREATE TABLE PIN_ATTEMPTS ( _ID INTEGER PRIMARY KEY, WRONG_IN_A_ROW VARCHAR(10), "
                    "WAIT_UNTIL VARCHAR(20) ); INSERT INTO PIN_ATTEMPTS VALUES ( 1, '7', '0' );"));

        PasswordForm form;
        ASSERT_TRUE(form.Initialize());
        {
            kvtest::HeldStore held(db);
            ASSERT_TRUE(held.Held());
            form.OnInitializing();
        }
        // The store is free again when the screen asks for the current PIN.
        dev.Advance(1100);
        for (const char* d = c.digits; *d != '\0'; ++d) form.InputPassword(*d - '0');
        dev.Advance(1100);
        EXPECT_EQ(WrongInARow(db), c.count);
        form.OnTerminating();
        dev.Drain();
    }
}

}  // namespace
