/*
 * Works out accelerometer readings from a stored tilt and at most one timed movement. The setters
 * only record a tilt, or a movement's start and length; Read takes the clock's time to At, which
 * answers with the tilt, with sine waves added to it, or with the replayed trace. A movement that
 * has run out needs no clearing, because Active compares the time with the stored span at each
 * call.
 */
#include "device/sdl/Motion.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kv::sdl {

namespace {

float Hundredths(int v) { return static_cast<float>(v) / 100.0f; }

}  // namespace

void PanelAccelerometer::Read(float& x, float& y, float& z) const {
    const Reading r = At(clock_.NowMs());
    x = r.x;
    y = r.y;
    z = r.z;
}

Reading PanelAccelerometer::Tilt() const { return {Hundredths(tilt_[0]), Hundredths(tilt_[1]), Hundredths(tilt_[2])}; }

// Rounds to the nearest hundredth, then limits: 1.256 g is kept as 126, and 5 g as 400.
void PanelAccelerometer::SetTilt(const Reading& tilt) {
    const float v[3] = {tilt.x, tilt.y, tilt.z};
    for (int i = 0; i < 3; ++i)
        tilt_[i] = std::clamp(static_cast<int>(std::lround(v[i] * 100.0f)), -kLimitHundredths, kLimitHundredths);
}

void PanelAccelerometer::Nudge(int axis, int hundredths) {
    if (axis < 0 || axis > 2) return;
    tilt_[axis] = std::clamp(tilt_[axis] + hundredths, -kLimitHundredths, kLimitHundredths);
}

void PanelAccelerometer::LayFlat() {
    StopMotion();
    tilt_[0] = tilt_[1] = 0;
    tilt_[2] = 100;
}

void PanelAccelerometer::Shake(std::int64_t nowMs) {
    motion_ = Motion::Shake;
    start_ = nowMs;
    length_ = kShakeMs;
}

void PanelAccelerometer::Replay(std::vector<TraceSample> samples, std::int64_t nowMs) {
    // An empty trace leaves the movement under way untouched.
    if (samples.empty()) return;
    replay_.Start(std::move(samples), nowMs);
    motion_ = Motion::Replay;
    start_ = replay_.StartMs();
    length_ = replay_.LengthMs();
}

Motion PanelAccelerometer::Active(std::int64_t nowMs) const {
    // The end is exclusive: a shake started at 1000 is active through 1799 and over at 1800.
    if (motion_ == Motion::None || nowMs < start_ || nowMs >= start_ + length_) return Motion::None;
    return motion_;
}

Reading PanelAccelerometer::At(std::int64_t nowMs) const {
    const Reading tilt = Tilt();
    switch (Active(nowMs)) {
        case Motion::None: return tilt;
        case Motion::Shake: {
            // Two axes at unrelated rates, so that whatever the sampling phase
            // some samples swing far on X and Y together.
            const double t = static_cast<double>(nowMs - start_) / 1000.0;
            constexpr double k2Pi = 2 * std::numbers::pi;
            return {tilt.x + static_cast<float>(1.2 * std::sin(k2Pi * 7.0 * t)),
                    tilt.y + static_cast<float>(1.08 * std::sin(k2Pi * 5.0 * t + 1.1)),
                    tilt.z + static_cast<float>(0.3 * std::sin(k2Pi * 3.0 * t))};
        }
        case Motion::Replay: return replay_.At(nowMs, tilt);
    }
    return tilt;
}

}  // namespace kv::sdl
