/*
 * Checks the event log from three sides: how text is quoted into a JSON string, which lines reach
 * the file and the device's observer, and how the file is opened. The writing test puts its own
 * loop and observer into the shared Runtime, because the log takes its time stamp from the one and
 * reports each line to the other, and puts the earlier ones back before they go out of scope. The
 * last test checks the file's permissions and the refusal of a symbolic link, first on the log
 * itself and then through a run of the whole program.
 */
#include "core/Runtime.h"

#include "platform/TempHome.h"
#include "support/Files.h"
#include "support/Headless.h"

#include <osp/base.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

TEST(EventLogQuoteTest, EscapesAndRepairs) {
    // The nul case passes its length, since the string would otherwise end at the nul. In the
    // invalid byte case the literal is split because a hex escape would take the following b as
    // another digit.
    const struct {
        const char* name;
        std::string in;
        std::string out;
    } cases[] = {
        {"empty", "", "\"\""},
        {"plain", "MainForm", "\"MainForm\""},
        {"quote and backslash", "say \"hi\" C:\\x", "\"say \\\"hi\\\" C:\\\\x\""},
        {"controls", "a\nb\tc\r\x01\x1f", "\"a\\u000ab\\u0009c\\u000d\\u0001\\u001f\""},
        {"nul", std::string("a\0b", 3), "\"a\\u0000b\""},
        {"del passes", "\x7f", "\"\x7f\""},
        {"valid utf-8 passes", "Zo\xC3\xAB \xE6\xBC\xA2 \xF0\x9F\x98\x80", "\"Zo\xC3\xAB \xE6\xBC\xA2 \xF0\x9F\x98\x80\""},
        {"invalid byte", "a\xFF" "b", "\"a\\ufffdb\""},
        {"truncated", "a\xE2\x82", "\"a\\ufffd\""},
        {"overlong", "\xC0\xAF", "\"\\ufffd\\ufffd\""},
        {"encoded surrogate", "\xED\xA0\x80", "\"\\ufffd\\ufffd\\ufffd\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kv::EventLog::Quote(c.in), c.out);
    }
    // A lone surrogate is already U+FFFD by the time it is UTF-8.
    EXPECT_EQ(kv::EventLog::Quote(Osp::Base::String::FromUtf16(u"x\xD800\"")), "\"x\xEF\xBF\xBD\\\"\"");
}

class FixedClock : public kv::IClock {
public:
    // Time stands still until a test sets this, so the expected t values are exact.
    std::int64_t now = 0;
    std::int64_t NowMs() const override { return now; }
    std::int64_t WallStartEpochSec() const override { return 0; }
};

class Recorder : public kv::IDeviceObserver {
public:
    std::vector<std::string> lines;
    void OnLogLine(const std::string& line) override { lines.push_back(line); }
    void OnSmsSent(const std::vector<std::string>&, const std::string&) override {}
    void OnScreenHold(bool) override {}
};

TEST(EventLogTest, WritesOneFlushedLinePerEventAndTellsTheObserver) {
    kvtest::TempHome home;
    kv::Runtime& rt = kv::Runtime::Get();
    // Runtime is shared by the whole process, while the loop and observer below live on this
    // test's stack. Left in place, they would dangle for the tests that follow.
    kv::EventLoop* savedLoop = rt.loop;
    kv::IDeviceObserver* savedObserver = rt.device.observer;
    FixedClock clock;
    kv::EventLoop loop(clock);
    Recorder observer;

    const auto path = (home.Root() / "log.jsonl").string();
    kv::EventLog log;
    ASSERT_TRUE(log.Open(path));
    // With no loop there is no clock to ask, and the line gets t 0. The observer is not set yet
    // either, so this line is missing from its list at the end.
    rt.loop = nullptr;
    log.Write("form", "\"name\":" + kv::EventLog::Quote("MainForm"));
    // Flushed as written: readable before the log is closed.
    EXPECT_EQ(kvtest::ReadAll(path), "{\"t\":0,\"ev\":\"form\",\"name\":\"MainForm\"}\n");

    rt.loop = &loop;
    rt.device.observer = &observer;
    clock.now = 40050;
    log.Write("exit", "\"code\":0");
    // The kind is quoted like any other text, and without fields the line closes right after it.
    log.Write("say \"x\"");
    log.Close();
    log.Write("after_close");  // the file is done; the observer still hears it

    // Restored before the checks below, so that what they find has no bearing on the shared state.
    rt.loop = savedLoop;
    rt.device.observer = savedObserver;

    EXPECT_EQ(kvtest::ReadAll(path),
              "{\"t\":0,\"ev\":\"form\",\"name\":\"MainForm\"}\n"
              "{\"t\":40050,\"ev\":\"exit\",\"code\":0}\n"
              "{\"t\":40050,\"ev\":\"say \\\"x\\\"\"}\n");
    EXPECT_EQ(observer.lines, (std::vector<std::string>{"{\"t\":40050,\"ev\":\"exit\",\"code\":0}",
                                                        "{\"t\":40050,\"ev\":\"say \\\"x\\\"\"}",
                                                        "{\"t\":40050,\"ev\":\"after_close\"}"}));

    // Missing parent folders are not created; opening fails instead. The log object can be used
    // for a new Open after Close.
    EXPECT_FALSE(log.Open((home.Root() / "no" / "such" / "dir.jsonl").string()));
    log.Write("nowhere");  // no file: no crash
}

}  // namespace

namespace {

namespace fs = std::filesystem;

// The log holds what the user did and their message: owner-only, whatever
// the umask, and never written through a link planted at its path.
TEST(EventLogTest, OwnerOnlyAndNeverThroughALink) {
    kvtest::TempHome home;
    const fs::path fresh = home.Root() / "fresh.jsonl";
    const fs::path old = home.Root() / "old.jsonl";
    { std::ofstream(old) << "earlier run\n"; }
    // This file exists before the log opens it and others may read it, so Open has to tighten its
    // mode and not just create new files with the right one.
    fs::permissions(old, fs::perms(0644));
    // A mask of 0 removes no permission bits, so the owner-only mode found below must come from
    // the log and not from the environment.
    const mode_t savedMask = ::umask(0);
    for (const fs::path& p : {fresh, old}) {
        kv::EventLog log;
        ASSERT_TRUE(log.Open(p.string())) << p << ": " << log.OpenError();
        EXPECT_EQ(fs::status(p).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write)
            << p;
    }
    ::umask(savedMask);

    const fs::path victim = home.Root() / "victim.txt";
    { std::ofstream(victim) << "keep me\n"; }
    const fs::path link = home.Root() / "log.jsonl";
    fs::create_symlink(victim, link);
    kv::EventLog log;
    EXPECT_FALSE(log.Open(link.string()));
    EXPECT_EQ(log.OpenError(), "it is a symbolic link");
    // The link's target keeps its text: the refusal comes before anything is truncated or
    // appended.
    EXPECT_EQ(kvtest::ReadAll(victim), "keep me\n");

    // The program says so in one line and starts nothing.
    kvtest::Device dev;
    const fs::path script = home.Root() / "run.kvs";
    { std::ofstream(script) << "wait 100\n"; }
    // The same refusal seen from outside: the exit code is 1 and stderr holds exactly one line,
    // with the reason OpenError gave above.
    const kvtest::RunResult r = kvtest::RunKelvora(
        {"--data", dev.Data().string(), "--headless", "--script", script.string(), "--log", link.string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.stderrText, "kelvora: cannot write the log " + link.string() + ": it is a symbolic link\n");
    EXPECT_EQ(kvtest::ReadAll(victim), "keep me\n");
}

}  // namespace
