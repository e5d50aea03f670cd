// The help SMS outlives the screen that asked for it: the send finishes, and
// its completion never reaches the deleted screen. No script can remove the
// screen between the send and its completion, so it is driven in-process
// (run under AddressSanitizer to see a late callback).
#include "ConfirmPasswordForm.h"
#include "support/HeldStore.h"
#include "support/StoreFixture.h"
#include "support/TestDevice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

void MakeStoreWithContacts(const kvtest::TestDevice& dev) {
    ASSERT_TRUE(kvtest::WriteStore(dev.HomeDir() / "kelvora.db",
                                   kvtest::StoreSql(kvtest::SettingsRow{.password = "7913"},
                                                    {{"Mia", "+15550100"}, {"Ola", "+15550101"}})));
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

// The store is busy when the help SMS goes out (another process holds it):
// the text still goes to the contacts the screen read when it opened, never
// to nobody.
TEST(ConfirmPasswordSms, AStoreBusyAtTheSendStillReachesTheContactsReadAtOpening) {
    kvtest::TestDevice dev;
    MakeStoreWithContacts(dev);

    ConfirmPasswordForm form;
    ASSERT_TRUE(form.Initialize());
    form.OnInitializing();
    {
        kvtest::HeldStore held(dev.HomeDir() / "kelvora.db");
        ASSERT_TRUE(held.Held());
        SendHelpSms(form);
    }
    dev.Drain();

    auto sms = dev.LogLines("sms");
    ASSERT_EQ(sms.size(), 1u);
    EXPECT_NE(sms[0].find(R"("to":["+15550100","+15550101"])"), std::string::npos) << sms[0];
    ASSERT_EQ(dev.smsSent.size(), 1u);
    EXPECT_EQ(dev.smsSent[0], (std::vector<std::string>{"+15550100", "+15550101"}));
    form.OnTerminating();
}

}  // namespace
