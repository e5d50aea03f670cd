// Guessing the PIN is slowed on both PIN screens: after every fifth wrong PIN
// in a row the keypad rests, longer each time; the count and the wait outlive
// the screen and the program. A PIN an older version kept in the clear is
// kept as a digest once it is accepted.
#include "GuardScenario.h"
#include "PinAttempts.h"
#include "PinDigest.h"
#include "PinScreenSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

using kvtest::Device;
using kvtest::RunResult;
using namespace pintest;

namespace {

const char* kWrong = "Passwords do not match";

std::string Digest(const std::string& pin) { return MakePinDigest(Osp::Base::String(pin.c_str())).ToUtf8(); }

int CountTexts(const RunResult& r, const std::string& text) {
    const auto texts = r.MessageTexts();
    return static_cast<int>(std::count(texts.begin(), texts.end(), text));
}

// When the n-th (from 1) box with `text` was shown; -1 when there was none.
long long BoxAt(const RunResult& r, const std::string& text, int n) {
    for (const auto& box : r.Events("msgbox"))
        if (box.Str("text") == text && --n == 0) return box.t;
    return -1;
}

struct PinScreen {
    const char* name;
    std::string open;  // opens the screen, ready for the PIN
    // When the right PIN was taken; -1 when it never was.
    std::function<long long(const RunResult&)> acceptedAt;
};

std::vector<PinScreen> Screens() {
    return {
        {"PIN confirmation", "wait 100\nrequest 106\nwait 100\n",
         [](const RunResult& r) {
             for (const auto& e : r.Events("form"))
                 if (e.Str("name") == "GuardStartForm") return e.t;
             return -1LL;
         }},
        {"PIN set-up", "wait 100\nrequest 103\nwait 1100\n",
         [](const RunResult& r) { return BoxAt(r, "Enter a new password", 1); }},
    };
}

void Arrange(Device& dev, const std::string& stored = Digest("7913")) {
    kvtest::MakeStore(dev, stored, "0", {"Mia"});
    // The same wall clock at every start, so a restart finds the wait where
    // the last run left it.
    dev.options = {"--clock", "2011-03-05 09:00"};
}

std::string Wrong(int times) {
    std::string s;
    for (int i = 0; i < times; ++i) s += TapDigits("2580") + "wait 1100\n";
    return s;
}

TEST(PinGuessing, TenMinutesOfWrongPinsOnceASecondGetAtMostThirtyChecked) {
    for (const PinScreen& screen : Screens()) {
        SCOPED_TRACE(screen.name);
        Device dev;
        Arrange(dev);
        std::string script = screen.open;
        for (int second = 0; second < 600; ++second) script += TapDigits("2580") + "wait 1000\n";
        // Once the wait is over the right PIN is taken.
        script += "wait 900000\n" + TapDigits("7913") + "wait 1100\n";
        RunResult r = dev.Run(script);
        ASSERT_EQ(r.exitCode, 0) << r.stderrText;

        const int checked = CountTexts(r, kWrong);
        EXPECT_LE(checked, 30);
        EXPECT_GE(checked, 20) << "wrong PINs are still checked between the waits";
        // Every check shows the box as before.
        for (const auto& box : r.Events("msgbox")) {
            if (box.Str("text") == kWrong) {
                EXPECT_EQ(box.Int("timeout"), 1000);
            }
        }
        // The first five are checked one a second, the sixth only after 30 s.
        EXPECT_GE(BoxAt(r, kWrong, 6) - BoxAt(r, kWrong, 5), 30000);
        EXPECT_GT(screen.acceptedAt(r), 600000);
        EXPECT_EQ(dev.Query("select WRONG_IN_A_ROW from PIN_ATTEMPTS"), (std::vector<std::vector<std::string>>{{"0"}}));
    }
}

// The help SMS of the PIN confirmation screen goes out at 40 s as always.
TEST(PinGuessing, TheHelpSmsStillGoesOutWhileTheKeypadRests) {
    Device dev;
    Arrange(dev);
    RunResult r = dev.Run(Screens()[0].open + Wrong(5) + TapDigits("7913") + "wait 40000\n");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    ASSERT_EQ(r.Events("sms").size(), 1u);
    EXPECT_EQ(r.Events("sms")[0].Field("to"), R"(["+15550100"])");
    EXPECT_EQ(Screens()[0].acceptedAt(r), -1) << "the right PIN typed in the wait was not checked";
}

// Wrong PINs on the black screen's PIN screen stop nothing of the response
// (the alarm's text is told first, then the PIN screen is asked for).
TEST(PinGuessing, TheAlarmTheSmsAndTheRecordingGoOnWhileTheKeypadRests) {
    Device dev;
    guardtest::Arrange(dev, guardtest::Store{});
    RunResult r = dev.Run(guardtest::ToGuardScreen() + guardtest::ArmGuard() + "tilt 0.6 -0.6 0\nwait 400\n" +
                          "tilt 0 0 1\nwait 2000\n" + guardtest::kTapBlackScreen + "wait 300\n" + Wrong(5) + "wait 62000\n");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_EQ(CountTexts(r, kWrong), 5);
    EXPECT_EQ(guardtest::AlarmPlays(r).size(), 1u);
    ASSERT_FALSE(r.Events("sms").empty());
    EXPECT_EQ(r.Events("sms")[0].Field("to"), R"(["+15550100"])");
    const auto names = guardtest::Recordings(dev);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(guardtest::ReadWav(dev.Home() / "Record" / names[0]).ok);
}

TEST(PinGuessing, TheCountAndTheWaitOutliveTheProgram) {
    const struct {
        const char* name;
        int before;  // wrong PINs in the run before
        int now;     // and in this run, before the right PIN
    } cases[] = {
        {"four wrong, then one more after a restart", 4, 1},
        {"a restart in the wait", 5, 0},
    };
    for (const PinScreen& screen : Screens()) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(screen.name) + ", " + c.name);
            Device dev;
            Arrange(dev);
            RunResult first = dev.Run(screen.open + Wrong(c.before));
            ASSERT_EQ(first.exitCode, 0) << first.stderrText;
            EXPECT_EQ(CountTexts(first, kWrong), c.before);

