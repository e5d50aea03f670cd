// The PIN set-up screen: what the user is told at each step and what ends up
// in the store.
#include "PinDigest.h"
#include "PinScreenSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using kvtest::Device;
using kvtest::RunResult;
using namespace pintest;
using Strings = std::vector<std::string>;

namespace {

// The salt is fresh on each call, so two digests of one PIN are different texts. A test that later
// compares the store with its seed must keep the returned string.
std::string Digest(const std::string& pin) { return MakePinDigest(Osp::Base::String(pin.c_str())).ToUtf8(); }

// PinMatches takes the stored text first. It accepts a legacy four-digit value as well as a
// digest, so true here does not prove that a digest was stored; ExpectNewDigest checks the prefix
// for that.
bool StoreMatches(const Device& dev, const std::string& pin) {
    return PinMatches(Osp::Base::String(StoredPassword(dev).c_str()), Osp::Base::String(pin.c_str()));
}

// Opens the screen and lets its first prompt close.
const char* kOpen = "request 103\nwait 1100\n";
// Lets a 1000 ms message box close.
const char* kBox = "wait 1100\n";

void ExpectNewDigest(const Device& dev, const std::string& pin) {
    std::string stored = StoredPassword(dev);
    EXPECT_EQ(stored.rfind("$argon2id$", 0), 0u) << stored;
    EXPECT_TRUE(StoreMatches(dev, pin));
    std::string other = pin;
    // The near miss differs in the last digit alone: 2580 gives 2581, and a final 9 wraps to 0 so
    // that the result is still a well-formed PIN. The PIN passed in needs at least four
    // characters.
    other[3] = other[3] == '9' ? '0' : other[3] + 1;
    EXPECT_FALSE(StoreMatches(dev, other));
}

TEST(PasswordForm, NewPinIsTypedTwiceAndStoredAsADigest) {
    Device dev;
    // A stored 0 means that no PIN is set, so the form starts with the new PIN instead of asking
    // for a current one.
    kvtest::MakeStore(dev, "0");
    // Asked for again after it has left: a fresh screen that finds the new PIN.
    RunResult r = dev.Run(std::string(kOpen) + TapDigits("2580") + kBox + "shot reenter.png\n" + TapDigits("25") +
                          "wait 50\nshot two.png\n" + TapDigits("80") + kBox + "wait 100\n" + kOpen);
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;

    // The last text comes from the second opening: a screen that had not read the store again
    // would not ask for a current PIN.
    EXPECT_EQ(r.MessageTexts(), (Strings{"New Password", "Re-enter the new password", "New password saved",
                                         "Enter current password"}));
    for (const auto& box : r.Events("msgbox")) {
        EXPECT_EQ(box.Int("timeout"), 1000);
        EXPECT_EQ(box.Int("style"), 0);
    }
    ExpectNewDigest(dev, "2580");

    // The re-entry counts from zero.
    kvtest::Shot reenter(dev.Shots() / "reenter.png"), two(dev.Shots() / "two.png");
    ASSERT_TRUE(reenter.Ok() && two.Ok());
    // The shot taken before the second typing is the baseline, so just the asterisks added since
    // then count.
    EXPECT_EQ(AsterisksShown(two, reenter), (std::vector<bool>{true, true, false, false}));

    // Nothing of the new PIN or its digest anywhere but in the store.
    EXPECT_TRUE(FilesContaining(dev.Data(), "2580").empty());
    EXPECT_TRUE(FilesContaining(dev.Data(), StoredPassword(dev)).empty());
}

TEST(PasswordForm, FourAsterisksStepByTheirOwnOffsetsNotEvenly) {
    Device dev;
    kvtest::MakeStore(dev, "0");
    // Both shots under a box (the row stays drawn beneath it): the first
    // prompt over the empty row, the re-entry prompt over four asterisks.
    RunResult r = dev.Run("request 103\nwait 500\nshot empty.png\nwait 600\n" + TapDigits("2580") +
                          "wait 500\nshot four.png\n" + kBox);
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    kvtest::Shot empty(dev.Shots() / "empty.png"), four(dev.Shots() / "four.png");
    ASSERT_TRUE(empty.Ok() && four.Ok());
    std::vector<int> left = AsteriskInkLeft(four, empty);
    ASSERT_EQ(left.size(), 4u);
    for (int x : left) ASSERT_GE(x, 0) << "an asterisk is missing";
    // Distances run from the first asterisk, so the position of the row does not matter. The gaps
    // are 42, 43 and 42; an even step of 42 would give 84 and 126 instead.
    EXPECT_EQ((std::vector<int>{left[1] - left[0], left[2] - left[0], left[3] - left[0]}),
              (std::vector<int>{42, 85, 127}));
}

TEST(PasswordForm, ChangingAPinAsksForTheCurrentOneFirst) {
    struct Case {
        const char* name;
        std::string stored;
    } cases[] = {{"digest", Digest("1357")}, {"legacy four digits", "1357"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Device dev;
        kvtest::MakeStore(dev, c.stored);
        // 1375 is the current PIN with its last two digits swapped. After refusing it the form
        // stays at the same step, so 1357 is another try at the current PIN, and 8642 is then the
        // new one, typed twice.
        RunResult r = dev.Run(std::string(kOpen) + TapDigits("1375") + kBox + TapDigits("1357") + kBox +
                              TapDigits("8642") + kBox + TapDigits("8642") + kBox + "wait 100\n");
        ASSERT_EQ(r.exitCode, 0) << r.stderrText;

        EXPECT_EQ(r.MessageTexts(), (Strings{"Enter current password", "Passwords do not match",
                                             "Enter a new password", "Re-enter the new password",
                                             "New password saved"}));
        ExpectNewDigest(dev, "8642");
        EXPECT_FALSE(StoreMatches(dev, "1357"));
        for (const char* typed : {"1375", "1357", "8642"}) EXPECT_TRUE(FilesContaining(dev.Data(), typed).empty());
    }
}

TEST(PasswordForm, NewPinMayEqualTheOldOne) {
    Device dev;
    kvtest::MakeStore(dev, "1357");
    RunResult r = dev.Run(std::string(kOpen) + TapDigits("1357") + kBox + TapDigits("1357") + kBox +
                          TapDigits("1357") + kBox + "wait 100\n");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_EQ(r.MessageTexts().back(), "New password saved");
    ExpectNewDigest(dev, "1357");  // the legacy value became a digest
}

TEST(PasswordForm, AMismatchedReEntryStartsTheNewPinOver) {
    Device dev;
    kvtest::MakeStore(dev, "0");
    // The mismatch of 2581 discards 2580 as well, so 369 and 6 together form a new first entry,
    // which the second 3696 confirms. Were 2580 kept, 3696 would bring another mismatch.
    RunResult r = dev.Run(std::string(kOpen) + TapDigits("2580") + kBox + TapDigits("2581") + kBox +
                          TapDigits("369") + "wait 50\n" + TapDigits("6") + kBox + TapDigits("3696") + kBox +
                          "wait 100\n");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_EQ(r.MessageTexts(), (Strings{"New Password", "Re-enter the new password", "Passwords do not match",
                                         "Re-enter the new password", "New password saved"}));
    ExpectNewDigest(dev, "3696");
}

TEST(PasswordForm, BackDuringTheReEntryGoesBackToTheFirstEntry) {
    Device dev;
    kvtest::MakeStore(dev, "0");
    // Back drops the two typed digits and the first entry with them, so 1470 brings the re-entry
    // prompt again. If it erased a single digit, 2 followed by 147 would make 2147, a mismatch
    // with 2580.
    RunResult r = dev.Run(std::string(kOpen) + TapDigits("2580") + kBox + TapDigits("25") + TapBack() +
                          TapDigits("1470") + kBox + TapDigits("1470") + kBox + "wait 100\n");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_EQ(r.MessageTexts(), (Strings{"New Password", "Re-enter the new password", "Re-enter the new password",
                                         "New password saved"}));
    ExpectNewDigest(dev, "1470");
}

TEST(PasswordForm, CloseLeavesWithoutStoringAnything) {
    struct Case {
        const char* name;
        std::string before;  // typed before closing
    } cases[] = {
        {"at once", ""},
        {"after the current PIN was accepted", std::string(TapDigits("1357")) + kBox + TapDigits("86")},
        {"during the re-entry", std::string(TapDigits("1357")) + kBox + TapDigits("8642") + kBox + TapDigits("86")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Device dev;
        std::string digest = Digest("1357");
        kvtest::MakeStore(dev, digest);
        // After the close the screen is gone: what is typed then saves nothing.
        RunResult r = dev.Run(std::string(kOpen) + c.before + places::Tap(places::password::Done) + "wait 100\n" +
                              TapDigits("8642") + kBox + TapDigits("8642") + kBox + "wait 100\n");
        ASSERT_EQ(r.exitCode, 0) << r.stderrText;
        // The exact text is compared, not just whether 1357 still fits: saving the same PIN again
        // would leave a digest with another salt.
        EXPECT_EQ(StoredPassword(dev), digest);
        auto texts = r.MessageTexts();
        EXPECT_EQ(std::count(texts.begin(), texts.end(), "New password saved"), 0);
    }
}

TEST(PasswordForm, ClosePressedThenSlidOffDoesNotClose) {
    Device dev;
    kvtest::MakeStore(dev, "0");
    // The press lands on the button and the release elsewhere. The PIN saved afterwards shows that
    // the form stayed open.
    RunResult r = dev.Run(std::string(kOpen) + places::Press(places::password::Done) +
                          places::Release(places::password::Nowhere) + TapDigits("2580") + kBox +
                          TapDigits("2580") + kBox + "wait 100\n");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    ExpectNewDigest(dev, "2580");
}

TEST(PasswordForm, DigitsBeforeTheFirstPromptCannotSkipTheCurrentPin) {
    Device dev;
    std::string digest = Digest("1357");
    kvtest::MakeStore(dev, digest);
    // Typed in the moment before the stored PIN has been read.
    RunResult r = dev.Run("request 103\n" + TapDigits("2580") + kBox + TapDigits("2580") + kBox + "wait 100\n");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    ASSERT_FALSE(r.MessageTexts().empty());
    EXPECT_EQ(r.MessageTexts()[0], "Enter current password");
    EXPECT_EQ(StoredPassword(dev), digest);
}

TEST(PasswordForm, AStoreThatRefusesTheUpdateIsNotReportedAsSaved) {
    Device dev;
    kvtest::MakeStore(dev, "0");
    // The trigger needs the table, so it comes after MakeStore. ABORT fails the update with an
    // error and undoes that statement, while reads still work, so the form gets as far as saving.
    dev.Sql("CREATE TRIGGER keep_pin BEFORE UPDATE ON PrivateInfo BEGIN SELECT RAISE(ABORT, 'read only'); END;");
    RunResult r = dev.Run(std::string(kOpen) + TapDigits("2580") + kBox + TapDigits("2580") + kBox + "wait 100\n");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_EQ(r.MessageTexts(), (Strings{"New Password", "Re-enter the new password", "Password not saved"}));
    EXPECT_EQ(StoredPassword(dev), "0");
}

}  // namespace
