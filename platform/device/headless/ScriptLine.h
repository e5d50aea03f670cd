// Reading one line of a device script into a command and its arguments,
// before anything is carried out. Pure: no device, no platform.
#pragma once

#include <string>
#include <vector>

namespace kv::headless {

struct ScriptLine {
    std::string command;              // empty for a blank line or a comment
    std::vector<long long> numbers;   // whole-number arguments
    std::vector<float> readings;      // accelerometer readings, in g
    std::vector<double> place;        // `location`: latitude, longitude (degrees), accuracy (m); empty: none
    std::string text;                 // a word, a file name or the text to type
};

// The most an accelerometer reading may be, either way: what a phone's
// sensor measures at its widest range.
constexpr float kMaxReadingG = 16.0f;

// The worst accuracy a `location` line may give, in metres: a fix vaguer
// than this says nothing about where the phone is.
constexpr double kMaxAccuracyM = 1000000.0;

// Reads one script line (without its line end). False with `error` set
// ("what is wrong: the line") when the line is not a script line.
bool ReadScriptLine(const std::string& line, ScriptLine& out, std::string& error);

}  // namespace kv::headless
