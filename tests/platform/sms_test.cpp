// SMS sending: the log at once, the outbox line on completion, and the
// listener told only while it exists.
#include "MediaFixtures.h"
#include "messaging/OutboxPath.h"
#include "support/Files.h"
#include "support/TestDevice.h"

#include <osp/messaging.h>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

namespace fs = std::filesystem;
using namespace Osp::Messaging;
using namespace Osp::Base;
using kvtest::Bodies;
using kvtest::ReadAll;
using kvtest::TestDevice;

namespace {

// Keeps one result per finished send, in the order they finish, so the tests can match results to
// sends by index.
struct SentLog : ISmsListener {
    std::vector<result> results;
    void OnSmsMessageSent(result r) override { results.push_back(r); }
};

// A missing file reads as no lines, the same as an empty one. Tests that need the file never to
// have been made check for its existence instead.
std::vector<std::string> OutboxLines(const TestDevice& dev) {
    std::vector<std::string> lines;
    std::ifstream in(dev.DataDir() / "outbox.jsonl");
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

SmsMessage Message(const String& text) {
    SmsMessage m;
    m.SetText(text);
    return m;
}

// The results of Add are not checked here; a number that was lost would show up in the logged
// recipients.
RecipientList To(std::initializer_list<const char*> numbers) {
    RecipientList list;
    for (const char* n : numbers) list.Add(RECIPIENT_TYPE_TO, n);
    return list;
}

}  // namespace

TEST(SmsManager, SendsAreLoggedAtOnceAndReachTheOutboxWholeAfterSendReturns) {
    TestDevice dev;
    SentLog listener;
    SmsManager sms;
    ASSERT_EQ(sms.Construct(listener), E_SUCCESS);

    RecipientList three = To({"+15550100", "+15550102", "+15550101"});
    ASSERT_EQ(three.Add(RECIPIENT_TYPE_CC, "+15550199"), E_SUCCESS);
    ASSERT_EQ(three.Add(RECIPIENT_TYPE_BCC, "+15550198"), E_SUCCESS);
    // 3 is none of the recipient kinds used here. The refused number must not join the list, which
    // the count of three below confirms for the TO kind.
    EXPECT_EQ(three.Add(static_cast<RecipientType>(3), "+1"), E_INVALID_ARG);
    // The count is per kind, so the CC and BCC numbers added above are left out of it. They are
    // also absent from the log, the outbox and the observer's list further down.
    EXPECT_EQ(three.GetCount(RECIPIENT_TYPE_TO), 3);

    // Texts go out exactly as given: quotes, a newline, non-Latin script.
    const String tricky = String(L"HELP! I'm \"here\"\n\u0928\u092e\u0938\u094d\u0924\u0947 \\ ok");
    ASSERT_EQ(sms.Send(Message(tricky), three, true), E_SUCCESS);
    // The message and its recipients are temporaries that end with this statement, while the send
    // finishes later. The pending send must hold copies of its own.
    ASSERT_EQ(sms.Send(Message("second"), To({"+15550100"}), false), E_SUCCESS);

    const std::string trickyJson = "\"HELP! I'm \\\"here\\\"\\u000a\xe0\xa4\xa8\xe0\xa4\xae\xe0\xa4\xb8\xe0\xa5\x8d"
                                   "\xe0\xa4\xa4\xe0\xa5\x87 \\\\ ok\"";
    EXPECT_EQ(Bodies(dev.LogLines("sms")),
              (std::vector<std::string>{
                  "{\"ev\":\"sms\",\"to\":[\"+15550100\",\"+15550102\",\"+15550101\"],\"text\":" + trickyJson + "}",
                  "{\"ev\":\"sms\",\"to\":[\"+15550100\"],\"text\":\"second\"}"}));
    EXPECT_TRUE(OutboxLines(dev).empty()) << "the send completes on the loop, after Send returns";
    EXPECT_TRUE(listener.results.empty());

    dev.Advance(10);
    // Both lines carry 0, the time of the Send calls, and not the 10 the clock has reached by now.
    // sentbox repeats the third argument of Send.
    EXPECT_EQ(OutboxLines(dev),
              (std::vector<std::string>{
                  "{\"t\":0,\"to\":[\"+15550100\",\"+15550102\",\"+15550101\"],\"text\":" + trickyJson +
                      ",\"sentbox\":true}",
                  "{\"t\":0,\"to\":[\"+15550100\"],\"text\":\"second\",\"sentbox\":false}"}));
    // One result per send, however many recipients it had.
    EXPECT_EQ(listener.results, (std::vector<result>{E_SUCCESS, E_SUCCESS}));
    EXPECT_EQ(dev.smsSent, (std::vector<std::vector<std::string>>{{"+15550100", "+15550102", "+15550101"},
                                                                  {"+15550100"}}));
}

TEST(SmsManager, NoRecipientIsLoggedButNeverReachesTheOutbox) {
    TestDevice dev;
    SentLog listener;
    SmsManager sms;
    ASSERT_EQ(sms.Construct(listener), E_SUCCESS);
    // Send itself succeeds even with nobody to send to. The failure is found on the loop and
    // reaches the caller only through the listener.
    ASSERT_EQ(sms.Send(Message("HELP!"), RecipientList(), true), E_SUCCESS);
    EXPECT_EQ(Bodies(dev.LogLines("sms")),
              std::vector<std::string>{"{\"ev\":\"sms\",\"to\":[],\"text\":\"HELP!\"}"});
    dev.Drain();
    EXPECT_EQ(listener.results, std::vector<result>{E_INVALID_ARG});
    auto outcome = dev.LogLines("sms_sent");
    ASSERT_EQ(outcome.size(), 1u);
    EXPECT_NE(outcome[0].find("\"ok\":false,\"result\":2,\"reason\":\"no recipients\""), std::string::npos)
        << outcome[0];
    // The file is not even created, which is more than having no lines.
    EXPECT_FALSE(fs::exists(dev.DataDir() / "outbox.jsonl"));
    EXPECT_TRUE(dev.smsSent.empty());
}

TEST(SmsManager, SendOutlivesItsManagerAndTellsNoDeletedListener) {
    TestDevice dev;
    auto listener = std::make_unique<SentLog>();
    auto sms = std::make_unique<SmsManager>();
    ASSERT_EQ(sms->Construct(*listener), E_SUCCESS);
    ASSERT_EQ(sms->Send(Message("first"), To({"+15550100"}), true), E_SUCCESS);
    ASSERT_EQ(sms->Send(Message("second"), To({"+15550101"}), true), E_SUCCESS);
    // The screen that owned both goes before the loop runs again.
    sms.reset();
    listener.reset();  // under ASan a callback now would be a use after free
    dev.Drain();
    // Deleting the manager silences the listener but does not cancel the messages: both arrive, in
    // the order they were sent.
    auto lines = OutboxLines(dev);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("\"text\":\"first\""), std::string::npos);
    EXPECT_NE(lines[1].find("\"text\":\"second\""), std::string::npos);
    EXPECT_EQ(dev.smsSent.size(), 2u);
}

