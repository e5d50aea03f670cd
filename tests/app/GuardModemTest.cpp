// The alarm and the help SMS through the phone's modem (`--sms modemmanager`
// against the project's ModemManager mock on a private bus): one text per
// contact in row order, and what the log says of each recipient.
#include "GuardScenario.h"
#include "support/ModemMock.h"

#include <gtest/gtest.h>

using namespace guardtest;

namespace {

using Names = std::vector<std::string>;

// "number state" of each sms_recipient line, in order.
Names RecipientStates(const kvtest::RunResult& r) {
    Names out;
    for (const auto& e : r.Events("sms_recipient")) out.push_back(e.Str("number") + " " + e.Str("state"));
    return out;
}

// The text and the row order are what the tests compare against, so a contact added or moved here
// needs the same change in kNumbers.
Store ThreeContacts() {
    Store s;
    s.emerMsg = "Door forced at the flat, call me";
    s.contacts = {{"Ann", "+15550100"}, {"Bob", "+15550101"}, {"Cy", "+15550102"}};
    return s;
}

// Index i here must be the number of row i in ThreeContacts, because the loops below match sent
// texts to contacts by position alone.
const std::vector<std::string> kNumbers = {"+15550100", "+15550101", "+15550102"};

// Runs `script` on the three contacts against a modem that refuses the first
// `refused` texts for good (no retry mends them); `sent`: how many it sent.
kvtest::RunResult RunRefusing(int refused, const std::string& script, std::size_t& sent) {
    kvtest::ModemMock mock(R"({"send_error": "org.freedesktop.ModemManager1.Error.Core.InvalidArgs", "send_failures": )" +
                           std::to_string(refused) + "}");
    kvtest::Device dev;
    dev.options = {"--sms", "modemmanager"};
    Arrange(dev, ThreeContacts());
    auto r = dev.Run(script);
    sent = mock.Sent().size();
    return r;
}

// The network is back after the first refusal.
const char* const kNoNetworkOnce =
    R"({"send_error": "org.freedesktop.ModemManager1.Error.Message.NoNetwork", "send_failures": 1})";

// The script through the modem, with one contact.
kvtest::RunResult RunWithOneContact(const std::string& script) {
    kvtest::Device dev;
    dev.options = {"--sms", "modemmanager"};
    Store s;
    s.contacts = {{"Ann", "+15550100"}};
    Arrange(dev, s);
    return dev.Run(script);
}

}  // namespace

TEST(GuardModem, TheAlarmTextLeavesThroughTheModemForEachContactAndIsDelivered) {
    kvtest::ModemMock mock;
    kvtest::Device dev;
    dev.options = {"--sms", "modemmanager"};
    const Store s = ThreeContacts();
    Arrange(dev, s);
    // The tilt comes after arming and sets off the alarm. The 2000 ms after it leave room for the
    // delivery reports, which the state list below also expects.
    auto r = dev.Run(ToGuardScreen() + ArmGuard() + "tilt 0.6 -0.6 0\nwait 2000\n");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;

    const auto sent = mock.Sent();
    // Fatal on a wrong count, because the loop indexes kNumbers by the position in the sent list
    // and a fourth text would read past its end.
    ASSERT_EQ(sent.size(), 3u);
    for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].first, kNumbers[i]);
        EXPECT_EQ(sent[i].second, s.emerMsg);
    }
    // The order matters as well as the content: all three texts are logged as sent before the
    // first delivery report, so six lines come out for three contacts.
    EXPECT_EQ(RecipientStates(r), (Names{"+15550100 sent", "+15550101 sent", "+15550102 sent",
                                         "+15550100 delivered", "+15550101 delivered", "+15550102 delivered"}));
    ASSERT_NE(r.First("sms_sent"), nullptr);
    EXPECT_EQ(r.First("sms_sent")->Field("ok"), "true");
    EXPECT_EQ(r.MessageTexts(), Names{"Emergency message sent."});
    // One alarm makes one outbox entry that lists its recipients, not one entry per contact. The
    // first recipient stands there as sent, although the log goes on to report it delivered.
    ASSERT_EQ(dev.Outbox().size(), 1u);
    EXPECT_NE(dev.Outbox()[0].find("\"recipients\":[{\"number\":\"+15550100\",\"state\":\"sent\"}"),
              std::string::npos);
}

