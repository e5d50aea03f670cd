// A settings store another process holds (BEGIN EXCLUSIVE: nobody else reads
// or writes it) is told, never taken for an empty one: no screen offers to set
// a PIN over one that may be stored, Start does not claim nothing is set up,
// and Save does not do nothing.
#include "PinDigest.h"
#include "PinScreenSupport.h"
#include "support/HeldStore.h"
#include "support/PrivateBus.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <thread>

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
        // The PIN set-up screen goes back where it came from, asking for no
        // new PIN.
        {"PIN set-up", "wait 100\nrequest 102\nwait 100\n" + places::Tap(places::myinfo::Password) + "wait 2100\n",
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

// The store let go of while the PIN confirmation screen is up (it opened on a
// store it could not read): the four digits are checked against the PIN read
// then, not dropped as if no PIN were set.
TEST(UnreadableStore, ThePinScreenAsksAgainAtTheFourthDigit) {
    Device dev;
    kvtest::MakeStore(dev, "7913", "0", {"Mia"});
    // Taps beside the keys give the test time to let go of the store.
    std::string script = "wait 100\nrequest 106\nwait 100\n";
    for (int i = 0; i < 20000; ++i) script += "tap 10 380\n";
    script += pintest::TapDigits("7913") + "wait 300\n";
    const auto scriptPath = dev.Data().parent_path() / (dev.Data().filename().string() + ".kvs");
    const auto logPath = dev.Data().parent_path() / (dev.Data().filename().string() + ".jsonl");
    std::ofstream(scriptPath) << script;

    kvtest::HeldStore held(dev.Db());
    ASSERT_TRUE(held.Held());
    const pid_t run = kvtest::Spawn({KV_KELVORA_BIN, "--data", dev.Data().string(), "--headless", "--script",
                                     scriptPath.string(), "--log", logPath.string()});
    ASSERT_GT(run, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (kvtest::ReadAll(logPath).find(R"("name":"ConfirmPasswordForm")") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    held.Release();
    int status = 0;
    while (::waitpid(run, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    kvtest::Stop(run);

    const std::string log = kvtest::ReadAll(logPath);
    EXPECT_EQ(log.find("msgbox"), std::string::npos) << log;
    EXPECT_NE(log.find(R"("name":"GuardStartForm")"), std::string::npos);
    // Taken, and so kept as a digest from now on.
    EXPECT_TRUE(PinMatches(Osp::Base::String(pintest::StoredPassword(dev).c_str()), L"7913"));
    EXPECT_NE(pintest::StoredPassword(dev), "7913");
    std::filesystem::remove(scriptPath);
    std::filesystem::remove(logPath);
}

}  // namespace
