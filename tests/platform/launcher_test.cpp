// The launcher's interface: options, script errors, the data folder layout.
// (That a replayed script gives the same log and pictures is tested where the
// application's screens are known: tests/app/ReplayTest.cpp.)
#include "support/Files.h"
#include "support/Headless.h"
#include "support/PrivateBus.h"
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Counts newline characters, so a last line without one is not counted and a complete one-line
// message gives exactly 1.
int Lines(const std::string& s) {
    int n = 0;
    for (char c : s) n += c == '\n';
    return n;
}

TEST(Launcher, BadCommandLinesFailWithOneLineAndStatusTwo) {
    kvtest::Device dev;
    const fs::path script = dev.Data() / "ok.kvs";
    std::ofstream(script) << "wait 10\n";
    const std::vector<std::vector<std::string>> cases = {
        {"--frobnicate"},
        {"--headless"},
        {"--headless", "--script", (dev.Data() / "missing.kvs").string()},
        {"--data"},
        {"--clock", "2011-02-30 10:00", "--headless", "--script", script.string()},
        {"--clock", "yesterday", "--headless", "--script", script.string()},
        {"--sms", "carrier-pigeon", "--headless", "--script", script.string()},
        {"--location", "gps", "--headless", "--script", script.string()},
        {"--headless", "--script", script.string(), "--location"},
        {"--headless", "--script", script.string(), "--sms"},
        {"--accel", "tilt", "--headless", "--script", script.string()},
        {"--accel", "iio:", "--headless", "--script", script.string()},
        {"--power", "upower", "--headless", "--script", script.string()},
        {"--device", "tablet", "--headless", "--script", script.string()},
        {"--tamper", "sim,flight", "--headless", "--script", script.string()},
        {"--tamper", "sim,", "--headless", "--script", script.string()},
        {"--tamper", "", "--headless", "--script", script.string()},
    };
    for (const auto& args : cases) {
        std::vector<std::string> full = {"--data", dev.Data().string()};
        full.insert(full.end(), args.begin(), args.end());
        kvtest::RunResult r = kvtest::RunKelvora(full);
        EXPECT_EQ(r.exitCode, 2) << args[0];
        EXPECT_EQ(Lines(r.stderrText), 1) << r.stderrText;
        EXPECT_EQ(r.stderrText.rfind("kelvora: ", 0), 0u) << r.stderrText;
    }
}

TEST(Launcher, EveryLocationChoiceStartsAndABadOneIsNamed) {
    kvtest::Device dev;
    const fs::path script = dev.Data() / "ok.kvs";
    std::ofstream(script) << "wait 10\n";
    for (const char* choice : {"none", "geoclue", "modem", "auto"}) {
        kvtest::RunResult r =
            kvtest::RunKelvora({"--data", dev.Data().string(), "--location", choice, "--headless", "--script", script.string()});
        EXPECT_EQ(r.exitCode, 0) << choice << ": " << r.stderrText;
    }
    kvtest::RunResult r =
        kvtest::RunKelvora({"--data", dev.Data().string(), "--location", "gps", "--headless", "--script", script.string()});
    EXPECT_EQ(r.stderrText, "kelvora: --location wants none, geoclue, modem or auto, not \"gps\"\n");
}

TEST(Launcher, BadScriptLineNamesTheLineAndNothingAfterItRuns) {
    struct Case {
        std::string line;
        std::string says;
    };
    const std::vector<Case> cases = {
        {"tap 10 ten", "tap"},
        {"wait -5", "wait"},
        {"tilt 0 0", "tilt"},
        {"rotate 5", "rotate"},
        {"key sideways", "key"},
        {"tap-button No Such Button", "No Such Button"},
        {"type 1234", "keypad"},
        {"fly 1 2", "unknown"},
        {"tap +-5 10", "tap"},
        {"wait 10#x", "wait"},
        {"tilt 1e38 0 0", "tilt"},
        {"tilt 0 0 -16.5", "16"},
        {"location 91 13.4 25", "'location' needs LAT LON ACCURACY"},
        {"location 52.5 13.4", "location"},
        {"location 52.5 13.4 0", "location"},
        {"location nowhere", "location"},
    };
    for (const auto& c : cases) {
        kvtest::Device dev;
        kvtest::RunResult r = dev.Run("# comment\nwait 100\n\n" + c.line + "\nshot after.png\n");
        EXPECT_EQ(r.exitCode, 2) << c.line;
        EXPECT_NE(r.stderrText.find("script.txt:4:"), std::string::npos) << r.stderrText;
        EXPECT_NE(r.stderrText.find(c.says), std::string::npos) << r.stderrText;
        EXPECT_EQ(Lines(r.stderrText), 1) << r.stderrText;
        EXPECT_FALSE(fs::exists(dev.Shots() / "after.png")) << c.line;
        // The application still ended properly.
        ASSERT_NE(r.Last("exit"), nullptr) << c.line;
    }
}

TEST(Launcher, CommentsFollowNumbersAndWordsAfterWhiteSpace) {
    kvtest::Device dev;
    kvtest::RunResult r = dev.Run(
        "wait 10 # settle\ntap 5 5\t# a corner\nkey up # louder\ntilt 0.5 -0.25 16 # on its side\n"
        "rotate 1 #\nkeypad cancel # nothing open\n");
    // The keypad line is the first to fail, so every line before it was read.
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.stderrText.find("script.txt:6: 'keypad': no keypad is open"), std::string::npos) << r.stderrText;

    kvtest::RunResult shot = dev.Run("wait 10\nshot home.png # first start\n");
    EXPECT_EQ(shot.exitCode, 0) << shot.stderrText;
    EXPECT_TRUE(fs::exists(dev.Shots() / "home.png"));
}