TEST(GuardModem, TheHelpSmsLeavesThroughTheModemToo) {
    kvtest::ModemMock mock;
    kvtest::Device dev;
    dev.options = {"--sms", "modemmanager"};
    Arrange(dev, ThreeContacts());
    // Nothing is armed here. The script taps Start on the home screen and waits 43 seconds, within
    // which the help texts have to leave.
    auto r = dev.Run(places::Wait(300) + places::Tap(places::home::Start) + places::Wait(43000));
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    const auto sent = mock.Sent();
    ASSERT_EQ(sent.size(), 3u);
    for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].first, kNumbers[i]);
        // The expected text is fixed and differs from the stored emerMsg, so sending the alarm
        // text by mistake would fail here.
        EXPECT_EQ(sent[i].second, "HELP! I'm in danger. Please contact me ASAP.");
    }
    // Two lines for each of the three contacts, as in the alarm test; the states themselves are
    // not compared again.
    EXPECT_EQ(RecipientStates(r).size(), 6u);
}

// The PIN screen's help SMS, left unanswered, says how far it went as the
// alarm's text does.
TEST(GuardModem, TheHelpSmsSaysHowManyContactsWereSentIt) {
    const struct {
        int refused;
        Names messages;
    } cases[] = {
        {0, {"Emergency message sent."}},
        {1, {"Emergency message sent to 2 of 3 contacts."}},
        {3, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refused);
        std::size_t sent = 0;
        auto r = RunRefusing(c.refused, places::Wait(300) + places::Tap(places::home::Start) + places::Wait(43000), sent);
        ASSERT_EQ(r.exitCode, 0) << r.stderrText;
        EXPECT_EQ(sent, 3u - c.refused);
        EXPECT_EQ(r.MessageTexts(), c.messages);
    }
}

TEST(GuardModem, NoModemFailsEveryContactWithTheReasonInTheLog) {
    // The mock runs but offers zero modems, so the failure comes from finding no modem rather than
    // from a missing bus service.
    kvtest::ModemMock mock(R"({"modems": 0})");
    kvtest::Device dev;
    dev.options = {"--sms", "modemmanager"};
    Arrange(dev, ThreeContacts());
    auto r = dev.Run(ToGuardScreen() + ArmGuard() + "tilt 0.6 -0.6 0\nwait 2000\n");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    // One failed line per contact and nothing after it. This also pins the count for the next
    // loop, which would pass unnoticed on an empty list.
    EXPECT_EQ(RecipientStates(r), (Names{"+15550100 failed", "+15550101 failed", "+15550102 failed"}));
    for (const auto& e : r.Events("sms_recipient")) EXPECT_EQ(e.Str("reason"), "no modem");
    ASSERT_NE(r.First("sms_sent"), nullptr);
    EXPECT_EQ(r.First("sms_sent")->Field("ok"), "false");
    EXPECT_EQ(r.First("sms_sent")->Str("reason"), "no modem");
    // Nothing went out, so the black screen claims nothing.
    EXPECT_TRUE(r.MessageTexts().empty());
    ASSERT_NE(r.First("sms_modem"), nullptr);
    EXPECT_EQ(r.First("sms_modem")->Str("problem"), "no modem");
    EXPECT_NE(r.stderrText.find("SMS through ModemManager: no modem"), std::string::npos) << r.stderrText;
    // The PIN never reaches the log, the outbox or the modem.
    for (const auto& e : r.log) EXPECT_EQ(e.json.find("1234"), std::string::npos) << e.json;
}

TEST(GuardModem, ATextRefusedForWantOfNetworkGoesOutThirtySecondsLaterWhileArmed) {
    kvtest::ModemMock mock(kNoNetworkOnce);
    auto r = RunWithOneContact(ToGuardScreen() + ArmGuard() + "tilt 0.6 -0.6 0\nwait 31000\n");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;

    auto lines = r.Events("sms_recipient");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].Str("state") + " " + lines[0].Str("reason") + " " + lines[0].Field("attempt"),
              "failed no network 1");
    EXPECT_EQ(lines[1].Str("state") + " " + lines[1].Field("attempt"), "sent 2");
    EXPECT_EQ(lines[2].Str("state"), "delivered");
    EXPECT_EQ(lines[1].t - lines[0].t, 30000);
    EXPECT_EQ(mock.Sent().size(), 1u);
    // The user was told of the first outcome only: nothing went out then.
    EXPECT_TRUE(r.MessageTexts().empty());
    EXPECT_EQ(r.Events("sms_sent").size(), 1u);
}

