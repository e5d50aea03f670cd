// The count of wrong PINs outlives a store that was busy when a PIN screen
// read it: a screen that could not read the count never writes a smaller one
// over it, so a busy moment cannot be used to start the count over. Driven
// in-process, so that the store can be held while the screen opens and let
// go before the PIN is asked for.
#include "PasswordForm.h"
#include "PinAttempts.h"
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
    // The device's wall clock at its start, in ms.
    const long long start = (1299315620LL - 20) * 1000;
    const struct {
        const char* name;
        int wrong;            // WRONG_IN_A_ROW before
        long long waitMs;     // how long the wait kept has still to go (0: none)
        const char* digits;   // typed once the PIN is asked for
        const char* count;   // WRONG_IN_A_ROW afterwards
        bool accepted;       // the PIN was taken (a new one is asked for)
    } cases[] = {
        {"a wrong PIN counts on from the seven kept", 7, 0, "2580", "8", false},
        {"the right PIN starts the count over", 7, 0, "7913", "0", true},
        {"the wait kept goes on: the right PIN in it is not checked", 5, 30000, "7913", "5", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kvtest::TestDevice dev;
        const auto db = dev.HomeDir() / "kelvora.db";
        ASSERT_TRUE(kvtest::WriteStore(
            db, kvtest::StoreSql(kvtest::SettingsRow{.password = MakePinDigest(L"7913").ToUtf8()}, {{"Mia", "+15550100"}}) +
                    "CREATE TABLE PIN_ATTEMPTS ( _ID INTEGER PRIMARY KEY, WRONG_IN_A_ROW VARCHAR(10), "
                    "WAIT_UNTIL VARCHAR(20) ); INSERT INTO PIN_ATTEMPTS VALUES ( 1, '" + std::to_string(c.wrong) + "', '" +
                    std::to_string(c.waitMs > 0 ? start + c.waitMs : 0) + "' );"));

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
        bool asked = false;
        for (const auto& box : dev.LogLines("msgbox"))
            asked = asked || box.find("Enter a new password") != std::string::npos;
        EXPECT_EQ(asked, c.accepted);
        form.OnTerminating();
        dev.Drain();
    }
}

// The same for the count on its own, as the PIN confirmation screen reads it
// apart from the PIN: unread when the screen opened, it is read before the
// next PIN is checked or counted, so a wait kept holds, a wrong PIN counts on
// from it and the right one starts it over.
TEST(PinCountKept, ACountUnreadAtOpeningIsReadBeforeTheNextPinCounts) {
    struct NoTimers : Osp::Base::Runtime::ITimerEventListener {
        void OnTimerExpired(Osp::Base::Runtime::Timer&) override {}
    };
    // The device's wall clock at its start, in ms.
    const long long start = (1299315620LL - 20) * 1000;
    const struct {
        const char* name;
        long long waitMs;  // the wait kept still to go (0: none)
        bool waiting;      // digits are not checked now
        bool right;
        const char* count;
    } cases[] = {
        {"wrong", 0, false, false, "8"},
        {"right", 0, false, true, "0"},
        {"in a wait kept", 30000, true, false, "5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kvtest::TestDevice dev;
        const auto db = dev.HomeDir() / "kelvora.db";
        ASSERT_TRUE(kvtest::WriteStore(db, kvtest::StoreSql(kvtest::SettingsRow{}, {}) +
                                               "CREATE TABLE PIN_ATTEMPTS ( _ID INTEGER PRIMARY KEY, WRONG_IN_A_ROW "
                                               "VARCHAR(10), WAIT_UNTIL VARCHAR(20) ); INSERT INTO PIN_ATTEMPTS "
                                               "VALUES ( 1, '" + std::string(c.waitMs > 0 ? "5" : "7") + "', '" +
                                               std::to_string(c.waitMs > 0 ? start + c.waitMs : 0) + "' );"));
        SettingsStore store;
        PinAttempts attempts(store);
        NoTimers timers;
        {
            kvtest::HeldStore held(db);
            ASSERT_TRUE(held.Held());
            attempts.Load(dev.AddScreen(), timers);
        }
        EXPECT_EQ(attempts.Waiting(), c.waiting);
        if (!c.waiting) {
            if (c.right) attempts.Right();
            else attempts.Wrong();
        }
        EXPECT_EQ(WrongInARow(db), c.count);
        attempts.Release();
        dev.DropFrame();
    }
}

}  // namespace
