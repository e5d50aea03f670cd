// Guard mode on recorded movement: the watch judges how far the phone moves
// from the reading it took when it was armed, so a phone lying still never
// alarms however it lies, and one that is picked up or carried does.
#include "GuardScenario.h"

#include <gtest/gtest.h>

#include <cctype>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

using namespace guardtest;

namespace {

std::string Fixture(const std::string& name) { return std::string(KV_SOURCE_DIR) + "/tests/app/traces/" + name; }

struct Setting {
    bool wallet;
    const char* level;  // SENSOR_ADJUST as stored
    const char* name;
};
const Setting kSettings[] = {
    {false, "1", "Sleeping Mode, High"},    {false, "2", "Sleeping Mode, Normal"},
    {false, "3", "Sleeping Mode, Low"},     {true, "1", "Wallet Protection, High"},
    {true, "2", "Wallet Protection, Normal"}, {true, "3", "Wallet Protection, Low"},
};

// Guard on in the given setting; the trace plays from the moment the watch is
// armed, for `ms`. Returns the device time from arming to the first alarm,
// or -1 when there was none.
long long AlarmAfterArming(const Setting& s, const std::string& trace, long long ms) {
    kvtest::Device dev;
    Store store;
    store.sensorAdjust = s.level;
    Arrange(dev, store);
    auto r = dev.Run(ToGuardScreen() + (s.wallet ? kTapRightArrow : "") + kTapOn + "wait 5000\ntrace " +
                     Fixture(trace) + "\nwait " + std::to_string(ms) + "\n");
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    auto adds = Ops(r, "sensor", "add");
    EXPECT_EQ(adds.size(), 1u) << s.name;
    auto plays = AlarmPlays(r);
    if (adds.empty() || plays.empty()) return -1;
    return plays[0].t - adds[0].t;
}

struct TraceCase {
    const char* trace;
    long long ms;  // how long to watch (within the trace)
    // Arming to the first alarm, per setting in the order of kSettings; -1: never.
    std::vector<long long> alarmAfter;
};

void PrintTo(const TraceCase& c, std::ostream* os) { *os << c.trace; }

class GuardOnTrace : public testing::TestWithParam<TraceCase> {};

TEST_P(GuardOnTrace, AlarmsOnlyWhenThePhoneMoves) {
    const TraceCase& c = GetParam();
    for (size_t i = 0; i < std::size(kSettings); ++i) {
        const long long want = c.alarmAfter[i];
        const long long got = AlarmAfterArming(kSettings[i], c.trace, c.ms);
        EXPECT_EQ(got, want) << c.trace << ", " << kSettings[i].name;
    }
}

const std::vector<long long> kNever(6, -1);

INSTANTIATE_TEST_SUITE_P(
    Traces, GuardOnTrace,
    testing::Values(
        // Still phones, however they lie: the first sample is the rest reading.
        TraceCase{"still-flat.csv", 2900, kNever}, TraceCase{"still-upright.csv", 2900, kNever},
        TraceCase{"still-side.csv", 2900, kNever},
        // A real phone in the pocket of a person standing still.
        TraceCase{"still-held-8-start.csv", 9900, kNever},
        // Lifted after a second: the first sample of the lifted phone alarms.
        TraceCase{"flat-then-lifted.csv", 2900, {1000, 1000, 1000, 1000, 1000, 1000}},
        // A real walk: both modes trip within the first steps at every level.
        // The phone is upright in the pocket, so Sleeping Mode, which wants X
        // and Y at once, sees the steps in the raw X reading.
        TraceCase{"walk-7-start.csv", 2900, {150, 350, 900, 150, 300, 300}}),
    [](const testing::TestParamInfo<TraceCase>& info) {
        std::string name;
        for (const char* p = info.param.trace; *p && *p != '.'; ++p)
            if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
        return name;
    });

// Each arming takes its own rest reading: armed flat, then (after the PIN)
// armed again standing upright, the phone is judged from upright.
TEST(GuardMotion, ReArmingTakesANewRestReading) {
    kvtest::Device dev;
    Arrange(dev, Store{});  // Normal
    auto r = dev.Run(ToGuardScreen() + ArmGuard() + "wait 1000\n" + EnterPinOnBlackScreen() + "tilt 0 -1 0\n" +
                     kTapRightArrow + "wait 300\n" + ArmGuard() + "wait 1500\ntilt 0.25 -1 0\nwait 500\n" +
                     "tilt 0.35 -1 0\nwait 500\n");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    auto adds = Ops(r, "sensor", "add");
    ASSERT_EQ(adds.size(), 2u);
    auto plays = AlarmPlays(r);
    ASSERT_EQ(plays.size(), 1u);
    // Upright is rest; 0.25 g on X is not beyond Normal, 0.35 g is.
    EXPECT_EQ(plays[0].t - adds[1].t, 300 + 1500 + 500 + 50);
}

// A phone standing upright against a door, pushed 45 degrees sideways as
// the door opens: an alarm in Sleeping Mode at every level, as the rule on
// raw readings gives (the change alone, 0.29 on Y, is not beyond Normal).
TEST(GuardMotion, AnUprightPhoneTippedSidewaysAlarmsInSleepingMode) {
    for (const char* level : {"1", "2", "3"}) {
        SCOPED_TRACE(level);
        kvtest::Device dev;
        Store store;
        store.sensorAdjust = level;
        Arrange(dev, store);
        auto r = dev.Run("tilt 0 -1 0\n" + ToGuardScreen() + ArmGuard() + "wait 1000\ntilt 0.71 -0.71 0\nwait 500\n");
        ASSERT_EQ(r.exitCode, 0) << r.stderrText;
        auto adds = Ops(r, "sensor", "add");
        ASSERT_EQ(adds.size(), 1u);
        auto plays = AlarmPlays(r);
        ASSERT_EQ(plays.size(), 1u);
        EXPECT_EQ(plays[0].t - adds[0].t, 300 + 1000 + 50);
    }
}

}  // namespace
