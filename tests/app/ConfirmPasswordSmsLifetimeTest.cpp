// The help SMS outlives the screen that asked for it: the send finishes, and
// its completion never reaches the deleted screen. No script can remove the
// screen between the send and its completion, so it is driven in-process
// (run under AddressSanitizer to see a late callback).
#include "ConfirmPasswordForm.h"
#include "support/TestDevice.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <string>
#include <vector>

namespace {

void MakeStoreWithContacts(const kvtest::TestDevice& dev) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dev.HomeDir() / "kelvora.db").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE PrivateInfo ( _ID INTEGER PRIMARY KEY AUTOINCREMENT, PASSWORD VARCHAR(4), "
                           "EMER_SOUND_IDX VARCHAR(1), EMER_MSG VARCHAR(100), SENSOR_ADJUST VARCHAR(1), "
                           "MSG_POPUP VARCHAR(1) );"
                           "CREATE TABLE EMERGENCY_CONTACT ( _ID INTEGER PRIMARY KEY AUTOINCREMENT, "
                           "NAME VARCHAR(20), PHONE VARCHAR(20) );"
                           "INSERT INTO PrivateInfo VALUES ('1', '7913', '0', '0', '0', '1');"
                           "INSERT INTO EMERGENCY_CONTACT (NAME, PHONE) VALUES ('Mia', '+15550100');"
                           "INSERT INTO EMERGENCY_CONTACT (NAME, PHONE) VALUES ('Ola', '+15550101');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
}

// What the 40-second timer does, called directly so that the completion the
// send posted has not run yet when the call returns (the loop would run it at
// once after the timer's handler).
void SendHelpSms(ConfirmPasswordForm& form) { form.SendSMS(); }

TEST(ConfirmPasswordSms, SendInFlightFinishesAfterTheScreenIsGone) {
    kvtest::TestDevice dev;
    MakeStoreWithContacts(dev);

    auto* form = new ConfirmPasswordForm();
    ASSERT_TRUE(form->Initialize());
    form->OnInitializing();
    SendHelpSms(*form);
    ASSERT_EQ(dev.LogLines("sms").size(), 1u);
    ASSERT_TRUE(dev.smsSent.empty()) << "still in flight";
    // The screen goes before the send has completed.
    form->OnTerminating();
    delete form;
    dev.Drain();

    ASSERT_EQ(dev.smsSent.size(), 1u);
    EXPECT_EQ(dev.smsSent[0], (std::vector<std::string>{"+15550100", "+15550101"}));
    auto done = dev.LogLines("sms_sent");
    ASSERT_EQ(done.size(), 1u);
    EXPECT_NE(done[0].find("\"ok\":true"), std::string::npos) << done[0];
}

TEST(ConfirmPasswordSms, ScreenDeletedWithoutTerminatingReleasesItsManagerToo) {
    kvtest::TestDevice dev;
    MakeStoreWithContacts(dev);

    auto* form = new ConfirmPasswordForm();
    ASSERT_TRUE(form->Initialize());
    form->OnInitializing();
    SendHelpSms(*form);
    delete form;
    dev.Drain();
    EXPECT_EQ(dev.smsSent.size(), 1u);
}

}  // namespace
