// The judgement of one accelerometer sample, edge by edge.
#include "MotionTest.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr int SLEEPING = 0;
constexpr int WALLET = 1;

struct SampleCase {
    const char* what;
    int mode;
    int level;
    float x;
    float y;
    bool passes;
};

const SampleCase kCases[] = {
    // Sleeping Mode needs both axes beyond the threshold.
    {"sleeping normal: only x beyond", SLEEPING, 2, 0.35f, 0.2f, false},
    {"sleeping normal: x and negative y beyond", SLEEPING, 2, 0.35f, -0.31f, true},
    {"sleeping normal: only y beyond", SLEEPING, 2, 0.0f, 0.9f, false},
    {"sleeping normal: both negative beyond", SLEEPING, 2, -0.4f, -0.4f, true},
    // Wallet Protection takes either axis.
    {"wallet normal: only y beyond", WALLET, 2, 0.0f, 0.31f, true},
    {"wallet normal: only x beyond", WALLET, 2, -0.31f, 0.0f, true},
    {"wallet normal: both just inside", WALLET, 2, 0.29f, -0.29f, false},
    // Levels 1 and 2 compare the widened float with a double constant, so the
    // float nearest the threshold is already beyond it.
    {"high: float 0.1 passes", SLEEPING, 1, 0.1f, 0.1f, true},
    {"high: float -0.1 passes", WALLET, 1, -0.1f, 0.0f, true},
    {"high: 0.099 does not", WALLET, 1, 0.099f, 0.099f, false},
    {"normal: float 0.3 passes", WALLET, 2, 0.3f, 0.0f, true},
    {"normal: float -0.3 passes", SLEEPING, 2, -0.3f, -0.3f, true},
    // Level 3 stays in single precision: exactly 0.5 is not beyond 0.5f.
    {"low: exactly 0.5 on both, sleeping", SLEEPING, 3, 0.5f, 0.5f, false},
    {"low: exactly 0.5 on both, wallet", WALLET, 3, 0.5f, 0.5f, false},
    {"low: exactly -0.5 on both, sleeping", SLEEPING, 3, -0.5f, -0.5f, false},
    {"low: exactly -0.5 on both, wallet", WALLET, 3, -0.5f, -0.5f, false},
    {"low: 0.5000001 on x, wallet", WALLET, 3, 0.5000001f, 0.0f, true},
    {"low: 0.5000001 on x only, sleeping", SLEEPING, 3, 0.5000001f, 0.0f, false},
    {"low: normal's shake is not enough", WALLET, 3, 0.45f, 0.45f, false},
    // Any other level never passes, however hard the shake.
    {"level 0 never", WALLET, 0, 2.0f, 2.0f, false},
    {"level 4 never", WALLET, 4, 2.0f, 2.0f, false},
    {"level -1 never", SLEEPING, -1, 2.0f, 2.0f, false},
    // There are only two guard modes.
    {"mode 2 never", 2, 2, 2.0f, 2.0f, false},
    // At rest.
    {"at rest, wallet high", WALLET, 1, 0.0f, 0.0f, false},
};

TEST(SampleTest, ThresholdTable) {
    for (const SampleCase& c : kCases) {
        EXPECT_EQ(SamplePasses(c.mode, c.level, c.x, c.y), c.passes) << c.what;
    }
}

// The next float above and below each threshold: the edges of the strict
// comparisons in both precisions.
TEST(SampleTest, NeighboursOfEachThreshold) {
    struct Edge {
        int level;
        float threshold;
        bool thresholdItselfPasses;
    };
    const Edge edges[] = {{1, 0.1f, true}, {2, 0.3f, true}, {3, 0.5f, false}};
    for (const Edge& e : edges) {
        const float above = std::nextafter(e.threshold, 1.0f);
        const float below = std::nextafter(e.threshold, 0.0f);
        EXPECT_TRUE(SamplePasses(WALLET, e.level, above, 0.0f)) << "level " << e.level;
        EXPECT_TRUE(SamplePasses(WALLET, e.level, 0.0f, -above)) << "level " << e.level;
        EXPECT_EQ(SamplePasses(WALLET, e.level, e.threshold, 0.0f), e.thresholdItselfPasses) << "level " << e.level;
        EXPECT_FALSE(SamplePasses(WALLET, e.level, below, -below)) << "level " << e.level;
    }
}

