#include "device/headless/HeadlessDevice.h"

#include "core/Input.h"
#include "core/Runtime.h"

#include <osp/app.h>
#include <osp/controls.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace kv::headless {

namespace {

// The white space that separates words (as `>>` sees it): a line of only
// these is blank, and a trimmed line starts with its command word.
constexpr const char* kSpace = " \t\r\n\v\f";

std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(kSpace);
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(kSpace);
    return s.substr(b, e - b + 1);
}

std::vector<std::string> Split(const std::string& s) {
    std::istringstream in(s);
    std::vector<std::string> out;
    std::string w;
    while (in >> w) out.push_back(w);
    return out;
}

bool ParseInt(const std::string& s, long long& v) {
    if (s.empty()) return false;
    const char* b = s.data();
    const char* e = b + s.size();
    if (*b == '+') ++b;
    auto [p, ec] = std::from_chars(b, e, v);
    return ec == std::errc() && p == e;
}

bool ParseFloat(const std::string& s, float& v) {
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    v = std::strtof(s.c_str(), &end);
    return errno == 0 && end == s.c_str() + s.size() && std::isfinite(v);
}

// Everything after the command word, as it stands.
std::string Rest(const std::string& line, const std::string& command) { return Trim(line.substr(command.size())); }

constexpr int kDragStep = 6;

}  // namespace

ScriptSource::ScriptSource(std::vector<std::string> lines, std::string scriptName, std::string shotsDir,
                           VirtualClock& clock, TiltAccelerometer& accel)
    : lines_(std::move(lines)),
      scriptName_(std::move(scriptName)),
      shotsDir_(std::move(shotsDir)),
      clock_(clock),
      accel_(accel) {}

bool ScriptSource::ReadLines(const std::string& path, std::vector<std::string>& lines) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return !in.bad();
}

bool ScriptSource::Fail(const std::string& message) {
    error_ = scriptName_ + ":" + std::to_string(next_) + ": " + message;
    return false;
}

void ScriptSource::QueueTap(int x, int y) {
    queue_.push_back({Event::Press, x, y});
    queue_.push_back({Event::Release, x, y});
}

void ScriptSource::QueueDrag(int x1, int y1, int x2, int y2) {
    queue_.push_back({Event::Press, x1, y1});
    const int dist = std::max(std::abs(x2 - x1), std::abs(y2 - y1));
    const int steps = std::max(1, dist / kDragStep);
    for (int i = 1; i <= steps; ++i)
        queue_.push_back({Event::Move, x1 + (x2 - x1) * i / steps, y1 + (y2 - y1) * i / steps});
    queue_.push_back({Event::Release, x2, y2});
}

bool ScriptSource::Pump(EventLoop& loop, std::int64_t nextDueMs) {
    if (!error_.empty()) return false;
    // Time first: a wait goes on across modal loops that open meanwhile.
    if (waitUntil_ >= 0) {
        if (clock_.NowMs() < waitUntil_) {
            const std::int64_t to = (nextDueMs >= 0 && nextDueMs < waitUntil_) ? nextDueMs : waitUntil_;
            clock_.Set(to);
            return true;
        }
        waitUntil_ = -1;
    }
    if (!queue_.empty()) {
        Event e = queue_.front();
        queue_.pop_front();
        switch (e.kind) {
            case Event::Press: input::Touch(input::Phase::Press, e.x, e.y); break;
            case Event::Move: input::Touch(input::Phase::Move, e.x, e.y); break;
            case Event::Release: input::Touch(input::Phase::Release, e.x, e.y); break;
        }
        return true;
    }
    while (next_ < lines_.size()) {
        std::string line = Trim(lines_[next_++]);
        if (line.empty() || line[0] == '#') continue;
        return Execute(line);
    }
    (void)loop;
    return false;
}