            // The right PIN at once, in the wait, is not checked; after it, it is.
            RunResult r = dev.Run(screen.open + Wrong(c.now) + "shot waiting.png\n" + TapDigits("7913") +
                                  "wait 1100\n" + "wait 30000\nshot over.png\n" + TapDigits("7913") + "wait 1100\n");
            ASSERT_EQ(r.exitCode, 0) << r.stderrText;
            EXPECT_EQ(CountTexts(r, kWrong), c.now);
            const long long accepted = screen.acceptedAt(r);
            EXPECT_GT(accepted, 30000);
            EXPECT_EQ(dev.Query("select WRONG_IN_A_ROW from PIN_ATTEMPTS"),
                      (std::vector<std::vector<std::string>>{{"0"}}));

            // The time left shows where the asterisks go, and goes with the wait.
            pintest::Shot waiting(dev.Shots() / "waiting.png");
            kvtest::Shot over(dev.Shots() / "over.png");
            ASSERT_TRUE(waiting.Ok() && over.Ok());
            const auto& rect = PinAttempts::TIME_LEFT_RECT;
            EXPECT_GT(waiting.DiffCount(over, rect.x, rect.y, rect.width, rect.height), 500);
        }
    }
}

TEST(PinGuessing, TheTimeLeftCountsDown) {
    Device dev;
    Arrange(dev);
    RunResult r = dev.Run(Screens()[0].open + "shot row.png\n" + Wrong(5) + "shot a.png\nwait 1000\nshot b.png\n" +
                          "wait 30000\nshot c.png\n");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    kvtest::Shot row(dev.Shots() / "row.png"), a(dev.Shots() / "a.png"), b(dev.Shots() / "b.png"),
        c(dev.Shots() / "c.png");
    ASSERT_TRUE(row.Ok() && a.Ok() && b.Ok() && c.Ok());
    const auto& rect = PinAttempts::TIME_LEFT_RECT;
    EXPECT_FALSE(a.SameInside(row, rect));
    EXPECT_FALSE(a.SameInside(b, rect)) << "a second later another time is shown";
    EXPECT_TRUE(c.SameInside(row, rect)) << "after the wait the empty row is back";
    // The keys rest dimmed while they take nothing, and come back with the row.
    const auto keys = ComputePinKeyRects();
    const int kx = keys[0].x, ky = keys[0].y, kw = keys[2].x + keys[2].width - keys[0].x,
              kh = keys[10].y + keys[10].height - keys[0].y;
    EXPECT_FALSE(a.SameInside(row, kx, ky, kw, kh));
    EXPECT_TRUE(c.SameInside(row, kx, ky, kw, kh));
}

