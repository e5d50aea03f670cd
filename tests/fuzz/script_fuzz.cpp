// Any bytes as a device script: every line is read or refused with a
// message, and what is read stays within what the device can be given.
#include "device/headless/ScriptLine.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <string_view>

using kv::headless::kMaxAccuracyM;
using kv::headless::kMaxReadingG;
using kv::headless::ReadScriptLine;
using kv::headless::ScriptLine;

namespace {

void Check(bool ok, const char* what, const std::string& line) {
    if (ok) return;
    std::fprintf(stderr, "%s: [%s]\n", what, line.c_str());
    std::abort();
}

// The line written again from what was read; it must read the same.
std::string Again(const ScriptLine& s) {
    std::string out = s.command;
    for (long long n : s.numbers) out += " " + std::to_string(n);
    for (float r : s.readings) {
        // The shortest plain decimal that reads back as the same float.
        char buf[128];
        const auto end = std::to_chars(buf, buf + sizeof buf, r, std::chars_format::fixed).ptr;
        out += " " + std::string(buf, end);
    }
    for (double p : s.place) {
        // The shortest plain decimal that reads back as the same double.
        char buf[400];
        const auto end = std::to_chars(buf, buf + sizeof buf, p, std::chars_format::fixed).ptr;
        out += " " + std::string(buf, end);
    }
    if (!s.text.empty()) out += " " + s.text;
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    while (start <= bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos) end = bytes.size();
        const std::string line(bytes.substr(start, end - start));
        start = end + 1;

        ScriptLine s;
        std::string error;
        if (!ReadScriptLine(line, s, error)) {
            Check(!error.empty(), "refused without a message", line);
            Check(s.command.empty(), "refused but kept a command", line);
            continue;
        }
        for (float r : s.readings) Check(std::isfinite(r) && std::fabs(r) <= kMaxReadingG, "reading out of range", line);
        if (!s.place.empty()) {
            Check(s.place.size() == 3 && std::fabs(s.place[0]) <= 90 && std::fabs(s.place[1]) <= 180 &&
                      s.place[2] > 0 && s.place[2] <= kMaxAccuracyM,
                  "a place out of range", line);
        }
        // Only a wait counts beyond an int (milliseconds on a 64-bit clock).
        for (long long n : s.numbers)
            Check(s.command == "wait" || (n >= -2147483648LL && n <= 2147483647LL), "number beyond int", line);
        if (s.command.empty()) {
            Check(s.numbers.empty() && s.readings.empty() && s.place.empty() && s.text.empty(),
                  "a blank line with arguments", line);
            continue;
        }
        ScriptLine again;
        std::string againError;
        const std::string written = Again(s);
        Check(ReadScriptLine(written, again, againError), "written again, it is refused", line + "] -> [" + written);
        Check(again.command == s.command && again.numbers == s.numbers && again.readings == s.readings &&
                  again.place == s.place && again.text == s.text,
              "written again, it reads differently", line + "] -> [" + written);
    }
    return 0;
}
