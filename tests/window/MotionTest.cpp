// The side panel's accelerometer: the shake, the replay of a trace, and
// tilt steps that give the readings the panel shows.
#include "device/sdl/Motion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using kv::sdl::Motion;
using kv::sdl::PanelAccelerometer;
using kv::ParseTrace;
using kv::TraceSample;

class FixedClock : public kv::IClock {
public:
    std::int64_t NowMs() const override { return now; }
    std::int64_t WallStartEpochSec() const override { return 0; }
    std::int64_t now = 0;
};

// The strictest test of the motion watch: Sleeping Mode at the low
// sensitivity wants X and Y both beyond 0.5 g in one sample.
bool TripsStrictest(float x, float y) { return std::abs(x) > 0.5f && std::abs(y) > 0.5f; }

TEST(PanelAccelerometer, AShakeTripsTheStrictestWatchAtAnySamplingPhaseThenSettles) {
    FixedClock clock;
    for (std::int64_t phase = 0; phase < 50; ++phase) {
        PanelAccelerometer accel(clock);
        const std::int64_t start = 1000;
        accel.Shake(start);
        int tripping = 0;
        for (std::int64_t t = start + phase; t < start + PanelAccelerometer::kShakeMs; t += 50) {
            EXPECT_EQ(accel.Active(t), Motion::Shake);
            const kv::Reading r = accel.At(t);
            tripping += TripsStrictest(r.x, r.y);
        }
        EXPECT_GE(tripping, 2) << "sampling phase " << phase;
        const kv::Reading after = accel.At(start + PanelAccelerometer::kShakeMs);
        EXPECT_EQ(accel.Active(start + PanelAccelerometer::kShakeMs), Motion::None);
        EXPECT_EQ(after.x, 0.0f);
        EXPECT_EQ(after.y, 0.0f);
        EXPECT_EQ(after.z, 1.0f);
    }
}

TEST(PanelAccelerometer, ReplayHoldsEachSampleUntilTheNextThenGoesBackToTheTilt) {
    FixedClock clock;
    PanelAccelerometer accel(clock);
    accel.SetTilt({0.1f, 0.2f, 0.9f});
    std::vector<TraceSample> trace;
    std::string error;
    // Times need not start at 0: a trace cut from a longer recording.
    ASSERT_TRUE(ParseTrace("5000,0,0,1\n5050,0.4,0,1\n5200,0.4,-0.6,1\n", trace, error)) << error;
    const std::int64_t start = 700;
    accel.Replay(trace, start);
    struct Case {
        std::int64_t at;  // after the start
        float x, y, z;
    };
    const Case cases[] = {
        {0, 0, 0, 1},         {49, 0, 0, 1},       {50, 0.4f, 0, 1},     {199, 0.4f, 0, 1},
        {200, 0.4f, -0.6f, 1}, {349, 0.4f, -0.6f, 1},  // the last sample lasts as long as the one before it
        {350, 0.1f, 0.2f, 0.9f},
    };
    for (const Case& c : cases) {
        clock.now = start + c.at;
        float x = 0, y = 0, z = 0;
        accel.Read(x, y, z);
        EXPECT_EQ(x, c.x) << c.at;
        EXPECT_EQ(y, c.y) << c.at;
        EXPECT_EQ(z, c.z) << c.at;
    }
    EXPECT_EQ(accel.Active(start + 349), Motion::Replay);
    EXPECT_EQ(accel.Active(start + 350), Motion::None);
}

TEST(PanelAccelerometer, ButtonStepsReadExactlyAsTheTyped) {
    // Six steps of +0.05 g must read as a script's "tilt 0.3" does: the
    // watch's thresholds sit right at such values.
    FixedClock clock;
    PanelAccelerometer accel(clock);
    for (int i = 0; i < 6; ++i) accel.Nudge(0, 5);
    for (int i = 0; i < 7; ++i) accel.Nudge(1, -5);
    EXPECT_EQ(accel.Tilt().x, 0.3f);
    EXPECT_EQ(accel.Tilt().y, -0.35f);
    for (int i = 0; i < 200; ++i) accel.Nudge(2, 5);
    EXPECT_EQ(accel.Tilt().z, 4.0f);
    accel.Shake(0);
    accel.LayFlat();
    EXPECT_EQ(accel.Active(1), Motion::None);
    EXPECT_EQ(accel.At(1).x, 0.0f);
    EXPECT_EQ(accel.At(1).z, 1.0f);
}

}  // namespace
