// The headless device: a virtual clock that moves only when the script
// waits, an off-screen display, a scripted accelerometer and the script as
// the only input.
#pragma once

#include "device/Device.h"
#include "device/Trace.h"

#include <deque>
#include <string>
#include <vector>

namespace kv::headless {

struct ScriptLine;
class ScriptLocation;

class VirtualClock : public IClock {
public:
    explicit VirtualClock(std::int64_t wallStartEpochSec) : wallStart_(wallStartEpochSec) {}
    std::int64_t NowMs() const override { return now_; }
    std::int64_t WallStartEpochSec() const override { return wallStart_; }
    void Set(std::int64_t ms) {
        if (ms > now_) now_ = ms;
    }

private:
    std::int64_t now_ = 0;
    std::int64_t wallStart_;
};

class OffscreenDisplay : public IDisplay {
public:
    void Present(cairo_surface_t*) override { ++frames_; }
    long Frames() const { return frames_; }

private:
    long frames_ = 0;
};

// A set tilt, or a recorded trace played against the device clock; once
// the trace has run out the tilt holds again.
class TiltAccelerometer : public IAccelerometer {
public:
    bool Available() const override { return available_; }
    void Read(float& x, float& y, float& z) const override {
        const Reading r = clock_ ? replay_.At(clock_->NowMs(), tilt_) : tilt_;
        x = r.x;
        y = r.y;
        z = r.z;
    }
    // The reading from now on; ends a trace that is playing.
    void Set(float x, float y, float z) {
        tilt_ = {x, y, z};
        replay_.Stop();
    }
    void Play(std::vector<TraceSample> samples, const IClock& clock) {
        clock_ = &clock;
        replay_.Start(std::move(samples), clock.NowMs());
    }
    // How long the trace that was played last lasts.
    std::int64_t TraceMs() const { return replay_.LengthMs(); }
    void SetAvailable(bool available) { available_ = available; }

private:
    Reading tilt_;  // lying flat on a table
    const IClock* clock_ = nullptr;
    TraceReplay replay_;
    bool available_ = true;
};

// Runs a script of DESIGN.md's lines. Each Pump either delivers one input
// event, or lets time pass towards the current `wait`, or reads the next line.
class ScriptSource : public IEventSource {
public:
    ScriptSource(std::vector<std::string> lines, std::string scriptName, std::string shotsDir, VirtualClock& clock,
                 TiltAccelerometer& accel, IAutomation& automation);
    bool Pump(EventLoop& loop, std::int64_t nextDueMs) override;

    // Where `location` lines go; without one they change nothing (the device
    // was told to have no location source, or another one).
    void SetLocation(ScriptLocation* location) { location_ = location; }
    // A script with a `location` line gives its device a location source.
    static bool MentionsLocation(const std::vector<std::string>& lines);

    bool Failed() const { return !error_.empty(); }
    // "NAME:LINE: message"
    const std::string& Error() const { return error_; }

    // Reads a script file into lines; false when it cannot be read.
    static bool ReadLines(const std::string& path, std::vector<std::string>& lines);

private:
    struct Event {
        InputEvent::Kind kind;
        int x, y;
    };
    bool Execute(const ScriptLine& line);
    bool Fail(const std::string& message);
    // Hands one event to the loop now pumping; false when nothing took it.
    bool Deliver(InputEvent::Kind kind, int x = 0, int y = 0, int value = 0, std::string text = {});
    void QueueTap(int x, int y);
    void QueueDrag(int x1, int y1, int x2, int y2);

    std::vector<std::string> lines_;
    std::string scriptName_;
    std::string shotsDir_;
    VirtualClock& clock_;
    TiltAccelerometer& accel_;
    IAutomation& automation_;
    ScriptLocation* location_ = nullptr;
    EventLoop* loop_ = nullptr;
    std::deque<Event> queue_;
    size_t next_ = 0;
    std::int64_t waitUntil_ = -1;
    std::string error_;
};

}  // namespace kv::headless
