/*
 * Runs the launcher as a separate process and turns its exit code, output and JSON-lines log into
 * a RunResult that tests can query. A Device owns a temporary directory that all its runs share as
 * data, so what one run or Sql leaves there is found by the next. Run writes the script and passes
 * the arguments to Execute, which goes through the shell, or through fork and pipes when file
 * sizes are limited. Log lines stay raw JSON text, and a small scanner picks fields out of them on
 * demand.
 */
#include "support/Headless.h"

#include "support/Files.h"

#include <sqlite3.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace kvtest {

namespace {

// Nothing is special to the shell inside single quotes except the quote itself, which is written
// by closing, escaping and reopening: it's becomes 'it'\''s'.
std::string ShellQuote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

// Finds the end of a JSON value starting at i (string, number, array, object, literal).
size_t ValueEnd(const std::string& s, size_t i) {
    if (i >= s.size()) return i;
    if (s[i] == '"') {
        for (size_t j = i + 1; j < s.size(); ++j) {
            // Steps over the escaped character, so \" does not end the string.
            if (s[j] == '\\') { ++j; continue; }
            if (s[j] == '"') return j + 1;
        }
        return s.size();
    }
    if (s[i] == '[' || s[i] == '{') {
        int depth = 0;
        for (size_t j = i; j < s.size(); ++j) {
            // Strings are skipped whole, so a bracket in a text does not count; the -1 makes up
            // for the loop's ++j. In [1,"]"] the string at 3 ends at 6, j goes on at 6, and the
            // result is 7.
            if (s[j] == '"') { j = ValueEnd(s, j) - 1; continue; }
            if (s[j] == '[' || s[j] == '{') ++depth;
            if (s[j] == ']' || s[j] == '}') { if (--depth == 0) return j + 1; }
        }
        return s.size();
    }
    // A number or literal has no end mark of its own and stops before the next comma or closing
    // bracket.
    size_t j = i;
    while (j < s.size() && s[j] != ',' && s[j] != '}' && s[j] != ']') ++j;
    return j;
}

// Anything but a quoted string comes back unchanged, so a number keeps its digits and a missing
// field stays empty.
std::string Unescape(const std::string& q) {
    if (q.size() < 2 || q.front() != '"') return q;
    std::string out;
    for (size_t i = 1; i + 1 < q.size(); ++i) {
        char c = q[i];
        if (c != '\\') { out += c; continue; }
        char e = q[++i];
        switch (e) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'u': {
                unsigned cp = std::stoul(q.substr(i + 1, 4), nullptr, 16);
                i += 4;
                if (cp >= 0xD800 && cp < 0xDC00 && i + 6 < q.size() && q[i + 1] == '\\' && q[i + 2] == 'u') {
                    unsigned lo = std::stoul(q.substr(i + 3, 4), nullptr, 16);
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                    i += 6;
                }
                // Encodes the code point as UTF-8 in one to four bytes; E9 becomes C3 A9.
                if (cp < 0x80) out += char(cp);
                else if (cp < 0x800) { out += char(0xC0 | (cp >> 6)); out += char(0x80 | (cp & 0x3F)); }
                else if (cp < 0x10000) {
                    out += char(0xE0 | (cp >> 12)); out += char(0x80 | ((cp >> 6) & 0x3F));
                    out += char(0x80 | (cp & 0x3F));
                } else {
                    out += char(0xF0 | (cp >> 18)); out += char(0x80 | ((cp >> 12) & 0x3F));
                    out += char(0x80 | ((cp >> 6) & 0x3F)); out += char(0x80 | (cp & 0x3F));
                }
                break;
            }
            default: out += e;
        }
    }
    return out;
}

// Follows the shell's convention for a program ended by a signal: SIGKILL, number 9, gives 137.
int ExitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

// A pipe end moved out of the way of 0 to 3, closed in the launcher on exec.
int HighFd(int fd) {
    // Takes the lowest free descriptor from 10 up. An end left at 1 to 3 could be overwritten by
    // the child's dup2 calls before it was copied itself.
    const int high = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
    ::close(fd);
    if (high < 0) throw std::runtime_error("fcntl failed");
    return high;
}

