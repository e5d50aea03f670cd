// Any bytes as an accelerometer trace: read, or refused with a message
// naming the line; what is read plays as the device would play it.
#include "FuzzCheck.h"
#include "device/Trace.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

using kvfuzz::Check;

// Input that ParseTrace refuses ends the run once its message is found. Accepted samples are
// checked for order and range, then the same samples are replayed from 1000 ms and probed at four
// times.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<kv::TraceSample> samples;
    std::string error;
    if (!kv::ParseTrace(text, samples, error)) {
        Check(!error.empty(), "refused without a message");
        return 0;
    }
    Check(!samples.empty(), "read, but no samples");
    std::int64_t last = 0;
    for (const auto& s : samples) {
        // Because last begins at 0, a negative first time fails as well. Equal times pass, and
        // exactly 86400000 ms is still allowed.
        Check(s.tMs >= last && s.tMs <= 24LL * 3600 * 1000, "times go back or past a day");
        last = s.tMs;
        for (float v : {s.value.x, s.value.y, s.value.z}) Check(std::isfinite(v) && std::fabs(v) <= 64, "reading out of range");
    }
    kv::TraceReplay replay;
    replay.Start(samples, 1000);
    Check(replay.LengthMs() > 0, "a trace that lasts no time");
    const kv::Reading flat;
    // A 500 ms trace is probed at 999, 1000, 1250 and 1500: before the start, at it, halfway and
    // at the end.
    for (std::int64_t t : {std::int64_t(999), std::int64_t(1000), 1000 + replay.LengthMs() / 2, 1000 + replay.LengthMs()}) {
        const kv::Reading r = replay.At(t, flat);
        Check(std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.z), "played a reading that is none");
    }
    return 0;
}
