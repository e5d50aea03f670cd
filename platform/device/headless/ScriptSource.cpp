/*
 * Plays a script into the event loop in small steps. A running wait comes first, then queued
 * pointer events, then the next line, so a line starts only when the waits and events before it
 * are done. Pointer commands fill the queue and `wait` sets a deadline for later steps; the other
 * commands act at once. The first failure is kept as the error text, and from then on no step does
 * anything.
 */
#include "device/headless/HeadlessDevice.h"
#include "device/headless/ScriptLine.h"
#include "device/headless/ScriptLocation.h"

#include "core/Outside.h"
#include "core/Runtime.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace kv::headless {

namespace {

constexpr int kDragStep = 6;

}  // namespace

ScriptSource::ScriptSource(std::vector<std::string> lines, std::string scriptName, std::string shotsDir,
                           VirtualClock& clock, TiltAccelerometer& accel, IAutomation& automation)
    : lines_(std::move(lines)),
      scriptName_(std::move(scriptName)),
      shotsDir_(std::move(shotsDir)),
      clock_(clock),
      accel_(accel),
      automation_(automation) {}

// Lines are added to those already in `lines`. A carriage return before the line end stays in the
// text, and ReadScriptLine drops it as white space.
bool ScriptSource::ReadLines(const std::string& path, std::vector<std::string>& lines) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    // Reaching the end of the file sets the stream's fail state but not bad, which stands for a
    // real read error.
    return !in.bad();
}

// Lines after a bad one never run: the scan stops there too.
bool ScriptSource::MentionsLocation(const std::vector<std::string>& lines) {
    for (const std::string& text : lines) {
        ScriptLine line;
        std::string error;
        if (!ReadScriptLine(text, line, error)) return false;
        if (line.command == "location") return true;
    }
    return false;
}

// Pump moves next_ on before it runs a line, so here it is that line's number counted from 1.
// Returning false lets callers write `return Fail(...)`.
bool ScriptSource::Fail(const std::string& message) {
    error_ = scriptName_ + ":" + std::to_string(next_) + ": " + message;
    return false;
}

// Press and release are two events, so they reach the loop in separate Pump calls.
void ScriptSource::QueueTap(int x, int y) {
    queue_.push_back({InputEvent::Kind::Press, x, y});
    queue_.push_back({InputEvent::Kind::Release, x, y});
}

void ScriptSource::QueueDrag(int x1, int y1, int x2, int y2) {
    queue_.push_back({InputEvent::Kind::Press, x1, y1});
    const int dist = std::max(std::abs(x2 - x1), std::abs(y2 - y1));
    // A drag from 0,0 to 30,12 has a longer side of 30 and so 5 moves: 6,2, 12,4, 18,7, 24,9 and
    // 30,12. The last move lands on the end point, and even a drag of no length gets one move.
    const int steps = std::max(1, dist / kDragStep);
    for (int i = 1; i <= steps; ++i)
        queue_.push_back({InputEvent::Kind::Move, x1 + (x2 - x1) * i / steps, y1 + (y2 - y1) * i / steps});
    queue_.push_back({InputEvent::Kind::Release, x2, y2});
}

bool ScriptSource::Deliver(InputEvent::Kind kind, int x, int y, int value, std::string text) {
    return loop_->Deliver(InputEvent{kind, x, y, value, std::move(text)});
}

// True means that a step was taken and there may be more; false means that the script has ended or
// failed, which Failed() tells apart.
bool ScriptSource::Pump(EventLoop& loop, std::int64_t nextDueMs) {
    if (!error_.empty()) return false;
    loop_ = &loop;
    // Time first: a wait goes on across modal loops that open meanwhile.
    if (waitUntil_ >= 0) {
        if (clock_.NowMs() < waitUntil_) {
            // A reply still on its way (from the bus) arrives before time
            // moves on, so a run is the same each time.
            if (outside::Settle()) return true;
            // Stops at the next due time if that comes before the end of the wait. At 100, waiting
            // until 600 with something due at 250, the clock goes to 250 first. A negative due
            // time means that nothing is due.
            const std::int64_t to = (nextDueMs >= 0 && nextDueMs < waitUntil_) ? nextDueMs : waitUntil_;
            clock_.Set(to);
            return true;
        }
        waitUntil_ = -1;
    }
    if (!queue_.empty()) {
        Event e = queue_.front();
        // Taken off before delivery: if handling it opens a modal loop that pumps this source, the
        // same event must not be found again.
        queue_.pop_front();
        Deliver(e.kind, e.x, e.y);
        return true;
    }
    while (next_ < lines_.size()) {
        ScriptLine line;
        std::string error;
        // next_ moves on before the line runs, so a nested Pump carries on with the following
        // line.
        if (!ReadScriptLine(lines_[next_++], line, error)) return Fail(error);
        if (line.command.empty()) continue;
        return Execute(line);
    }
    return false;
}

