// The PIN confirmation screen, met the way a person meets it: the home
// screen's Start, taps on the drawn keys, time passing.
#include "PinDigest.h"
#include "PinScreenSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

using kvtest::Device;
using kvtest::RunResult;
using namespace pintest;

namespace {

// Same wording as DEFAULT_EMER_MSG in SettingsStore.cpp, which EmergencyMessage() gives for an
// empty or "0" message; the two have to change together.
const char* kHelpText = "HELP! I'm in danger. Please contact me ASAP.";

// Built with the application's own MakePinDigest, so the stored text follows its format instead of
// a copy fixed here.
std::string Digest(const std::string& pin) { return MakePinDigest(Osp::Base::String(pin.c_str())).ToUtf8(); }

// Compares whole strings: a count of 0 does not rule out a longer text that contains `s`.
int Count(const std::vector<std::string>& v, const std::string& s) {
    return static_cast<int>(std::count(v.begin(), v.end(), s));
}

// The first contact gets the number +15550100, which the SMS checks below rely on.
const std::vector<std::optional<std::string>> kOneContact = {"Mia"};

struct StoreCase {
    const char* name;
    std::string stored;  // PASSWORD as kept in the store
    std::string pin;     // what the user types
};

// Both forms of PASSWORD have to accept the same typed digits: the digest, and the bare four
// digits.
std::vector<StoreCase> StoreCases() {
    return {{"digest", Digest("7913"), "7913"}, {"legacy four digits", "7913", "7913"}};
}

TEST(ConfirmPasswordForm, RightPinOpensTheGuardScreen) {
    for (const StoreCase& c : StoreCases()) {
        SCOPED_TRACE(c.name);
        // A new device for each case, so the second one cannot pass on the store written for the
        // first.
        Device dev;
        kvtest::MakeStore(dev, c.stored, "0", kOneContact);
        RunResult r = dev.Run(TapStart() + "wait 100\n" + TapDigits(c.pin) + "wait 200\n");
        ASSERT_EQ(r.exitCode, 0) << r.stderrText;

        auto forms = r.Forms();
        // Guards the index below: size() is unsigned, so with a single form size() - 2 would wrap
        // round to a huge number.
        ASSERT_GE(forms.size(), 3u);
        EXPECT_EQ(forms[forms.size() - 2], "ConfirmPasswordForm");
        EXPECT_EQ(forms.back(), "GuardStartForm");
        EXPECT_EQ(Count(r.MessageTexts(), "Passwords do not match"), 0);
        EXPECT_TRUE(r.Events("sms").empty());
    }
}

TEST(ConfirmPasswordForm, WrongPinSaysSoAndTheNextFourDigitsAreANewAttempt) {
    Device dev;
    kvtest::MakeStore(dev, Digest("7913"), "0", kOneContact);
    // 7931 has the digits of 7913 in another order, so only a check that respects order rejects
    // it. The 1100 ms wait outlasts the 1000 ms modal box, leaving the keys free for the second
    // attempt.
    RunResult r = dev.Run(TapStart() + "wait 100\n" + TapDigits("7931") + "wait 1100\n" +
                          "shot after_wrong.png\n" + TapDigits("7913") + "wait 200\n");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;

    auto boxes = r.Events("msgbox");
    // Eight digits, one box: the first four were judged alone, and the second four were accepted
    // without a complaint.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Str("text"), "Passwords do not match");
    EXPECT_EQ(boxes[0].Int("timeout"), 1000);
    EXPECT_EQ(boxes[0].Int("style"), 0);
    EXPECT_EQ(r.Forms().back(), "GuardStartForm");
}

TEST(ConfirmPasswordForm, AsteriskRowCountsTheTypedDigitsAndBackClearsThemAll) {
    Device dev;
    kvtest::MakeStore(dev, Digest("7913"), "0", kOneContact);
    // "79", back, then the whole PIN: accepted only if back dropped both digits.
    RunResult r = dev.Run(TapStart() + "wait 100\nshot empty.png\n" + TapDigits("7") +
                          "wait 50\nshot one.png\n" + TapDigits("91") + "wait 50\nshot three.png\n" + TapBack() +
                          "wait 50\nshot cleared.png\n" + TapDigits("7913") + "wait 200\n");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;

    kvtest::Shot empty(dev.Shots() / "empty.png"), one(dev.Shots() / "one.png"), three(dev.Shots() / "three.png"),
        cleared(dev.Shots() / "cleared.png");
    ASSERT_TRUE(empty.Ok() && one.Ok() && three.Ok() && cleared.Ok());
    // Each shot is compared with the empty row. "7" marks the first of four places, "91" two more,
    // and one tap on back unmarks all three.
    EXPECT_EQ(AsterisksShown(one, empty), (std::vector<bool>{true, false, false, false}));
    EXPECT_EQ(AsterisksShown(three, empty), (std::vector<bool>{true, true, true, false}));
    EXPECT_EQ(AsterisksShown(cleared, empty), (std::vector<bool>{false, false, false, false}));
    // Had back removed only the last digit, "79" would remain and the next two taps would make
    // 7979, which brings up the mismatch box.
    EXPECT_TRUE(r.MessageTexts().empty());
    EXPECT_EQ(r.Forms().back(), "GuardStartForm");
}

TEST(ConfirmPasswordForm, HelpSmsGoesToEveryContactAfterFortySecondsOnce) {
    Device dev;
    kvtest::MakeStore(dev, Digest("7913"), "0", {"Mia", "Ola", "Ivo"});
    // The waits add up to 101100 ms: past the send at 40 s and also past 80 s, where a timer that
    // repeats would have sent a second SMS.
    RunResult r = dev.Run(TapStart() + "wait 39900\n" + "shot before.png\n" + "wait 1200\n" +
                          "wait 60000\n" + TapDigits("7913") + "wait 200\n");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;

    auto sms = r.Events("sms");
    ASSERT_EQ(sms.size(), 1u);
    // Times are in milliseconds; the send may come less than 100 ms after the forty seconds, and
    // not before.
    EXPECT_GE(sms[0].t, 40000);
    EXPECT_LT(sms[0].t, 40100);
    EXPECT_EQ(sms[0].Str("text"), kHelpText);
    EXPECT_EQ(sms[0].Field("to"), R"(["+15550100","+15550101","+15550102"])");

    // The event shows that a send was asked for, the outbox that it went out. All three numbers
    // share one outbox entry.
    auto outbox = dev.Outbox();
    ASSERT_EQ(outbox.size(), 1u);
    EXPECT_NE(outbox[0].find(R"(["+15550100","+15550101","+15550102"])"), std::string::npos) << outbox[0];
    EXPECT_NE(outbox[0].find(kHelpText), std::string::npos) << outbox[0];

    auto boxes = r.Events("msgbox");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Str("text"), "Emergency message sent.");
    EXPECT_EQ(boxes[0].Int("timeout"), 1000);
    // The PIN is still taken afterwards.
    EXPECT_EQ(r.Forms().back(), "GuardStartForm");
}

