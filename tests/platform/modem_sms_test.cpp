// SMS through ModemManager, against the project's mock of it on a private
// bus: one text per recipient, all at once, each recipient's outcome in the log
// and the outbox, every way the modem can refuse, the retry while guard mode
// watches, and a modem that never answers.
#include "support/ModemMock.h"
#include "support/TestDevice.h"

#include "device/modem/ModemAnswers.h"
#include "device/modem/ModemManagerSms.h"

#include <osp/messaging.h>
#include <osp/uix.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>

using namespace Osp::Messaging;
using namespace Osp::Base;
using kvtest::ModemMock;
using kvtest::TestDevice;

namespace {

struct SentLog : ISmsListener {
    std::vector<result> results;
    void OnSmsMessageSent(result r) override { results.push_back(r); }
};

// The mock first (clients find the bus by it), then the device, then the
// transport on it.
struct Phone {
    explicit Phone(const std::string& params = "{}", bool withMock = true) : mock(params, withMock) {
        kv::Runtime::Get().device.sms = transport.get();
        sms->Construct(listener);
    }
    ~Phone() {
        kv::Runtime::Get().device.sms = nullptr;
        transport.reset();
    }
    void Send(const String& text, std::initializer_list<const char*> numbers) {
        RecipientList to;
        for (const char* n : numbers) to.Add(RECIPIENT_TYPE_TO, n);
        SmsMessage m;
        m.SetText(text);
        ASSERT_EQ(sms->Send(m, to, true), E_SUCCESS);
    }
    // "number state [reason] #attempt" per sms_recipient line, in order.
    std::vector<std::string> Recipients() const {
        std::vector<std::string> out;
        for (const std::string& l : dev.LogLines("sms_recipient")) {
            auto field = [&](const std::string& name) {
                const std::string key = "\"" + name + "\":";
                auto at = l.find(key);
                if (at == std::string::npos) return std::string();
                at += key.size();
                if (l[at] == '"') return l.substr(at + 1, l.find('"', at + 1) - at - 1);
                return l.substr(at, l.find_first_of(",}", at) - at);
            };
            std::string s = field("number") + " " + field("state");
            if (!field("reason").empty()) s += " [" + field("reason") + "]";
            out.push_back(s + " #" + field("attempt"));
        }
        return out;
    }
    std::vector<std::string> Outbox() const {
        std::vector<std::string> lines;
        std::ifstream in(dev.DataDir() / "outbox.jsonl");
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }

    ModemMock mock;
    TestDevice dev;
    std::unique_ptr<kv::ModemManagerSms> transport = std::make_unique<kv::ModemManagerSms>();
    SentLog listener;
    // The response that sends: what its sends still have to come ends with it.
    std::unique_ptr<SmsManager> sms = std::make_unique<SmsManager>();
};

using Lines = std::vector<std::string>;

}  // namespace

TEST(ModemSms, EachRecipientInRowOrderSentThenDeliveredWithTheWholeText) {
    Phone phone;
    // Longer than one SMS and outside the GSM alphabet: the modem splits it,
    // the text goes over whole.
    std::wstring longText;
    while (longText.size() < 1000) longText += L"\u041f\u043e\u043c\u043e\u0433\u0438\u0442\u0435 \u52a9\u3051\u3066 ";
    longText.resize(1000);
    phone.Send(String(longText.c_str()), {"+15550100", "+15550102", "+15550101"});
    phone.dev.Advance(1000);

    const std::string utf8 = String(longText.c_str()).ToUtf8();
    EXPECT_EQ(phone.mock.Sent(), (std::vector<std::pair<std::string, std::string>>{
                                     {"+15550100", utf8}, {"+15550102", utf8}, {"+15550101", utf8}}));
    EXPECT_EQ(phone.listener.results, std::vector<result>{E_SUCCESS}) << "told once, at the first recipient sent";
    const Lines got = phone.Recipients();
    for (const char* n : {"+15550100", "+15550102", "+15550101"}) {
        auto sent = std::find(got.begin(), got.end(), std::string(n) + " sent #1");
        auto delivered = std::find(got.begin(), got.end(), std::string(n) + " delivered #1");
        EXPECT_TRUE(sent != got.end() && delivered != got.end() && sent < delivered) << n;
    }
    EXPECT_EQ(got.size(), 6u);
    const Lines outbox = phone.Outbox();
    ASSERT_EQ(outbox.size(), 1u);
    EXPECT_NE(outbox[0].find("\"recipients\":[{\"number\":\"+15550100\",\"state\":\"sent\"},"
                             "{\"number\":\"+15550102\",\"state\":\"sent\"},{\"number\":\"+15550101\",\"state\":\"sent\"}]"),
              std::string::npos)
        << outbox[0];
    EXPECT_EQ(phone.dev.LogLines("sms_sent").size(), 1u);
}