// An alarm the PIN ended stays ended: a text the network refused is not sent
// again once the response is over, not even when guard mode is armed again.
TEST(GuardModem, AnEndedAlarmSendsNothingMoreAfterReArming) {
    // A retry would go out.
    kvtest::ModemMock mock(kNoNetworkOnce);
    auto r = RunWithOneContact(ToGuardScreen() + ArmGuard() + "tilt 0.6 -0.6 0\nwait 10000\n" + EnterPinOnBlackScreen() +
                     "tilt 0 0 1\nwait 300\n" + ArmGuard() + "wait 40000\n");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    ASSERT_EQ(AlarmPlays(r).size(), 1u);
    EXPECT_EQ(r.Forms().back(), "BlackScreenForm") << "armed again";
    EXPECT_TRUE(mock.Sent().empty());
    EXPECT_EQ(RecipientStates(r), Names{"+15550100 failed"});
}

// However many contacts and whatever the modem does, the alarm's thirty
// seconds start at most ten seconds after the send, and the log says who was
// still waiting for an answer then.
TEST(GuardModem, ASilentModemHoldsTheRecordingBackTenSecondsAtMost) {
    kvtest::ModemMock mock(R"({"send_silent": true})");
    kvtest::Device dev;
    dev.options = {"--sms", "modemmanager"};
    Arrange(dev, ThreeContacts());
    auto r = dev.Run(ToGuardScreen() + ArmGuard() + "tilt 0.6 -0.6 0\nwait 46000\n");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;

    auto plays = AlarmPlays(r);
    ASSERT_EQ(plays.size(), 1u);
    auto records = Ops(r, "recorder", "record");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_LE(records[0].t - plays[0].t, 45000);
    const kvtest::LogEvent* sms = r.First("sms");
    const kvtest::LogEvent* pending = r.First("sms_pending");
    ASSERT_NE(sms, nullptr);
    ASSERT_NE(pending, nullptr);
    EXPECT_EQ(pending->t - sms->t, 10000);
    EXPECT_EQ(pending->Field("numbers"), "[\"+15550100\",\"+15550101\",\"+15550102\"]");
    EXPECT_EQ(pending->Field("sent") + " of " + pending->Field("total"), "0 of 3");
    // Nothing went out by then: nothing is claimed.
    EXPECT_TRUE(r.MessageTexts().empty());
    EXPECT_EQ(records[0].t - pending->t, 30500);
}

// The confirmation says how far the text went; the alarm's thirty seconds
// start when it has closed.
TEST(GuardModem, TheConfirmationSaysHowManyContactsWereSentTheText) {
    struct Case {
        int refused;  // the first sends the modem refuses, for good (no retry mends them)
        Names messages;
    };
    const Case cases[] = {
        {0, {"Emergency message sent."}},
        {1, {"Emergency message sent to 2 of 3 contacts."}},
        {2, {"Emergency message sent to 1 of 3 contacts."}},
        {3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refused);
        std::size_t sent = 0;
        auto r = RunRefusing(c.refused, ToGuardScreen() + ArmGuard() + "tilt 0.6 -0.6 0\nwait 33000\n", sent);
        ASSERT_EQ(r.exitCode, 0) << r.stderrText;
        EXPECT_EQ(sent, 3u - c.refused);
        EXPECT_EQ(r.MessageTexts(), c.messages);
        EXPECT_EQ(r.First("sms_pending"), nullptr);
        auto plays = AlarmPlays(r);
        ASSERT_EQ(plays.size(), 1u);
        const kvtest::LogEvent* started = c.messages.empty() ? r.Last("sms_recipient") : r.First("msgbox_result");
        auto stops = Ops(r, "player", "stop");
        ASSERT_NE(started, nullptr);
        ASSERT_EQ(stops.size(), 1u);
        EXPECT_EQ(stops[0].t - started->t, 30000);
    }
}