TEST(ConfirmPasswordForm, RightPinAtThirtyNineSecondsSendsNoSms) {
    Device dev;
    kvtest::MakeStore(dev, Digest("7913"), "0", kOneContact);
    // The PIN is complete about a second before the limit. The 10 s wait then runs well past it,
    // so a countdown left running after the guard screen opened would show up as an SMS.
    RunResult r = dev.Run(TapStart() + "wait 39000\n" + TapDigits("7913") + "wait 10000\n");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;

    EXPECT_EQ(r.Forms().back(), "GuardStartForm");
    EXPECT_TRUE(r.Events("sms").empty());
    EXPECT_TRUE(dev.Outbox().empty());
    EXPECT_EQ(Count(r.MessageTexts(), "Emergency message sent."), 0);
}

TEST(ConfirmPasswordForm, NoPinSetDropsDigitsButStillSendsTheHelpSms) {
    Device dev;
    // "0" is what the store's own first row holds in PASSWORD, so this is a store where no PIN has
    // been chosen yet.
    kvtest::MakeStore(dev, "0", "0", kOneContact);
    // Start refuses without a PIN; the screen is asked for directly.
    RunResult r = dev.Run("request 106\nwait 100\nshot empty.png\n" + places::Press(places::pin::Digit('1')) +
                          "wait 50\nshot pressed.png\n" + places::Release(places::pin::Digit('1')) + TapDigits("123") +
                          "wait 50\nshot typed.png\nwait 40000\n");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;

    kvtest::Shot empty(dev.Shots() / "empty.png"), pressed(dev.Shots() / "pressed.png"), typed(dev.Shots() / "typed.png");
    ASSERT_TRUE(empty.Ok() && pressed.Ok() && typed.Ok());
    const Osp::Graphics::Rectangle keyOne = ComputePinKeyRects()[0];
    // The shot is taken between press and release: the key still reacts to the finger although its
    // digit is dropped.
    EXPECT_FALSE(pressed.SameInside(empty, keyOne.x, keyOne.y, keyOne.width, keyOne.height))
        << "key 1 drawn pressed while held";
    EXPECT_EQ(AsterisksShown(typed, empty), (std::vector<bool>{false, false, false, false}));
    EXPECT_TRUE(typed.SameInside(empty, places::screen::BelowStatusBar)) << "nothing typed shows";

    ASSERT_EQ(r.Events("sms").size(), 1u);
    EXPECT_EQ(r.Events("sms")[0].Field("to"), R"(["+15550100"])");
    // Key 1 and then "123" make four digits, a full attempt. With the sent notice as the only
    // message, no attempt was judged and no mismatch reported.
    EXPECT_EQ(r.MessageTexts(), (std::vector<std::string>{"Emergency message sent."}));
}