// The time left stands in the middle of its panel, the longest wait's too.
TEST(PinGuessing, TheTimeLeftIsCentredInItsPanel) {
    const struct {
        const char* shown;
        int wrong;      // kept wrong PINs in a row
        long long left;  // ms of the wait still to come
    } cases[] = {
        {"0:30", 5, 30000},
        {"15:00", 30, 900000},
    };
    // 2011-03-05 09:00, the clock Arrange starts the device at, in ms.
    const long long start = 1299315600000LL;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        Device dev;
        Arrange(dev);
        dev.Sql("CREATE TABLE PIN_ATTEMPTS ( _ID INTEGER PRIMARY KEY, WRONG_IN_A_ROW VARCHAR(10), WAIT_UNTIL "
                "VARCHAR(20) ); INSERT INTO PIN_ATTEMPTS VALUES ( 1, '" + std::to_string(c.wrong) + "', '" +
                std::to_string(start + c.left) + "' );");
        RunResult r = dev.Run(Screens()[0].open + "shot left.png\n");
        ASSERT_EQ(r.exitCode, 0) << r.stderrText;
        kvtest::Shot shot(dev.Shots() / "left.png");
        ASSERT_TRUE(shot.Ok());
        // The white text's columns inside the panel.
        const auto& rect = PinAttempts::TIME_LEFT_RECT;
        int first = -1, last = -1;
        for (int x = rect.x; x < rect.x + rect.width; ++x)
            for (int y = rect.y; y < rect.y + rect.height; ++y)
                if (((shot.Pixel(x, y) >> 16) & 0xFF) > 160) {
                    if (first < 0) first = x;
                    last = x;
                }
        ASSERT_GE(first, 0) << "the time left is shown";
        const int leftMargin = first - rect.x, rightMargin = rect.x + rect.width - 1 - last;
        EXPECT_LE(std::abs(leftMargin - rightMargin), 4) << leftMargin << " px left, " << rightMargin << " px right";
        EXPECT_GE(rightMargin, 8);
    }
}

TEST(PinGuessing, APinKeptInTheClearIsKeptAsADigestOnceAccepted) {
    for (const PinScreen& screen : Screens()) {
        SCOPED_TRACE(screen.name);
        Device dev;
        Arrange(dev, "7913");
        // A wrong PIN changes nothing; the right one, then leaving at once.
        RunResult r = dev.Run(screen.open + Wrong(1) + "shot wrong.png\n" + TapDigits("7913") + "wait 1100\n" +
                              places::Tap(places::password::Done) + "wait 200\n");
        ASSERT_EQ(r.exitCode, 0) << r.stderrText;
        ASSERT_GT(screen.acceptedAt(r), 0);
        const std::string stored = StoredPassword(dev);
        EXPECT_EQ(stored.rfind("$argon2id$", 0), 0u) << stored;
        EXPECT_TRUE(PinMatches(Osp::Base::String(stored.c_str()), L"7913"));
        EXPECT_FALSE(PinMatches(Osp::Base::String(stored.c_str()), L"7914"));
        EXPECT_TRUE(FilesContaining(dev.Data(), "7913").empty());
    }
}

}  // namespace
