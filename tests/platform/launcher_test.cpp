// The launcher's interface: options, script errors, the data folder layout.
// (That a replayed script gives the same log and pictures is tested where the
// application's screens are known: tests/app/ReplayTest.cpp.)
#include "support/Headless.h"

#include <gtest/gtest.h>

#include <fstream>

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
    // A valid script, so in the cases that use it only the option under test can cause the
    // failure.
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
        // The data folder comes first, so even a case that was wrongly accepted would run inside
        // the temporary device. The bare "--data" case still ends without its value.
        std::vector<std::string> full = {"--data", dev.Data().string()};
        full.insert(full.end(), args.begin(), args.end());
        kvtest::RunResult r = kvtest::RunKelvora(full);
        EXPECT_EQ(r.exitCode, 2) << args[0];
        EXPECT_EQ(Lines(r.stderrText), 1) << r.stderrText;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        EXPECT_EQ(r.stderrText.rfind("kelvora: ", 0), 0u) << r.stderrText;
    }
}

TEST(Launcher, BadScriptLineNamesTheLineAndNothingAfterItRuns) {
    struct Case {
        std::string line;
        std::string says;
    };
    // Besides wrong counts and words, these hold edge cases: a '#' joined to a number is no
    // comment, "+-5" has two signs, and -16.5 lies just past a limit that the next test meets with
    // 16.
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
        // The bad line is the fourth because the comment and the blank line count too, hence
        // "script.txt:4:" below. The shot after it must leave no picture.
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

}  // namespace