// Judged from a flat rest reading, every case keeps its outcome.
TEST(SampleTest, FromAFlatRestReadingTheTableHolds) {
    for (const SampleCase& c : kCases) {
        RestReading rest;
        rest.Retake();
        EXPECT_FALSE(rest.Passes(c.mode, c.level, 0.0f, 0.0f)) << c.what;
        EXPECT_EQ(rest.Passes(c.mode, c.level, c.x, c.y), c.passes) << c.what;
    }
}

// The change from the rest reading is what is judged; the rest reading itself
// never passes, however far from flat the phone lies.
TEST(SampleTest, MovementIsJudgedFromTheRestReading) {
    struct Case {
        const char* what;
        float x0, y0;
        int mode;
        int level;
        float x, y;
        bool passes;
    };
    const Case cases[] = {
        {"upright, still", 0.0f, -1.0f, WALLET, 1, 0.05f, -1.05f, false},
        {"upright, nudged on x", 0.0f, -1.0f, WALLET, 2, 0.31f, -1.0f, true},
        {"upright, laid flat", 0.0f, -1.0f, WALLET, 3, 0.0f, 0.0f, true},
        {"upright, laid flat, sleeping", 0.0f, -1.0f, SLEEPING, 3, 0.0f, 0.0f, false},
        {"on its side, still", 1.0f, 0.0f, SLEEPING, 1, 0.95f, 0.05f, false},
        {"on its side, both axes", 1.0f, 0.0f, SLEEPING, 2, 0.6f, 0.4f, true},
        // 0.25 - (-0.25) is exactly 0.5 in single precision: not beyond Low.
        {"tilted, moved exactly 0.5", 0.25f, -0.25f, WALLET, 3, 0.25f, 0.25f, false},
        {"tilted, moved past 0.5", 0.25f, -0.25f, WALLET, 3, 0.25f, 0.2500001f, true},
        {"tilted, level outside 1 to 3", 0.25f, -0.25f, WALLET, 0, 2.0f, 2.0f, false},
    };
    for (const Case& c : cases) {
        RestReading rest;
        rest.Retake();
        EXPECT_FALSE(rest.Passes(c.mode, c.level, c.x0, c.y0)) << c.what;
        EXPECT_EQ(rest.Passes(c.mode, c.level, c.x, c.y), c.passes) << c.what;
    }
}

TEST(SampleTest, EachRetakeTakesANewRestReading) {
    RestReading rest;
    rest.Retake();
    EXPECT_FALSE(rest.Passes(WALLET, 2, 0.0f, -1.0f));
    EXPECT_FALSE(rest.Passes(WALLET, 2, 0.0f, -1.0f));
    rest.Retake();
    EXPECT_FALSE(rest.Passes(WALLET, 2, 1.0f, 0.0f));
    EXPECT_FALSE(rest.Passes(WALLET, 2, 1.0f, 0.0f));
    EXPECT_TRUE(rest.Passes(WALLET, 2, 0.0f, -1.0f));
}

}  // namespace

