// Runs the real `kelvora` program headless on a script, in a fresh data
// folder, and gives back what a person could observe: the event log, the
// files in the data folder, the pictures taken.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kvtest {

struct LogEvent {
    long long t = 0;
    std::string ev;
    std::string json;  // the whole line
    // A field's raw JSON value ("..." stays quoted), or "" when absent.
    std::string Field(const std::string& name) const;
    // A string field, unescaped.
    std::string Str(const std::string& name) const;
    long long Int(const std::string& name, long long fallback = -1) const;
};

struct RunResult {
    int exitCode = -1;
    std::string stdoutText;
    std::string stderrText;
    std::vector<LogEvent> log;

    std::vector<LogEvent> Events(const std::string& ev) const;
    // The names of the forms made current, in order.
    std::vector<std::string> Forms() const;
    std::vector<std::string> MessageTexts() const;
    const LogEvent* First(const std::string& ev) const;
    const LogEvent* Last(const std::string& ev) const;
};

// A data folder in a temporary place, removed with the object.
class Device {
public:
    Device();
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    const std::filesystem::path& Data() const { return dir_; }
    std::filesystem::path Home() const { return dir_ / "home"; }
    std::filesystem::path Db() const { return Home() / "kelvora.db"; }
    std::filesystem::path Shots() const { return dir_ / "shots"; }

    // Extra launcher options, e.g. {"--clock", "2011-03-05 09:07"}.
    std::vector<std::string> options;
    // When set, no file the launcher writes may grow past this many bytes:
    // storage as good as full. The event log still arrives whole.
    std::optional<long long> fileSizeLimit;

    // Writes `script` to a file and runs the launcher on it.
    RunResult Run(const std::string& script) const;

    // SQL on the settings database (real SQLite), for arranging and checking.
    void Sql(const std::string& sql) const;
    std::vector<std::vector<std::string>> Query(const std::string& sql) const;
    // Lines of outbox.jsonl.
    std::vector<std::string> Outbox() const;

private:
    std::filesystem::path dir_;
};

// Runs the launcher with raw arguments (for option and script errors).
RunResult RunKelvora(const std::vector<std::string>& args);

}  // namespace kvtest
