/*
 * Turns the text of a recorded trace into samples and plays them back against a clock. Loading
 * reads the whole file into memory, parses it and puts the path in front of any parse error. A
 * replay then owns the samples, moved so that the first is at 0. Lookups depend only on the time
 * passed in and change no state, so they may come in any order.
 */
#include "device/Trace.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv {

namespace {

std::string_view Trim(std::string_view s) {
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string_view::npos) return {};
    const auto e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// The whole trimmed field must be a number: "12x" fails because strtod stops at the x, and an
// empty field, an overflow, "inf" and "nan" fail too. The copy gives strtod the terminating null
// that a view lacks.
bool ParseNumber(std::string_view field, double& v) {
    const std::string s(Trim(field));
    if (s.empty()) return false;
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an old value would
    // refuse a good number.
    errno = 0;
    v = std::strtod(s.c_str(), &end);
    return errno == 0 && end == s.c_str() + s.size() && std::isfinite(v);
}

}  // namespace

bool ParseTrace(std::string_view text, std::vector<TraceSample>& samples, std::string& error) {
    samples.clear();
    int lineNo = 0;
    bool seenData = false;
    while (!text.empty()) {
        const auto nl = text.find('\n');
        std::string_view line = Trim(text.substr(0, nl));
        // Without the npos test, nl + 1 would wrap to 0 and the last line would be read again for
        // ever.
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        ++lineNo;
        if (line.empty() || line[0] == '#') continue;
        if (!seenData && line == "t_ms,x,y,z") continue;
        seenData = true;
        double v[4];
        int n = 0;
        bool ok = true;
        while (ok && n < 4) {
            const auto comma = line.find(',');
            const bool last = n == 3;
            // A comma must follow each of the first three fields and not the fourth: "0,1,2" fails
            // at the third field, "0,1,2,3,4" at the fourth.
            if (last != (comma == std::string_view::npos)) {
                ok = false;
                break;
            }
            ok = ParseNumber(line.substr(0, comma), v[n++]);
            line = last ? std::string_view() : line.substr(comma + 1);
        }
        if (!ok) {
            error = "line " + std::to_string(lineNo) + ": want t_ms,x,y,z";
            return false;
        }
        // The upper limit is one day in milliseconds. Equal times pass, and a replay then gives
        // the later row.
        if (v[0] < 0 || v[0] > 24.0 * 3600 * 1000 || (!samples.empty() && v[0] < static_cast<double>(samples.back().tMs))) {
            error = "line " + std::to_string(lineNo) + ": times must start at 0 or later and not go back";
            return false;
        }
        for (int i = 1; i < 4; ++i)
            if (std::abs(v[i]) > 64) {
                error = "line " + std::to_string(lineNo) + ": readings are in g, within +-64";
                return false;
            }
        samples.push_back({static_cast<std::int64_t>(std::llround(v[0])),
                           {static_cast<float>(v[1]), static_cast<float>(v[2]), static_cast<float>(v[3])}});
    }
    if (samples.empty()) {
        error = "no samples";
        return false;
    }
    return true;
}

bool LoadTrace(const std::string& path, std::vector<TraceSample>& samples, std::string& error) {
    // Opened without waiting (a FIFO would hang the run until a writer came)
    // and looked at before anything is read: only a regular file of a sane
    // size is a trace.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot read " + path;
        return false;
    }
    struct stat st {};
    std::string text;
    bool ok = false;
    if (::fstat(fd, &st) != 0) {
        error = "cannot read " + path;
    } else if (!S_ISREG(st.st_mode)) {
        error = path + ": not a regular file";
    } else if (st.st_size > kMaxTraceBytes) {
        error = path + ": larger than " + std::to_string(kMaxTraceBytes >> 20) + " MiB, too long for a trace";
    } else {
        text.resize(static_cast<std::size_t>(st.st_size));
        std::size_t got = 0;
        while (got < text.size()) {
            const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
            // A signal can interrupt a read before any byte arrives; that is no error, so the read
            // is tried again.
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        text.resize(got);
        ok = true;
    }
    ::close(fd);
    if (!ok) return false;
    if (!ParseTrace(text, samples, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

void TraceReplay::Start(std::vector<TraceSample> samples, std::int64_t nowMs) {
    if (samples.empty()) return;
    const std::int64_t first = samples.front().tMs;
    for (auto& s : samples) s.tMs -= first;
    const std::int64_t n = static_cast<std::int64_t>(samples.size());
    // Rows at 1000, 1050 and 1120 become 0, 50 and 120; the last holds for 70, so the length is
    // 190. The minimum of 1 keeps a last row visible when its time equals the one before.
    const std::int64_t hold = n > 1 ? std::max<std::int64_t>(1, samples[n - 1].tMs - samples[n - 2].tMs) : 50;
    length_ = samples.back().tMs + hold;
    trace_ = std::move(samples);
    start_ = nowMs;
    playing_ = true;
}

Reading TraceReplay::At(std::int64_t nowMs, const Reading& otherwise) const {
    if (!Active(nowMs)) return otherwise;
    const std::int64_t e = nowMs - start_;
    // Finds the first row later than e; the one before it is in force. With rows at 0, 50 and 120,
    // e = 60 finds 120 and gives the row at 50.
    auto it = std::upper_bound(trace_.begin(), trace_.end(), e,
                               [](std::int64_t t, const TraceSample& s) { return t < s.tMs; });
    return it == trace_.begin() ? otherwise : std::prev(it)->value;
}

}  // namespace kv