namespace {

// Readings of a phone at rest in each axis-aligned orientation, and the
// same phone tipped by an angle about one of its axes: what the guard sees
// of a phone standing against a door (resting on -Y), lying on a table (+Z),
// and so on, when it is pushed over a little or a lot.
struct Vec {
    float x, y, z;
};

Vec Rotate(const Vec& v, char axis, double degrees) {
    const double a = degrees * M_PI / 180, c = std::cos(a), s = std::sin(a);
    switch (axis) {
        case 'x': return {v.x, float(c * v.y - s * v.z), float(s * v.y + c * v.z)};
        case 'y': return {float(c * v.x + s * v.z), v.y, float(-s * v.x + c * v.z)};
        default: return {float(c * v.x - s * v.y), float(s * v.x + c * v.y), v.z};
    }
}

const Vec kRests[] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
const double kTilts[] = {-90, -45, -30, -20, -10, -5, 5, 10, 20, 30, 45, 90};

// Whether the rule, applied to the raw rest reading with half the level's
// threshold, already passes: then the rest reading is not clear of it.
bool RestNearTheRawRule(int mode, int level, const Vec& rest) {
    const double half = (level == 1 ? 0.1 : level == 2 ? 0.3 : 0.5) / 2;
    const bool bx = std::fabs(rest.x) > half, by = std::fabs(rest.y) > half;
    return mode == SLEEPING ? bx && by : bx || by;
}

// Over every rest orientation, tilt, mode and level: the watch alarms
// whenever the change from the rest reading passes (how a phone lying in
// any orientation has been judged), and, where the rest reading is clear of
// the rule on raw readings by half a threshold, whenever the raw reading
// passes (so a phone standing upright is as sensitive as that rule).
TEST(SampleTest, EveryRestOrientationAtLeastAsSensitiveAsTheRawRuleWhereClear) {
    int raisedByRaw = 0;
    for (const Vec& rest : kRests)
        for (char axis : {'x', 'y', 'z'})
            for (double tilt : kTilts)
                for (int mode : {SLEEPING, WALLET})
                    for (int level : {1, 2, 3}) {
                        const Vec now = Rotate(rest, axis, tilt);
                        RestReading watch;
                        watch.Retake();
                        ASSERT_FALSE(watch.Passes(mode, level, rest.x, rest.y));
                        const bool got = watch.Passes(mode, level, now.x, now.y);
                        const bool byChange = SamplePasses(mode, level, now.x - rest.x, now.y - rest.y);
                        const bool byRaw = !RestNearTheRawRule(mode, level, rest) &&
                                           SamplePasses(mode, level, now.x, now.y);
                        if (byChange || byRaw) {
                            EXPECT_TRUE(got) << "rest " << rest.x << "," << rest.y << "," << rest.z << " tilted "
                                             << tilt << " about " << axis << ", mode " << mode << ", level "
                                             << level;
                        }
                        raisedByRaw += byRaw && !byChange;
                    }
    EXPECT_GT(raisedByRaw, 0);  // the raw rule adds cases, or this table shows nothing
}

// The phone standing upright against a door, tipped sideways (about Z):
// every outcome, by hand. 45 degrees reads (0.71, -0.71).
TEST(SampleTest, UprightTippedSideways) {
    struct Case {
        double tilt;
        int mode;
        bool high, normal, low;
    };
    const Case cases[] = {
        // Sleeping Mode: Y is beyond every threshold already, so X decides.
        {5, SLEEPING, false, false, false},    // 0.087 on X
        {10, SLEEPING, true, false, false},    // 0.17
        {20, SLEEPING, true, true, false},     // 0.34
        {30, SLEEPING, true, true, false},     // 0.5 (not beyond Low's 0.5f)
        {45, SLEEPING, true, true, true},      // 0.71, -0.71
        {-45, SLEEPING, true, true, true},
        // Wallet Protection: the upright Y passes the raw rule at rest, so
        // only the change counts, as before.
        {10, WALLET, true, false, false},
        {20, WALLET, true, true, false},
        {45, WALLET, true, true, true},
    };
    for (const Case& c : cases) {
        const Vec now = Rotate({0, -1, 0}, 'z', c.tilt);
        const bool want[] = {c.high, c.normal, c.low};
        for (int level : {1, 2, 3}) {
            RestReading watch;
            watch.Retake();
            watch.Passes(c.mode, level, 0.0f, -1.0f);
            EXPECT_EQ(watch.Passes(c.mode, level, now.x, now.y), want[level - 1])
                << c.tilt << " degrees, mode " << c.mode << ", level " << level;
        }
    }
}

// A still phone in any orientation, its reading drifting as much as the
// still traces show (0.045 g), never passes at any level in either mode.
TEST(SampleTest, AStillPhoneNeverPassesInAnyOrientation) {
    const float drift = 0.045f;
    for (const Vec& rest : kRests)
        for (int mode : {SLEEPING, WALLET})
            for (int level : {1, 2, 3})
                for (float dx : {-drift, 0.0f, drift})
                    for (float dy : {-drift, 0.0f, drift}) {
                        RestReading watch;
                        watch.Retake();
                        watch.Passes(mode, level, rest.x, rest.y);
                        EXPECT_FALSE(watch.Passes(mode, level, rest.x + dx, rest.y + dy))
                            << rest.x << "," << rest.y << "," << rest.z << " mode " << mode << " level " << level;
                    }
}

}  // namespace
