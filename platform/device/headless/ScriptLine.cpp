/*
 * Parses a script line with the help of a table of commands. The first word selects a row, and the
 * row's form decides how the rest is split, checked and stored in the result. Words are handled as
 * views into the caller's line and copied only into the result or the error text. A line that does
 * not fit its form or range gets the row's usage text, whatever the exact cause.
 */
#include "device/headless/ScriptLine.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <string_view>

namespace kv::headless {

namespace {

// The white space that separates words: a line of only these is blank.
constexpr std::string_view kSpace = " \t\r\n\v\f";

// The result is a view into `s` and must not outlive the string behind it.
std::string_view Trim(std::string_view s) {
    const size_t b = s.find_first_not_of(kSpace);
    if (b == std::string_view::npos) return {};
    return s.substr(b, s.find_last_not_of(kSpace) - b + 1);
}

bool IsSpace(char c) { return kSpace.find(c) != std::string_view::npos; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Cuts a comment off: a `#` at the start or after white space.
std::string_view WithoutComment(std::string_view s) {
    // "a#1.png" keeps its `#`, while "a.png # first" becomes "a.png". Text without a comment comes
    // back untrimmed.
    for (size_t i = 0; i < s.size(); ++i)
        if (s[i] == '#' && (i == 0 || IsSpace(s[i - 1]))) return Trim(s.substr(0, i));
    return s;
}

std::vector<std::string_view> Words(std::string_view s) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && IsSpace(s[i])) ++i;
        const size_t b = i;
        while (i < s.size() && !IsSpace(s[i])) ++i;
        // Trailing white space leaves i equal to b, and no empty word is added.
        if (i > b) out.push_back(s.substr(b, i - b));
    }
    return out;
}

// A plain decimal whole number: an optional sign, then digits.
bool ReadWhole(std::string_view s, long long& v) {
    const size_t first = !s.empty() && (s[0] == '+' || s[0] == '-') ? 1 : 0;
    // The character after the sign must be a digit. Otherwise "+-5" would lose its plus below and
    // pass as -5.
    if (s.size() <= first || !IsDigit(s[first])) return false;
    if (s[0] == '+') s.remove_prefix(1);  // from_chars takes a minus only
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // Refuses a value too large for long long, and one with anything after its digits, such as
    // "12x" or "1.5".
    return ec == std::errc() && p == s.data() + s.size();
}

// A plain decimal: an optional sign, digits with an optional fraction (no
// exponent, no hex, no inf or nan).
template <typename Real>
bool ReadDecimal(std::string_view s, Real& v) {
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    // The scan allows only digits and points, which keeps out a second sign and an exponent. With
    // at least one digit and at most one point, ".5" and "5." pass and "." does not.
    size_t digits = 0, points = 0;
    for (char c : s) {
        if (IsDigit(c)) ++digits;
        else if (c == '.') ++points;
        else return false;
    }
    if (digits == 0 || points > 1) return false;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::fixed);
    if (ec != std::errc() || p != s.data() + s.size() || !std::isfinite(v)) return false;
    if (negative) v = -v;
    return true;
}

// What a command takes after its name.
enum class Takes {
    Numbers,   // whole numbers within [low, high]
    Readings,  // accelerometer readings within +-kMaxReadingG
    Word,      // one of `words`
    Name,      // the rest of the line up to a comment (a file name)
    Text,      // the rest of the line as it stands, `#` and all
    Place,     // latitude, longitude and accuracy, or the word `none`
};

// One row of the table. A form reads only the fields it needs; the others keep their empty values.
struct Command {
    std::string_view name;
    Takes takes;
    size_t fewest = 0, most = 0;  // Numbers and Readings: how many
    long long low = 0, high = 0;  // Numbers: each within these
    std::vector<std::string_view> words;
    bool mayBeEmpty = false;  // Text: nothing to type is fine
    std::string_view usage;   // the error for anything else
};

constexpr long long kFar = 100000;  // farther than any display
constexpr long long kYearMs = 365LL * 24 * 3600 * 1000;