// The arguments are indexed without checks, because ReadScriptLine has already made sure of their
// number and range.
bool ScriptSource::Execute(const ScriptLine& line) {
    const std::string& cmd = line.command;
    const std::vector<long long>& n = line.numbers;
    if (cmd == "tap" || cmd == "press" || cmd == "release") {
        if (cmd == "tap") QueueTap(int(n[0]), int(n[1]));
        else queue_.push_back({cmd == "press" ? InputEvent::Kind::Press : InputEvent::Kind::Release, int(n[0]), int(n[1])});
        return true;
    }
    if (cmd == "drag") {
        QueueDrag(int(n[0]), int(n[1]), int(n[2]), int(n[3]));
        return true;
    }
    if (cmd == "tap-button" || cmd == "tap-item") {
        const std::string& text = line.text;
        int x = 0, y = 0;
        // The control is looked up when the line runs, so it must be showing by then; a `wait`
        // before it may be needed.
        const bool found = cmd == "tap-button" ? automation_.FindButton(text, x, y) : automation_.FindItem(text, x, y);
        if (!found)
            return Fail(cmd == "tap-button" ? "no visible button, check button or list item shows \"" + text + "\""
                                            : "no visible list item shows \"" + text + "\"");
        QueueTap(x, y);
        return true;
    }
    if (cmd == "key") {
        // The value tells the keys apart: 1 is up, 2 is down.
        Deliver(InputEvent::Kind::Key, 0, 0, line.text == "up" ? 1 : 2);
        return true;
    }
    if (cmd == "type") {
        if (!Deliver(InputEvent::Kind::Text, 0, 0, 0, line.text)) return Fail("'type': no keypad or edit area is open");
        return true;
    }
    if (cmd == "keypad") {
        const auto kind = line.text == "done" ? InputEvent::Kind::KeypadDone : InputEvent::Kind::KeypadCancel;
        if (!Deliver(kind)) return Fail("'keypad': no keypad is open");
        return true;
    }
    if (cmd == "tilt") {
        accel_.Set(line.readings[0], line.readings[1], line.readings[2]);
        return true;
    }
    if (cmd == "trace") {
        const std::string& file = line.text;
        std::vector<TraceSample> samples;
        std::string error;
        if (!LoadTrace(file, samples, error)) return Fail("'trace' " + error);
        // Counted now, since the samples are moved away in the next step.
        const std::size_t rows = samples.size();
        accel_.Play(std::move(samples), clock_);
        Runtime::Get().log.Write("trace", "\"path\":" + EventLog::Quote(file) + ",\"samples\":" +
                                              std::to_string(rows) + ",\"ms\":" + std::to_string(accel_.TraceMs()));
        return true;
    }
    if (cmd == "rotate") {
        Deliver(InputEvent::Kind::Rotate, 0, 0, int(n[0]));
        return true;
    }
    if (cmd == "wait") {
        // `wait 0` sets a deadline that has already come, so the next Pump clears it without
        // moving the clock.
        waitUntil_ = clock_.NowMs() + n[0];
        return true;
    }
    if (cmd == "shot") {
        std::filesystem::path p(line.text);
        if (p.is_relative()) p = std::filesystem::path(shotsDir_) / p;
        // An error in making the directory is not reported here; the picture then cannot be
        // written, and that fails the line.
        std::error_code ec;
        if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
        if (!automation_.WriteShot(p.string())) return Fail("cannot write the picture " + p.string());
        return true;
    }
    if (cmd == "location") {
        if (!location_) return true;
        if (line.place.empty()) location_->Clear();
        else location_->Set(line.place[0], line.place[1], line.place[2]);
        return true;
    }
    if (cmd == "request") {
        // A testing aid: a request code (and argument) for the root form.
        std::optional<int> arg;
        // Without a second number the argument stays unset, which differs from an argument of 0.
        if (n.size() == 2) arg = int(n[1]);
        if (!automation_.Request(long(n[0]), arg)) return Fail("'request': the frame has no root form");
        return true;
    }
    return Fail("unknown script line: " + cmd);
}

}  // namespace kv::headless