TEST(Launcher, LinesOfOnlyWhiteSpaceAreBlank) {
    kvtest::Device dev;
    // The form feed and vertical tab around the shot command must be trimmed as well, or they
    // would end up in the command or the file name.
    kvtest::RunResult r = dev.Run("wait 10\n\f\n \v\t\r\n\vshot a.png\f\n");
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_TRUE(fs::exists(dev.Shots() / "a.png"));
}

TEST(Launcher, FirstRunCreatesTheDataFolderLayout) {
    kvtest::Device dev;
    kvtest::RunResult r = dev.Run("wait 10\n");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_TRUE(fs::is_directory(dev.Home()));
    EXPECT_TRUE(fs::is_directory(dev.Home() / "Record"));
    // The exit entry must be the last one in the log, not merely present.
    EXPECT_EQ(r.log.back().ev, "exit");
    EXPECT_EQ(r.log.back().Int("code"), 0);
}

// The sound server's library is the phone's alone, and the alarm sound's
// length comes from its header: a headless start (the home screen opens the
// alarm sound) loads neither libpulse nor libsndfile, nor what they pull in.
// The dynamic loader names every library it loads, the modules opened later
// too.
TEST(Launcher, AHeadlessStartLoadsNoSoundLibrary) {
    kvtest::ScopedEnv trace("LD_DEBUG", "files");
    kvtest::Device dev;
    kvtest::RunResult r = dev.Run("wait 100\n");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    ASSERT_NE(r.stderrText.find("kelvora_app.so"), std::string::npos) << "the loader named nothing";
    ASSERT_NE(r.stderrText.find("libpango"), std::string::npos);
    EXPECT_EQ(r.stderrText.find("libpulse"), std::string::npos);
    EXPECT_EQ(r.stderrText.find("libsndfile"), std::string::npos);
}

// Every file and folder under `dir` with its size and time of change.
std::map<std::string, std::pair<long long, long long>> Tree(const fs::path& dir) {
    std::map<std::string, std::pair<long long, long long>> tree;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        struct stat st {};
        if (::lstat(e.path().c_str(), &st) != 0) continue;
        tree[e.path().string()] = {static_cast<long long>(st.st_size),
                                   st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
    }
    return tree;
}

// A second start on a data folder in use ends at once, with status 4 and one
// line, and leaves the folder exactly as it was: no log, no store, no outbox.
// (With the first one running, only what the second would have made is looked for.)
void ExpectRefusedUntouched(const fs::path& data, const std::string& holder, bool firstRunning) {
    const fs::path outside = data.parent_path() / (data.filename().string() + "-second");
    fs::create_directories(outside);
    const fs::path script = outside / "script.kvs";
    std::ofstream(script) << "wait 10\nshot a.png\n";
    const auto before = Tree(data);
    kvtest::RunResult r = kvtest::RunKelvora({"--data", data.string(), "--headless", "--script", script.string(),
                                              "--log", (data / "second.jsonl").string()});
    EXPECT_EQ(r.exitCode, 4) << r.stderrText;
    EXPECT_EQ(Lines(r.stderrText), 1) << r.stderrText;
    EXPECT_EQ(r.stderrText, "kelvora: the data folder " + data.string() + " is in use by another Kelvora" + holder +
                                "\n");
    if (!firstRunning) {
        EXPECT_EQ(Tree(data), before);
    }
    EXPECT_FALSE(fs::exists(data / "second.jsonl"));
    EXPECT_FALSE(fs::exists(data / "shots" / "a.png"));
    fs::remove_all(outside);
}

TEST(Launcher, ADataFolderInUseIsRefusedAndLeftAlone) {
    kvtest::Device dev;
    ASSERT_EQ(dev.Run("wait 10\n").exitCode, 0);
    // Whoever holds the folder's lock, the folder is in use.
    const int fd = ::open((dev.Data() / "kelvora.lock").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0) << "the last run let go of its lock";
    ASSERT_EQ(::ftruncate(fd, 0), 0);
    ExpectRefusedUntouched(dev.Data(), "", false);
    ::close(fd);
    // Let go, the folder is free again.
    EXPECT_EQ(dev.Run("wait 10\n").exitCode, 0);
}

TEST(Launcher, ARunningKelvoraHoldsItsDataFolder) {
    kvtest::Device dev;
    // The first one is kept busy for a good while by a long script.
    const fs::path script = dev.Data().parent_path() / (dev.Data().filename().string() + ".kvs");
    {
        std::ofstream out(script);
        for (int i = 0; i < 100000; ++i) out << "tap 10 300\n";
    }
    const pid_t first =
        kvtest::Spawn({KV_KELVORA_BIN, "--data", dev.Data().string(), "--headless", "--script", script.string()});
    ASSERT_GT(first, 0);
    const std::string pid = std::to_string(first) + "\n";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (kvtest::ReadAll(dev.Data() / "kelvora.lock") != pid && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(kvtest::ReadAll(dev.Data() / "kelvora.lock"), pid);

    ExpectRefusedUntouched(dev.Data(), " (process " + std::to_string(first) + ")", true);
    int status = 0;
    EXPECT_EQ(::waitpid(first, &status, WNOHANG), 0) << "the first one was still running";

    kvtest::Stop(first);
    // However it ended, the folder is free after it.
    EXPECT_EQ(dev.Run("wait 10\n").exitCode, 0);
    fs::remove(script);
}

}  // namespace