bool ScriptSource::Execute(const std::string& line) {
    const std::vector<std::string> w = Split(line);
    const std::string& cmd = w[0];
    auto ints = [&](size_t count, std::vector<long long>& out) {
        if (w.size() != count + 1) return false;
        for (size_t i = 1; i <= count; ++i) {
            long long v = 0;
            if (!ParseInt(w[i], v) || v < -100000 || v > 100000) return false;
            out.push_back(v);
        }
        return true;
    };
    std::vector<long long> n;
    if (cmd == "tap" || cmd == "press" || cmd == "release") {
        if (!ints(2, n)) return Fail("'" + cmd + "' needs two whole numbers X Y: " + line);
        if (cmd == "tap") QueueTap(int(n[0]), int(n[1]));
        else queue_.push_back({cmd == "press" ? Event::Press : Event::Release, int(n[0]), int(n[1])});
        return true;
    }
    if (cmd == "drag") {
        if (!ints(4, n)) return Fail("'drag' needs four whole numbers X1 Y1 X2 Y2: " + line);
        QueueDrag(int(n[0]), int(n[1]), int(n[2]), int(n[3]));
        return true;
    }
    if (cmd == "tap-button" || cmd == "tap-item") {
        const std::string text = Rest(line, cmd);
        if (text.empty()) return Fail("'" + cmd + "' needs the text of the control");
        int x = 0, y = 0;
        const bool found = cmd == "tap-button" ? input::FindTextTarget(text, x, y) : input::FindItemTarget(text, x, y);
        if (!found)
            return Fail(cmd == "tap-button" ? "no visible button, check button or list item shows \"" + text + "\""
                                            : "no visible list item shows \"" + text + "\"");
        QueueTap(x, y);
        return true;
    }
    if (cmd == "key") {
        if (w.size() != 2 || (w[1] != "up" && w[1] != "down")) return Fail("'key' takes 'up' or 'down': " + line);
        input::Key(w[1] == "up" ? 1 : 2);
        return true;
    }
    if (cmd == "type") {
        if (!input::TypeText(Rest(line, cmd))) return Fail("'type': no keypad or edit area is open");
        return true;
    }
    if (cmd == "keypad") {
        if (w.size() != 2 || (w[1] != "done" && w[1] != "cancel"))
            return Fail("'keypad' takes 'done' or 'cancel': " + line);
        if (!input::KeypadClose(w[1] == "done")) return Fail("'keypad': no keypad is open");
        return true;
    }
    if (cmd == "tilt") {
        float v[3];
        if (w.size() != 4 || !ParseFloat(w[1], v[0]) || !ParseFloat(w[2], v[1]) || !ParseFloat(w[3], v[2]))
            return Fail("'tilt' needs three numbers X Y Z (in g): " + line);
        accel_.Set(v[0], v[1], v[2]);
        return true;
    }
    if (cmd == "trace") {
        const std::string file = Rest(line, cmd);
        if (file.empty()) return Fail("'trace' needs a file name");
        std::vector<TraceSample> samples;
        std::string error;
        if (!LoadTrace(file, samples, error)) return Fail("'trace' " + error);
        const std::size_t rows = samples.size();
        accel_.Play(std::move(samples), clock_);
        Runtime::Get().log.Write("trace", "\"path\":" + EventLog::Quote(file) + ",\"samples\":" +
                                              std::to_string(rows) + ",\"ms\":" + std::to_string(accel_.TraceMs()));
        return true;
    }
    if (cmd == "rotate") {
        if (!ints(1, n) || n[0] < 1 || n[0] > 4) return Fail("'rotate' takes an orientation status 1 to 4: " + line);
        input::Rotate(int(n[0]));
        return true;
    }
    if (cmd == "wait") {
        long long ms = 0;
        if (w.size() != 2 || !ParseInt(w[1], ms) || ms < 0 || ms > 365LL * 24 * 3600 * 1000)
            return Fail("'wait' needs a whole number of milliseconds: " + line);
        waitUntil_ = clock_.NowMs() + ms;
        return true;
    }
    if (cmd == "shot") {
        const std::string file = Rest(line, cmd);
        if (file.empty()) return Fail("'shot' needs a file name");
        std::filesystem::path p(file);
        if (p.is_relative()) p = std::filesystem::path(shotsDir_) / p;
        std::error_code ec;
        if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
        if (!input::WriteShot(p.string())) return Fail("cannot write the picture " + p.string());
        return true;
    }
    if (cmd == "request") {
        // A testing aid: a request code (and argument) for the root form.
        if (w.size() != 2 && w.size() != 3) return Fail("'request' needs a code and an optional argument: " + line);
        long long code = 0, arg = 0;
        if (!ParseInt(w[1], code) || (w.size() == 3 && !ParseInt(w[2], arg)))
            return Fail("'request' needs whole numbers: " + line);
        Osp::Ui::Controls::Frame* frame = Runtime::Get().frame;
        Osp::Ui::Control* root = frame ? frame->GetControl(Osp::Base::String("FormMgr"), false) : nullptr;
        if (!root) return Fail("'request': there is no root form \"FormMgr\"");
        Osp::Base::Collection::ArrayList* list = nullptr;
        if (w.size() == 3) {
            list = new Osp::Base::Collection::ArrayList();
            list->Construct(1);
            list->Add(*new Osp::Base::Integer(int(arg)));
        }
        root->SendUserEvent(long(code), list);
        return true;
    }
    return Fail("unknown script line: " + line);
}

}  // namespace kv::headless