TEST(ModemSms, EveryRefusalFailsEachRecipientWithItsReason) {
    const std::string kErr = "org.freedesktop.ModemManager1.Error.";
    struct Case {
        const char* name;
        std::string params;
        bool withMock;
        const char* reason;
    } cases[] = {
        {"no ModemManager", "{}", false, "ModemManager is not running on the system bus"},
        {"no modem", R"({"modems": 0})", true, "no modem"},
        {"no SIM", R"({"state": -1, "failed_reason": 2})", true, "no SIM card (the modem failed: sim-missing)"},
        {"modem disabled", R"({"state": 3})", true, "the modem is not enabled"},
        {"no network", R"({"state": 7, "send_error": ")" + kErr + R"(Message.NoNetwork"})", true, "no network"},
        {"not authorised", R"({"create_error": ")" + kErr + R"(Core.Unauthorized"})", true,
         "not authorised to send: Kelvora must run inside the phone's active session"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Phone phone(c.params, c.withMock);
        phone.Send("HELP!", {"+15550100", "+15550101"});
        phone.dev.Advance(1000);
        const std::string why = std::string(" [") + c.reason + "] #1";
        EXPECT_EQ(phone.Recipients(), (Lines{"+15550100 failed" + why, "+15550101 failed" + why}));
        ASSERT_EQ(phone.listener.results.size(), 1u);
        EXPECT_NE(phone.listener.results[0], E_SUCCESS);
        if (c.withMock) {
            EXPECT_TRUE(phone.mock.Sent().empty());
        }
        const Lines outbox = phone.Outbox();
        ASSERT_EQ(outbox.size(), 1u);
        EXPECT_NE(outbox[0].find(std::string("\"state\":\"failed\",\"reason\":\"") + c.reason), std::string::npos)
            << outbox[0];
    }
}

TEST(ModemSms, ANetworkThatRefusesDeliveryIsLoggedAfterTheSend) {
    Phone phone(R"({"delivery_state": 65})");  // 0x41: incompatible destination
    phone.Send("HELP!", {"+15550100"});
    phone.dev.Advance(1000);
    EXPECT_EQ(phone.Recipients(),
              (Lines{"+15550100 sent #1", "+15550100 delivery-failed [the network could not deliver it (status 0x41)] #1"}));
    EXPECT_EQ(phone.listener.results, std::vector<result>{E_SUCCESS});
}

TEST(ModemSms, NoNetworkIsRetriedEveryThirtySecondsWhileTheSenderLives) {
    Phone phone(R"({"state": 7, "send_error": "org.freedesktop.ModemManager1.Error.Message.NoNetwork"})");

    phone.Send("HELP!", {"+15550100"});
    phone.dev.Advance(29000);
    EXPECT_EQ(phone.Recipients(), (Lines{"+15550100 failed [no network] #1"}));
    ASSERT_EQ(phone.listener.results.size(), 1u);
    EXPECT_NE(phone.listener.results[0], E_SUCCESS) << "the first outcome is told, not held for the retries";

    phone.dev.Advance(2000);
    EXPECT_EQ(phone.Recipients().back(), "+15550100 failed [no network] #2");
    // The network comes back.
    phone.mock.SetSendError("");
    phone.dev.Advance(30000);
    EXPECT_EQ(phone.Recipients(), (Lines{"+15550100 failed [no network] #1", "+15550100 failed [no network] #2",
                                         "+15550100 sent #3", "+15550100 delivered #3"}));
    EXPECT_EQ(phone.mock.Sent().size(), 1u);
    EXPECT_EQ(phone.listener.results.size(), 1u) << "a later success is logged, not told again";
}

TEST(ModemSms, AQmiOrMbimModemsRefusalIsRetriedUnlessNoAttemptCanMendIt) {
    struct Case {
        const char* error;
        Lines recipients;
    } cases[] = {
        {"org.freedesktop.libqmi.Error.Protocol.NoNetworkFound",
         {"+15550100 failed [no network] #1", "+15550100 sent #2", "+15550100 delivered #2"}},
        {"org.freedesktop.libqmi.Error.Protocol.NetworkNotReady",
         {"+15550100 failed [no network] #1", "+15550100 sent #2", "+15550100 delivered #2"}},
        {"org.freedesktop.libmbim.Error.Status.NotRegistered",
         {"+15550100 failed [no network] #1", "+15550100 sent #2", "+15550100 delivered #2"}},
        {"org.freedesktop.libmbim.Error.Status.SmsNetworkTimeout",
         {"+15550100 failed [the network did not answer] #1", "+15550100 sent #2", "+15550100 delivered #2"}},
        {"org.freedesktop.ModemManager1.Error.Core.Unauthorized",
         {"+15550100 failed [not authorised to send: Kelvora must run inside the phone's active session] #1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        Phone phone(std::string(R"({"send_failures": 1, "send_error": ")") + c.error + "\"}");
        phone.Send("HELP!", {"+15550100"});
        phone.dev.Advance(31000);
        EXPECT_EQ(phone.Recipients(), c.recipients);
        EXPECT_EQ(phone.mock.Sent().size(), c.recipients.size() > 1 ? 1u : 0u);
    }
}

TEST(ModemSms, ATextAskedBeforeModemManagerRunsGoesOutOnceItDoes) {
    Phone phone("{}", false);  // the bus, and nobody on it yet
    phone.Send("HELP!", {"+15550100"});
    phone.dev.Advance(1000);
    EXPECT_EQ(phone.Recipients(), (Lines{"+15550100 failed [ModemManager is not running on the system bus] #1"}));
    std::string error;
    ASSERT_TRUE(phone.mock.StartLater(error)) << error;
    phone.dev.Advance(30000);
    EXPECT_EQ(phone.Recipients(), (Lines{"+15550100 failed [ModemManager is not running on the system bus] #1",
                                         "+15550100 sent #2", "+15550100 delivered #2"}));
    EXPECT_EQ(phone.mock.Sent().size(), 1u);
}

// A thief pulls the SIM and puts another in while the response runs: the text
// waiting for a SIM goes out through the new one.
TEST(ModemSms, ATextWaitingForASimGoesOutThroughTheNextOne) {
    // The modem is without its SIM from the start: a SIM pulled after the
    // transport looked would be a race between the mock's signal and the send.
    Phone phone(R"({"state": -1, "failed_reason": 2})");
    phone.Send("HELP!", {"+15550100"});
    phone.dev.Advance(1000);
    const std::string noSim = "+15550100 failed [no SIM card (the modem failed: sim-missing)] #";
    EXPECT_EQ(phone.Recipients(), (Lines{noSim + "1"}));
    phone.dev.Advance(30000);
    EXPECT_EQ(phone.Recipients(), (Lines{noSim + "1", noSim + "2"})) << "still waiting";
    // It goes as soon as the SIM is in, not at its next try half a minute on.
    phone.mock.InsertSim("8900000000000000099");
    const long long inserted = phone.dev.Now();
    ASSERT_TRUE(kvtest::AdvanceUntil(phone.dev, [&] { return phone.Recipients().size() >= 4; }, 5));
    EXPECT_LT(phone.dev.Now() - inserted, 5000);
    EXPECT_EQ(phone.Recipients(),
              (Lines{noSim + "1", noSim + "2", "+15550100 sent #3", "+15550100 delivered #3"}));
    phone.dev.Advance(60000);
    EXPECT_EQ(phone.Recipients().size(), 4u) << "nothing is sent again once it went";
    EXPECT_EQ(phone.mock.Sent(), (std::vector<std::pair<std::string, std::string>>{{"+15550100", "HELP!"}}));
}

TEST(ModemSms, RetriesStopAfterTenOrWhenTheSenderGoes) {
    for (bool senderGoes : {false, true}) {
        SCOPED_TRACE(senderGoes ? "the sender goes" : "no network all along");
        Phone phone(R"({"send_error": "org.freedesktop.ModemManager1.Error.Message.NoNetwork"})");
        phone.Send("HELP!", {"+15550100"});
        phone.dev.Advance(45000);
        if (senderGoes) phone.sms.reset();
        phone.dev.Advance(12 * 30000);
        const std::size_t tries = phone.Recipients().size();
        EXPECT_EQ(tries, senderGoes ? 2u : 11u);
        EXPECT_EQ(phone.Recipients().back(), "+15550100 failed [no network] #" + std::to_string(tries));
    }
}

// The text goes out without its sender; the report that follows is the ended
// response's, and nobody's now.
TEST(ModemSms, ASendWhoseSenderWentTakesNoLaterReport) {
    Phone phone;
    phone.Send("HELP!", {"+15550100"});
    phone.sms.reset();
    phone.dev.Advance(1000);
    EXPECT_EQ(phone.mock.Sent().size(), 1u);
    EXPECT_EQ(phone.Recipients(), (Lines{"+15550100 sent #1"}));
}

TEST(ModemSms, AModemThatNeverAnswersTimesOutAsNoNetwork) {
    Phone phone(R"({"send_silent": true})");
    phone.Send("HELP!", {"+15550100", "+15550101", "+15550102"});
    phone.dev.Advance(29000);
    EXPECT_TRUE(phone.Recipients().empty());
    EXPECT_TRUE(phone.listener.results.empty());
    // Each text has its own thirty seconds, all counted from the send.
    phone.dev.Advance(2000);
    EXPECT_EQ(phone.Recipients(), (Lines{"+15550100 failed [the network did not answer] #1",
                                         "+15550101 failed [the network did not answer] #1",
                                         "+15550102 failed [the network did not answer] #1"}));
}

TEST(ModemSms, ATextTheModemNeverAnswersHoldsNoOtherBack) {
    Phone phone(R"({"silent_numbers": ["+15550101"]})");
    phone.Send("HELP!", {"+15550100", "+15550101", "+15550102"});
    phone.dev.Advance(1000);
    auto sorted = [](Lines l) {
        std::sort(l.begin(), l.end());
        return l;
    };
    const Lines others = {"+15550100 delivered #1", "+15550100 sent #1", "+15550102 delivered #1",
                          "+15550102 sent #1"};
    EXPECT_EQ(sorted(phone.Recipients()), others);
    phone.dev.Advance(30000);
    Lines all = others;
    all.push_back("+15550101 failed [the network did not answer] #1");
    EXPECT_EQ(sorted(phone.Recipients()), sorted(all));
}

TEST(ModemSms, ErrorsAndDeliveryStatesReadAsTheUserNeedsThem) {
    struct Case {
        const char* error;
        const char* reason;
        bool retryable;
    } cases[] = {
        {"org.freedesktop.ModemManager1.Error.Message.NoNetwork", "no network", true},
        {"org.freedesktop.ModemManager1.Error.MobileEquipment.NetworkTimeout", "the network did not answer", true},
        {"org.freedesktop.DBus.Error.NoReply", "the network did not answer", true},
        {"org.freedesktop.libqmi.Error.Protocol.NoNetworkFound", "no network", true},
        {"org.freedesktop.libqmi.Error.Protocol.NetworkNotReady", "no network", true},
        {"org.freedesktop.libmbim.Error.Status.NotRegistered", "no network", true},
        {"org.freedesktop.libmbim.Error.Status.SmsNetworkTimeout", "the network did not answer", true},
        {"org.freedesktop.ModemManager1.Error.Core.WrongState", "the modem is not enabled", true},
        {"org.freedesktop.ModemManager1.Error.Core.Failed", "as the modem says", true},
        {"org.freedesktop.libqmi.Error.Protocol.Internal", "as the modem says", true},
        {"org.freedesktop.DBus.Error.ServiceUnknown", "ModemManager is not running on the system bus", true},
        {"org.freedesktop.DBus.Error.AccessDenied",
         "not authorised to send: Kelvora must run inside the phone's active session", false},
        {"org.freedesktop.ModemManager1.Error.Core.Unauthorized",
         "not authorised to send: Kelvora must run inside the phone's active session", false},
        {"org.freedesktop.ModemManager1.Error.Message.SimNotInserted", "no SIM card", true},
        {"org.freedesktop.libmbim.Error.Status.SimNotInserted", "no SIM card", true},
        {"org.freedesktop.ModemManager1.Error.Core.InvalidArgs", "as the modem says", false},
        {"org.freedesktop.ModemManager1.Error.MobileEquipment.InvalidDialString", "as the modem says", false},
    };
    for (const Case& c : cases) {
        bool retry = !c.retryable;
        EXPECT_EQ(kv::ModemErrorReason(c.error, "as the modem says", retry), c.reason) << c.error;
        EXPECT_EQ(retry, c.retryable) << c.error;
    }
    EXPECT_EQ(kv::DeliveryVerdict(0x00), 1);
    EXPECT_EQ(kv::DeliveryVerdict(0x02), 1);
    EXPECT_EQ(kv::DeliveryVerdict(0x21), 0) << "the centre is still trying";
    EXPECT_EQ(kv::DeliveryVerdict(0x41), -1);
    EXPECT_EQ(kv::DeliveryVerdict(0x65), -1);
    EXPECT_EQ(kv::DeliveryVerdict(0x100), 0) << "unknown";
}
