// The window's accelerometer: a tilt set on the side panel, and two ways to
// move the phone for a moment (a shake, or the replay of a recorded trace).
// Readings are worked out from device time when the sensor service asks, so
// nothing has to tick while the phone lies still.
#pragma once

#include "device/Device.h"
#include "device/Trace.h"

#include <cstdint>
#include <vector>

namespace kv::sdl {

enum class Motion { None, Shake, Replay };

class PanelAccelerometer : public IAccelerometer {
public:
    explicit PanelAccelerometer(const IClock& clock) : clock_(clock) {}

    bool Available() const override { return true; }
    void Read(float& x, float& y, float& z) const override;

    // What the sensor reads at device time `nowMs`.
    Reading At(std::int64_t nowMs) const;

    // The tilt is kept in hundredths of a g, so that steps of the panel's
    // buttons add up to the values they show.
    Reading Tilt() const;
    void SetTilt(const Reading& tilt);
    void Nudge(int axis, int hundredths);  // axis 0, 1, 2: X, Y, Z
    void LayFlat();

    void Shake(std::int64_t nowMs);
    void Replay(std::vector<TraceSample> samples, std::int64_t nowMs);
    void StopMotion() { motion_ = Motion::None; }

    Motion Active(std::int64_t nowMs) const;
    // Device time at which the current movement ends (meaningful while Active).
    std::int64_t MotionEndMs() const { return start_ + length_; }
    std::int64_t MotionStartMs() const { return start_; }

    static constexpr std::int64_t kShakeMs = 800;
    static constexpr int kLimitHundredths = 400;  // +-4 g

private:
    const IClock& clock_;
    int tilt_[3] = {0, 0, 100};
    Motion motion_ = Motion::None;
    std::int64_t start_ = 0;
    std::int64_t length_ = 0;
    TraceReplay replay_;
};

}  // namespace kv::sdl