// Built at the first call and kept for the whole run. The order of a row is name, form, fewest,
// most, low, high, words, mayBeEmpty, usage. A new command also needs a branch in
// ScriptSource::Execute, which fails on a name it does not handle. `type` has no usage text
// because its form accepts any rest of line, even an empty one.
const std::vector<Command>& Commands() {
    static const std::vector<Command> commands = {
        {"tap", Takes::Numbers, 2, 2, -kFar, kFar, {}, false, "'tap' needs two whole numbers X Y"},
        {"press", Takes::Numbers, 2, 2, -kFar, kFar, {}, false, "'press' needs two whole numbers X Y"},
        {"release", Takes::Numbers, 2, 2, -kFar, kFar, {}, false, "'release' needs two whole numbers X Y"},
        {"drag", Takes::Numbers, 4, 4, -kFar, kFar, {}, false, "'drag' needs four whole numbers X1 Y1 X2 Y2"},
        {"tap-button", Takes::Text, 0, 0, 0, 0, {}, false, "'tap-button' needs the text of the control"},
        {"tap-item", Takes::Text, 0, 0, 0, 0, {}, false, "'tap-item' needs the text of the control"},
        {"key", Takes::Word, 0, 0, 0, 0, {"up", "down"}, false, "'key' takes 'up' or 'down'"},
        {"type", Takes::Text, 0, 0, 0, 0, {}, true, ""},
        {"keypad", Takes::Word, 0, 0, 0, 0, {"done", "cancel"}, false, "'keypad' takes 'done' or 'cancel'"},
        {"tilt", Takes::Readings, 3, 3, 0, 0, {}, false,
         "'tilt' needs three plain decimal numbers X Y Z (in g, at most 16 either way)"},
        {"rotate", Takes::Numbers, 1, 1, 1, 4, {}, false, "'rotate' takes an orientation status 1 to 4"},
        {"wait", Takes::Numbers, 1, 1, 0, kYearMs, {}, false, "'wait' needs a whole number of milliseconds"},
        {"shot", Takes::Name, 0, 0, 0, 0, {}, false, "'shot' needs a file name"},
        {"trace", Takes::Name, 0, 0, 0, 0, {}, false, "'trace' needs a file name"},
        {"request", Takes::Numbers, 1, 2, INT_MIN, INT_MAX, {}, false,
         "'request' needs a whole-number code and an optional whole-number argument"},
        {"location", Takes::Place, 0, 0, 0, 0, {"none"}, false,
         "'location' needs LAT LON ACCURACY (plain decimal degrees, latitude -90 to 90, longitude -180 to 180, "
         "accuracy above 0 and at most 1000000 metres) or 'none'"},
    };
    return commands;
}

// Expects `out` to be empty, since numbers, readings and places are appended. On false it may hold
// the arguments read before the bad one; the caller clears them.
bool ReadArguments(const Command& c, std::string_view rest, ScriptLine& out) {
    switch (c.takes) {
        case Takes::Text:
            // No comment is cut off here, so `type a # b` types "a # b".
            out.text = Trim(rest);
            return c.mayBeEmpty || !out.text.empty();
        case Takes::Name:
            // Inner spaces stay, so a file name may contain them. Trimming comes first because
            // WithoutComment returns a line without a comment as it is.
            out.text = WithoutComment(Trim(rest));
            return !out.text.empty();
        case Takes::Word: {
            const std::vector<std::string_view> w = Words(WithoutComment(rest));
            if (w.size() != 1) return false;
            for (std::string_view word : c.words)
                if (w[0] == word) out.text = word;
            // The text is still empty here when the word given is not in the row's list.
            return !out.text.empty();
        }
        case Takes::Numbers: {
            const std::vector<std::string_view> w = Words(WithoutComment(rest));
            if (w.size() < c.fewest || w.size() > c.most) return false;
            for (std::string_view word : w) {
                long long v = 0;
                // Both limits are included: `rotate` takes 1 and 4 and refuses 0 and 5.
                if (!ReadWhole(word, v) || v < c.low || v > c.high) return false;
                out.numbers.push_back(v);
            }
            return true;
        }
        case Takes::Readings: {
            const std::vector<std::string_view> w = Words(WithoutComment(rest));
            if (w.size() < c.fewest || w.size() > c.most) return false;
            for (std::string_view word : w) {
                float v = 0;
                if (!ReadDecimal(word, v) || std::fabs(v) > kMaxReadingG) return false;
                out.readings.push_back(v);
            }
            return true;
        }
        case Takes::Place: {
            const std::vector<std::string_view> w = Words(WithoutComment(rest));
            // `none` leaves `place` empty, which ScriptSource::Execute reads as "clear the fix".
            if (w.size() == 1 && w[0] == c.words[0]) {
                out.text = w[0];
                return true;
            }
            if (w.size() != 3) return false;
            // In the order of the arguments: latitude, longitude, accuracy.
            const double limits[3] = {90.0, 180.0, kMaxAccuracyM};
            for (std::size_t i = 0; i < 3; ++i) {
                double v = 0;
                if (!ReadDecimal(w[i], v) || std::fabs(v) > limits[i]) return false;
                out.place.push_back(v);
            }
            // The loop compares absolute values, so an accuracy of -5 gets through it; this test
            // refuses that and 0.
            return out.place[2] > 0;
        }
    }
    return false;
}

}  // namespace

// The result is reset first, so a reused `out` carries nothing over from the line before. Blank
// lines and comments succeed with an empty command, which the caller has to skip. `error` is
// written only on failure.
bool ReadScriptLine(const std::string& line, ScriptLine& out, std::string& error) {
    out = ScriptLine{};
    const std::string_view trimmed = Trim(line);
    if (trimmed.empty() || trimmed[0] == '#') return true;
    size_t end = 0;
    while (end < trimmed.size() && !IsSpace(trimmed[end])) ++end;
    // The name runs up to the first white space and must match whole, in the same case, so
    // "tap-button" is not mistaken for "tap".
    const std::string_view name = trimmed.substr(0, end);
    for (const Command& c : Commands()) {
        if (c.name != name) continue;
        if (!ReadArguments(c, trimmed.substr(end), out)) {
            out = ScriptLine{};
            // For the line `tap 5` this gives "'tap' needs two whole numbers X Y: tap 5".
            error = std::string(c.usage) + ": " + std::string(trimmed);
            return false;
        }
        out.command = name;
        return true;
    }
    error = "unknown script line: " + std::string(trimmed);
    return false;
}

}  // namespace kv::headless
