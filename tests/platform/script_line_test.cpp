// Reading script lines: the numbers, words and texts a line may carry, and
// what is refused before anything runs.
#include "device/headless/ScriptLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using kv::headless::ReadScriptLine;
using kv::headless::ScriptLine;

namespace {

// Refused lines are compared as well, with empty vectors expected, so a refusal may not leave
// behind what was read before the bad word: "tilt 0 -17 0" must not keep its first 0.
TEST(ScriptLine, ReadsPlainDecimalsOnly) {
    struct Case {
        std::string line;
        bool ok;
        std::vector<long long> numbers;
        std::vector<float> readings;
    };
    // The limits are tried from both sides: tilt takes 16 and -16 but neither 16.01 nor -17, and
    // 9223372036854775808 is one more than a long long can hold, just as 2147483648 is one more
    // than a 32-bit int can. A sign may stand once, directly before the digits. A reading may lack
    // digits on one side of its point, as -.25 and +1. do, but not on both.
    const std::vector<Case> cases = {
        {"tap 10 -20", true, {10, -20}, {}},
        {"tap +10 20", true, {10, 20}, {}},
        {"tap +-5 10", false, {}, {}},
        {"tap -+5 10", false, {}, {}},
        {"tap --5 10", false, {}, {}},
        {"tap - 10", false, {}, {}},
        {"tap 0x10 10", false, {}, {}},
        {"tap 1.5 10", false, {}, {}},
        {"tap 100001 0", false, {}, {}},
        {"wait 9223372036854775808", false, {}, {}},
        {"tilt 0.5 -.25 +1.", true, {}, {0.5f, -0.25f, 1.0f}},
        {"tilt 16 -16 16.0", true, {}, {16.0f, -16.0f, 16.0f}},
        {"tilt 16.01 0 0", false, {}, {}},
        {"tilt 0 -17 0", false, {}, {}},
        {"tilt 1e38 0 0", false, {}, {}},
        {"tilt 1e-3 0 0", false, {}, {}},
        {"tilt 0x1p3 0 0", false, {}, {}},
        {"tilt inf 0 0", false, {}, {}},
        {"tilt nan 0 0", false, {}, {}},
        {"tilt . 0 0", false, {}, {}},
        {"tilt 1.2.3 0 0", false, {}, {}},
        {"tilt 1,5 0 0", false, {}, {}},
        {"request 106 1", true, {106, 1}, {}},
        {"request 106 2147483648", false, {}, {}},
    };
    for (const auto& c : cases) {
        ScriptLine s;
        std::string error;
        EXPECT_EQ(ReadScriptLine(c.line, s, error), c.ok) << c.line;
        EXPECT_EQ(s.numbers, c.numbers) << c.line;
        // Exact comparison works here because 0.5, -0.25, 1 and 16 have exact float values. A new
        // row with a value like 0.1 would depend on how the reader rounds.
        EXPECT_EQ(s.readings, c.readings) << c.line;
        // A refusal quotes the line it refused.
        if (!c.ok) {
            EXPECT_NE(error.find(c.line), std::string::npos) << error;
        }
    }
}

TEST(ScriptLine, ALocationIsDegreesAndMetresOrNone) {
    struct Case {
        std::string line;
        bool ok;
        std::vector<double> place;
        std::string text;
    };
    // The limits themselves are allowed: latitude 90, longitude -180 and accuracy 1000000 pass,
    // while 90.000001, 180.5 and 1000000.5 do not. Accuracy must be above zero. "1e1" would be a
    // valid 10 degrees and is refused for its exponent alone.
    const std::vector<Case> cases = {
        {"location 52.52 13.405 25", true, {52.52, 13.405, 25}, ""},
        {"location -33.8688197 -151.2092955 7.5 # Sydney", true, {-33.8688197, -151.2092955, 7.5}, ""},
        {"location 90 -180 1000000", true, {90, -180, 1000000}, ""},
        {"location none", true, {}, "none"},
        {"location none 5", false, {}, ""},
        {"location 90.000001 0 5", false, {}, ""},
        {"location 0 180.5 5", false, {}, ""},
        {"location 0 0 0", false, {}, ""},
        {"location 0 0 -5", false, {}, ""},
        {"location 0 0 1000000.5", false, {}, ""},
        {"location 0 0", false, {}, ""},
        {"location 0 0 5 5", false, {}, ""},
        {"location 1e1 0 5", false, {}, ""},
        {"location nan 0 5", false, {}, ""},
        {"location", false, {}, ""},
    };
    for (const auto& c : cases) {
        ScriptLine s;
        std::string error;
        EXPECT_EQ(ReadScriptLine(c.line, s, error), c.ok) << c.line;
        // The doubles must match to the last bit, so a reader that went through float would fail
        // on 52.52.
        EXPECT_EQ(s.place, c.place) << c.line;
        EXPECT_EQ(s.text, c.text) << c.line;
        if (!c.ok) {
            // One message serves each of these refusals, whether a value is out of range, missing,
            // surplus or badly written.
            EXPECT_NE(error.find("'location' needs LAT LON ACCURACY"), std::string::npos) << error;
        }
    }
}

TEST(ScriptLine, CommentsEndNumbersWordsAndNamesButNotText) {
    struct Case {
        std::string line;
        std::string command;
        std::string text;
        std::vector<long long> numbers;
    };
    // A # opens a comment only at the start of a word, so "a#1.png" stays a file name while "#
    // first start" is dropped. For tap-button and type the # is part of the text. Blanks around a
    // text go, but the two spaces inside "Anna  Bell" stay.
    const std::vector<Case> cases = {
        {"  # a comment", "", "", {}},
        {"\t\v\f\r", "", "", {}},
        {"wait 10 # settle", "wait", "", {10}},
        {"drag 1 2 3 4\t#down", "drag", "", {1, 2, 3, 4}},
        {"key up # louder", "key", "up", {}},
        {"keypad done #", "keypad", "done", {}},
        {"shot a.png # first start", "shot", "a.png", {}},
        {"shot my shots/a#1.png", "shot", "my shots/a#1.png", {}},
        {"tap-button Call #3 # now", "tap-button", "Call #3 # now", {}},
        {"tap-item  Anna  Bell ", "tap-item", "Anna  Bell", {}},
        {"type 12 # 34", "type", "12 # 34", {}},
        {"type", "type", "", {}},
    };
    for (const auto& c : cases) {
        ScriptLine s;
        std::string error;
        // Blank and comment-only lines are read with success and an empty command, so success
        // alone does not mean there is something to run.
        ASSERT_TRUE(ReadScriptLine(c.line, s, error)) << c.line << ": " << error;
        EXPECT_EQ(s.command, c.command) << c.line;
        EXPECT_EQ(s.text, c.text) << c.line;
        EXPECT_EQ(s.numbers, c.numbers) << c.line;
    }
}

TEST(ScriptLine, RefusesWhatTheCommandDoesNotTake) {
    // In "wait 10#x" the # touches the number, so it starts no comment and spoils the number
    // instead. "shot # no name" has nothing left once its comment is dropped, and "TAP 1 2" fails
    // because commands are matched by case.
    for (const std::string line : {"wait 10#x", "wait 10 20", "wait", "key up down", "key sideways # x",
                                   "keypad", "shot # no name", "tap-button", "tap-item   ", "rotate 0",
                                   "tapx 1 2", "TAP 1 2"}) {
        ScriptLine s;
        std::string error;
        EXPECT_FALSE(ReadScriptLine(line, s, error)) << line;
        // The command stays empty even where its word was a known one, as in "wait 10 20", so a
        // refused line cannot be taken for a runnable one.
        EXPECT_TRUE(s.command.empty()) << line;
        EXPECT_FALSE(error.empty()) << line;
    }
}

}  // namespace