// The refusal comes before the log line is written, so unlike a send without recipients this one
// leaves no trace.
TEST(SmsManager, UnconstructedRefusesAndSendsNothing) {
    TestDevice dev;
    SmsManager sms;
    EXPECT_EQ(sms.Send(Message("x"), To({"+15550100"}), true), E_INVALID_STATE);
    dev.Drain();
    EXPECT_TRUE(dev.LogLines("sms").empty());
    EXPECT_FALSE(fs::exists(dev.DataDir() / "outbox.jsonl"));
}

TEST(SmsManager, FailedWriteLeavesTheOutboxAsItWas) {
    TestDevice dev;
    SentLog listener;
    SmsManager sms;
    ASSERT_EQ(sms.Construct(listener), E_SUCCESS);
    ASSERT_EQ(sms.Send(Message("before"), To({"+15550100"}), true), E_SUCCESS);
    dev.Drain();
    const fs::path outbox = dev.DataDir() / "outbox.jsonl";
    // Later checks compare the whole file with this text, so even a partial line added at the end
    // would be seen.
    const std::string before = ReadAll(outbox);
    ASSERT_FALSE(before.empty());

    {
        // Room for a few bytes more than there are: the next line fits only in part.
        kvtest::FileSizeLimit disk(before.size() + 10);
        ASSERT_EQ(sms.Send(Message("this line does not fit"), To({"+15550100"}), true), E_SUCCESS);
        // The write happens on the loop, so it has to run inside this block. After the block the
        // limit is lifted and the line would go through.
        dev.Drain();
    }
    EXPECT_EQ(ReadAll(outbox), before) << "no torn line";
    ASSERT_EQ(listener.results.size(), 2u);
    EXPECT_EQ(listener.results[1], E_STORAGE_FULL);
    EXPECT_EQ(dev.smsSent.size(), 1u) << "the observer hears only of what was sent";

    // No data folder to write to at all: a failure, not a crash.
    kv::messaging::SetOutboxPath((dev.DataDir() / "gone" / "outbox.jsonl").string());
    ASSERT_EQ(sms.Send(Message("nowhere"), To({"+15550100"}), true), E_SUCCESS);
    dev.Drain();
    ASSERT_EQ(listener.results.size(), 3u);
    // The exact code is left open; the log's reason further down tells this failure from the full
    // disk.
    EXPECT_NE(listener.results[2], E_SUCCESS);
    EXPECT_EQ(ReadAll(outbox), before);

    // Each failure is logged with why; a success has no reason.
    auto outcomes = dev.LogLines("sms_sent");
    // One outcome line per send, in order, failed ones included.
    ASSERT_EQ(outcomes.size(), 3u);
    EXPECT_EQ(outcomes[0].find("reason"), std::string::npos) << outcomes[0];
    EXPECT_NE(outcomes[1].find("\"reason\":\"storage full\""), std::string::npos) << outcomes[1];
    EXPECT_NE(outcomes[2].find("\"reason\":\"outbox not writable\""), std::string::npos) << outcomes[2];
}