// Runs the launcher with every file it writes held to `limit` bytes, as on a
// full disk (unlike permission bits, this holds for root too). Its output and
// its log ("--log" becomes file descriptor 3) come through pipes, which the
// limit does not touch.
int RunWithFileSizeLimit(std::vector<std::string> args, long long limit, std::string (&streams)[3]) {
    for (std::size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == "--log") args[i + 1] = "/dev/fd/3";
    int readEnd[3], writeEnd[3];
    for (int i = 0; i < 3; ++i) {
        int p[2];
        if (::pipe(p) != 0) throw std::runtime_error("pipe failed");
        readEnd[i] = HighFd(p[0]);
        writeEnd[i] = HighFd(p[1]);
    }
    // Built before the fork, so the child has little to do before exec. The pointers lead into
    // `bin` and `args`, which must not change from here on, and execv needs the closing null.
    std::vector<char*> argv;
    std::string bin = KV_KELVORA_BIN;
    argv.push_back(bin.data());
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        const int devNull = ::open("/dev/null", O_RDONLY);
        ::dup2(devNull, 0);
        // Puts the pipes on 1, 2 and 3: output, errors, log. The copies made by dup2 do not close
        // on exec, while the high originals do.
        for (int i = 0; i < 3; ++i) ::dup2(writeEnd[i], i + 1);
        // As `prlimit --fsize` leaves it: a write past the limit raises
        // SIGXFSZ, whose default ends the program; the launcher must cope.
        std::signal(SIGXFSZ, SIG_DFL);
        rlimit lim{};
        ::getrlimit(RLIMIT_FSIZE, &lim);
        // Lowers only the soft limit; the hard one keeps the value just read.
        lim.rlim_cur = static_cast<rlim_t>(limit);
        ::setrlimit(RLIMIT_FSIZE, &lim);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    // The parent's copies must go, or the pipes would never report their end and the loop below
    // would not finish.
    for (int fd : writeEnd) ::close(fd);
    pollfd fds[3];
    for (int i = 0; i < 3; ++i) fds[i] = {readEnd[i], POLLIN, 0};
    // All three pipes are drained together: a child blocked on one full pipe would otherwise wait
    // for a parent that is reading another.
    for (int remaining = 3; remaining > 0;) {
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 3; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buf[4096];
            const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                streams[i].append(buf, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                // poll ignores negative descriptors, so a finished pipe drops out while its slot
                // keeps its index.
                fds[i].fd = -1;
                --remaining;
            }
        }
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return ExitCode(status);
}

RunResult Execute(const std::vector<std::string>& args, const fs::path& workDir, const fs::path& logPath,
                  std::optional<long long> fileSizeLimit = std::nullopt) {
    RunResult r;
    std::string logText;
    if (fileSizeLimit) {
        std::string streams[3];
        r.exitCode = RunWithFileSizeLimit(args, *fileSizeLimit, streams);
        r.stdoutText = streams[0];
        r.stderrText = streams[1];
        logText = streams[2];
        // The log came through a pipe, so it is written here, by a process without the limit, to
        // where the caller expects the file.
        if (!logPath.empty()) std::ofstream(logPath, std::ios::binary) << logText;
    } else {
        std::string cmd = ShellQuote(KV_KELVORA_BIN);
        for (const auto& a : args) cmd += " " + ShellQuote(a);
        fs::path out = workDir / "stdout.txt", err = workDir / "stderr.txt";
        cmd += " </dev/null >" + ShellQuote(out.string()) + " 2>" + ShellQuote(err.string());
        r.exitCode = ExitCode(std::system(cmd.c_str()));
        r.stdoutText = ReadAll(out);
        r.stderrText = ReadAll(err);
        // A launcher that stops before opening its log leaves no file, which gives an empty event
        // list and no error.
        if (!logPath.empty() && fs::exists(logPath)) logText = ReadAll(logPath);
    }
    std::istringstream lines(logText);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty()) continue;
        LogEvent e;
        e.json = line;
        e.t = e.Int("t", 0);
        e.ev = e.Str("ev");
        r.log.push_back(e);
    }
    return r;
}

}  // namespace

// Returns the value as raw JSON, quotes included, or "" when the key is absent.
std::string LogEvent::Field(const std::string& name) const {
    std::string key = "\"" + name + "\":";
    // Skip matches inside string values by walking top-level keys.
    size_t i = 1;
    while (i < json.size()) {
        if (json[i] != '"') { ++i; continue; }
        // A string directly followed by a colon is a key, and its value is jumped over whole, so
        // nested keys never match: "ev" in {"a":{"ev":1},"ev":2} gives 2.
        size_t kend = ValueEnd(json, i);
        std::string k = json.substr(i, kend - i);
        if (kend < json.size() && json[kend] == ':') {
            size_t vstart = kend + 1;
            size_t vend = ValueEnd(json, vstart);
            if (k == "\"" + name + "\"") return json.substr(vstart, vend - vstart);
            i = vend;
        } else {
            i = kend;
        }
    }
    (void)key;
    return "";
}

