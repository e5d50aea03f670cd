// A settings store another process holds (BEGIN EXCLUSIVE: nobody else reads
// or writes it) is told, never taken for an empty one: no screen offers to set
// a PIN over one that may be stored, Start does not claim nothing is set up,
// and Save does not do nothing.
#include "PinDigest.h"
#include "PinScreenSupport.h"
#include "support/HeldStore.h"

#include <gtest/gtest.h>

using kvtest::Device;
using kvtest::RunResult;
using Strings = std::vector<std::string>;

namespace {

const char* kUnreadable = "Settings could not be read. Try again.";

TEST(UnreadableStore, IsSaidAndNothingIsDecidedOnIt) {
    const struct {
        const char* name;
        std::string script;
        Strings forms;  // the screens made current, in order
    } cases[] = {
        // The PIN set-up screen goes back where it came from.
        {"PIN set-up", "wait 100\nrequest 102\nwait 100\n" + places::Tap(places::myinfo::Password) +
                           "wait 2100\n" + pintest::TapDigits("2580") + "wait 1100\n" +
                           pintest::TapDigits("2580") + "wait 1100\n",
         {"MainForm", "MyInfoForm", "PasswordForm", "MyInfoForm"}},
        {"Start", "wait 100\n" + pintest::TapStart() + "wait 2100\n", {"MainForm"}},
        {"personal information Save", "wait 100\nrequest 102\nwait 100\n" + places::Tap(places::myinfo::Save) +
                                          "wait 2100\n",
         {"MainForm", "MyInfoForm"}},
        // Four digits on the PIN confirmation screen ask the store again.
        {"PIN confirmation", "wait 100\nrequest 106\nwait 100\n" + pintest::TapDigits("7913") + "wait 2100\n",
         {"MainForm", "ConfirmPasswordForm"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Device dev;
        const std::string digest = MakePinDigest(L"7913").ToUtf8();
        kvtest::MakeStore(dev, digest, "0", {"Mia"});
        kvtest::HeldStore held(dev.Db());
        ASSERT_TRUE(held.Held());
        RunResult r = dev.Run(c.script);
        held.Release();
        ASSERT_EQ(r.exitCode, 0) << r.stderrText;

        EXPECT_EQ(r.MessageTexts(), Strings{kUnreadable});
        const auto* box = r.First("msgbox");
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->Int("style"), 0);
        EXPECT_EQ(box->Int("timeout"), 2000);
        EXPECT_EQ(r.Forms(), c.forms);
        EXPECT_EQ(pintest::StoredPassword(dev), digest);
    }
}

}  // namespace
