// The launcher's interface: options, script errors, the data folder layout,
// and determinism (same script and data, same log and pictures).
#include "support/Headless.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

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
        {"--headless", "--script", script.string(), "--sms"},
        {"--accel", "tilt", "--headless", "--script", script.string()},
        {"--accel", "iio:", "--headless", "--script", script.string()},
        {"--power", "upower", "--headless", "--script", script.string()},
        {"--device", "tablet", "--headless", "--script", script.string()},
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
    EXPECT_EQ(r.log.back().ev, "exit");
    EXPECT_EQ(r.log.back().Int("code"), 0);
}

TEST(Launcher, SameScriptAndDataGiveTheSameLogAndPictures) {
    const std::string script =
        "wait 300\nshot a.png\ntap 120 270\nwait 50\ndrag 120 350 120 120\nshot b.png\n"
        "tap 30 37\nwait 1000\ntap 120 140\nwait 4500\nshot c.png\n";
    std::string logs[2];
    std::string pictures[2];
    for (int i = 0; i < 2; ++i) {
        kvtest::Device dev;
        dev.options = {"--clock", "2011-03-05 09:07"};
        kvtest::RunResult r = dev.Run(script);
        ASSERT_EQ(r.exitCode, 0) << r.stderrText;
        for (const auto& e : r.log) logs[i] += e.json + "\n";
        for (const char* name : {"a.png", "b.png", "c.png"}) {
            ASSERT_TRUE(fs::exists(dev.Shots() / name)) << name;
            pictures[i] += Slurp(dev.Shots() / name);
        }
    }
    EXPECT_EQ(logs[0], logs[1]);
    EXPECT_TRUE(pictures[0] == pictures[1]) << "pictures differ between identical runs";
    EXPECT_GT(Lines(logs[0]), 3);
}

}  // namespace