std::string LogEvent::Str(const std::string& name) const { return Unescape(Field(name)); }

// The fallback covers a missing field and one that does not start as a number, such as a quoted
// text. A fraction is cut off: 12.7 gives 12.
long long LogEvent::Int(const std::string& name, long long fallback) const {
    std::string v = Field(name);
    if (v.empty()) return fallback;
    try { return std::stoll(v); } catch (...) { return fallback; }
}

std::vector<LogEvent> RunResult::Events(const std::string& ev) const {
    std::vector<LogEvent> out;
    for (const auto& e : log) if (e.ev == ev) out.push_back(e);
    return out;
}

std::vector<std::string> RunResult::Forms() const {
    std::vector<std::string> out;
    for (const auto& e : log) if (e.ev == "form") out.push_back(e.Str("name"));
    return out;
}

std::vector<std::string> RunResult::MessageTexts() const {
    std::vector<std::string> out;
    for (const auto& e : log) if (e.ev == "msgbox") out.push_back(e.Str("text"));
    return out;
}

// The pointer leads into `log`, so it holds only while this result lives and its log is unchanged;
// nullptr means no such event.
const LogEvent* RunResult::First(const std::string& ev) const {
    for (const auto& e : log) if (e.ev == ev) return &e;
    return nullptr;
}

const LogEvent* RunResult::Last(const std::string& ev) const {
    for (auto it = log.rbegin(); it != log.rend(); ++it) if (it->ev == ev) return &*it;
    return nullptr;
}

Device::Device() {
    // mkdtemp replaces the X's in place, so it needs a writable buffer, which then holds the real
    // path.
    std::string tmpl = (fs::temp_directory_path() / "kvtest-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    dir_ = tmpl;
}

Device::~Device() {
    // With an error code, a failed removal is ignored instead of throwing out of the destructor.
    std::error_code ec;
    if (!std::getenv("KV_KEEP_TEST_DATA")) fs::remove_all(dir_, ec);
}

RunResult Device::Run(const std::string& script) const {
    // Shared by all devices of the process, so each run gets a directory name of its own and
    // earlier scripts and logs stay readable.
    static int counter = 0;
    fs::path run = dir_ / ("run" + std::to_string(++counter));
    fs::create_directories(run);
    fs::path scriptPath = run / "script.txt";
    { std::ofstream(scriptPath) << script; }
    fs::path logPath = run / "log.jsonl";
    std::vector<std::string> args = {"--data", dir_.string(), "--headless", "--script", scriptPath.string(),
                                     "--log", logPath.string(), "--shots", Shots().string()};
    args.insert(args.end(), options.begin(), options.end());
    return Execute(args, run, logPath, fileSizeLimit);
}

void Device::Sql(const std::string& sql) const {
    // Lets a test fill the database before the launcher has ever run.
    fs::create_directories(Home());
    sqlite3* db = nullptr;
    if (sqlite3_open(Db().c_str(), &db) != SQLITE_OK) throw std::runtime_error("open failed");
    char* err = nullptr;
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
    std::string msg = err ? err : "";
    sqlite3_free(err);
    sqlite3_close(db);
    if (rc != SQLITE_OK) throw std::runtime_error("sql failed: " + msg);
}

// Opens read-only, so asking never creates a database. A database that cannot be opened and a
// statement that does not compile both give no rows, just like an empty result.
std::vector<std::vector<std::string>> Device::Query(const std::string& sql) const {
    std::vector<std::vector<std::string>> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(Db().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite usually hands out a connection even when opening fails, and it has to be closed
        // all the same.
        sqlite3_close(db);
        return rows;
    }
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                const unsigned char* t = sqlite3_column_text(st, c);
                row.push_back(t ? reinterpret_cast<const char*>(t) : "<null>");
            }
            rows.push_back(row);
        }
    }
    // Must come before the close, which SQLite refuses while a statement is still open.
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

// One entry for each non-empty line, as raw JSON; no outbox file gives an empty list.
std::vector<std::string> Device::Outbox() const {
    std::vector<std::string> out;
    std::istringstream lines(ReadAll(dir_ / "outbox.jsonl"));
    std::string line;
    while (std::getline(lines, line)) if (!line.empty()) out.push_back(line);
    return out;
}

// For command lines that need no device. No log path is passed, so the result's log stays empty,
// and the directory only holds the captured output until it has been read.
RunResult RunKelvora(const std::vector<std::string>& args) {
    std::string tmpl = (fs::temp_directory_path() / "kvrun-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    RunResult r = Execute(args, tmpl, {});
    std::error_code ec;
    fs::remove_all(tmpl, ec);
    return r;
}

}  // namespace kvtest
