// Recorded accelerometer traces: the file format every device reads, and
// the replay of one trace against device time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

struct Reading {
    float x = 0.0f, y = 0.0f, z = 1.0f;  // in g; lying flat on a table
};

struct TraceSample {
    std::int64_t tMs = 0;
    Reading value;
};

// Lines of "t_ms,x,y,z". Blank lines, '#' comments and a "t_ms,x,y,z" header
// line are skipped; times must not go back. On failure `error` names the line.
bool ParseTrace(std::string_view text, std::vector<TraceSample>& samples, std::string& error);
// A day of samples every 50 ms is about 50 MiB of rows; a trace is minutes
// of movement, and a whole file is held in memory while it is read.
constexpr long long kMaxTraceBytes = 16LL << 20;
// As ParseTrace, for a file: a regular file of at most kMaxTraceBytes (any
// other is refused before anything is read); `error` then names the path.
bool LoadTrace(const std::string& path, std::vector<TraceSample>& samples, std::string& error);

// One trace played from a start time. Times count from its first row; each
// reading holds until the next, and the last lasts as long as the one before
// it did. Outside that span the phone reads what it would without the trace.
class TraceReplay {
public:
    void Start(std::vector<TraceSample> samples, std::int64_t nowMs);
    void Stop() { playing_ = false; }

    bool Active(std::int64_t nowMs) const {
        return playing_ && nowMs >= start_ && nowMs < start_ + length_;
    }
    // The trace's reading at `nowMs`, or `otherwise` when it is not playing then.
    Reading At(std::int64_t nowMs, const Reading& otherwise) const;

    std::int64_t StartMs() const { return start_; }
    std::int64_t LengthMs() const { return length_; }

private:
    bool playing_ = false;
    std::int64_t start_ = 0;
    std::int64_t length_ = 0;
    std::vector<TraceSample> trace_;
};

}  // namespace kv