TEST(ConfirmPasswordForm, NoContactsIsNotReportedAsSent) {
    Device dev;
    kvtest::MakeStore(dev, Digest("7913"));
    RunResult r = dev.Run("request 106\nwait 40100\n");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_EQ(Count(r.MessageTexts(), "Emergency message sent."), 0);
    // The send is still asked for, once, to nobody; nothing goes out.
    auto sms = r.Events("sms");
    // An empty contact table gives an empty list of numbers, and the request is made with that
    // list instead of being skipped.
    ASSERT_EQ(sms.size(), 1u);
    EXPECT_EQ(sms[0].Field("to"), "[]");
    EXPECT_TRUE(dev.Outbox().empty());
}

TEST(ConfirmPasswordForm, AHelpSmsThatFailedIsNotReportedAsSent) {
    Device dev;
    kvtest::MakeStore(dev, Digest("7913"), "0", kOneContact);
    // A folder in the outbox's place: no line can be written there.
    std::filesystem::create_directories(dev.Data() / "outbox.jsonl");
    // 42 s leaves time for the send at 40 s to fail before the PIN is typed.
    RunResult r = dev.Run("request 106\nwait 42000\n" + TapDigits("7913") + "wait 200\n");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    ASSERT_EQ(r.Events("sms").size(), 1u);
    // "sms" records the request and "sms_sent" its outcome. The reason is checked too, so that a
    // failure with some other cause does not pass for this one.
    const auto* outcome = r.First("sms_sent");
    ASSERT_NE(outcome, nullptr);
    EXPECT_EQ(outcome->Field("ok"), "false");
    EXPECT_EQ(outcome->Str("reason"), "outbox not writable");
    // No box at all: neither a false report of success nor a mismatch for the PIN typed
    // afterwards.
    EXPECT_TRUE(r.MessageTexts().empty());
    // The PIN is still taken afterwards.
    EXPECT_EQ(r.Forms().back(), "GuardStartForm");
}

TEST(ConfirmPasswordForm, NeitherTheDigitsNorTheDigestLeaveTheStore) {
    Device dev;
    // Held in one variable so that the text stored, searched for and compared at the end is the
    // same string.
    std::string digest = Digest("7913");
    kvtest::MakeStore(dev, digest, "0", kOneContact);
    // A wrong and a right attempt, each followed by a screenshot, so both paths have had their
    // chance to write something before the files are searched.
    RunResult r = dev.Run(TapStart() + "wait 100\n" + TapDigits("7931") + "wait 1100\n" +
                          "shot s1.png\n" + TapDigits("7913") + "wait 200\nshot s2.png\n");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_TRUE(FilesContaining(dev.Data(), "7913").empty());
    EXPECT_TRUE(FilesContaining(dev.Data(), "7931").empty());
    EXPECT_TRUE(FilesContaining(dev.Data(), digest).empty());
    // The hash part alone, in case something shortened or re-quoted the text.
    EXPECT_TRUE(FilesContaining(dev.Data(), digest.substr(digest.rfind('$') + 1)).empty());
    // The digest is still in the store, so the empty searches above are not explained by its
    // having been erased, and neither attempt rewrote it.
    EXPECT_EQ(StoredPassword(dev), digest);
}

}  // namespace
