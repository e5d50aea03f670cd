/*
 * Runs a dbus-daemon in a temporary folder and manages the programs a test puts on it. The
 * constructor writes the configuration, spawns the daemon, reads its address from a pipe, sets the
 * environment and then connects; a failure on the way leaves conn_ null, which Start and OwnerPid
 * check. Start knows a program is ready by asking the daemon for the PID behind a name. At the
 * end, PIDs are collected over the open connection, services stop before the daemon, and the
 * folder goes last.
 */
#include "support/PrivateBus.h"

#include "support/Files.h"

#include <gio/gio.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <set>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace kvtest {

namespace {

// No service directories: a name nobody owns is not activated from the
// machine's own service files.
constexpr const char* kConfig = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=DIR</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

// The limits count sleeps: 5000 / 20 gives at most 250 polls in Stop, and 10000 / 25 at most 400
// in Start, which can last longer because its polls also make bus calls.
constexpr int kStopPollMs = 20;
constexpr int kStopGraceMs = 5000;
constexpr int kStartPollMs = 25;
constexpr int kStartWaitMs = 10000;

// Signal 0 tests for the process without disturbing it. An exited child not yet reaped still
// counts as present, which is why Stop tries waitpid first.
bool Alive(pid_t pid) { return ::kill(pid, 0) == 0; }

std::string CommandLine(const std::vector<std::string>& args) {
    std::string line;
    for (const std::string& a : args) line += (line.empty() ? "" : " ") + a;
    return line;
}

// The first line the daemon prints: its address.
std::string ReadLine(int fd) {
    std::string text;
    char buf[512];
    for (ssize_t n; text.find('\n') == std::string::npos && (n = ::read(fd, buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<std::size_t>(n));
    return text.substr(0, text.find('\n'));
}

}  // namespace

pid_t Spawn(const std::vector<std::string>& args, int stdoutFd, const std::string& stderrPath) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
    else posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // O_APPEND lets the daemon and the services share one log file without overwriting each
    // other's output.
    if (stderrPath.empty()) posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    else
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderrPath.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                         0600);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

void Stop(const std::vector<pid_t>& pids) {
    std::set<pid_t> left;
    // The pid > 0 test skips a failed Spawn's -1, which kill would take as every process it may
    // signal; 0 would mean the caller's own group. A PID listed twice gets one SIGTERM, because
    // insert reports it as already there.
    for (pid_t pid : pids)
        if (pid > 0 && left.insert(pid).second) ::kill(pid, SIGTERM);
    for (int waited = 0; !left.empty() && waited < kStopGraceMs; waited += kStopPollMs) {
        // A process that is not a child (one a service started) cannot be
        // waited for: it is gone once it is no longer there.
        for (auto it = left.begin(); it != left.end();)
            it = ::waitpid(*it, nullptr, WNOHANG) == *it || !Alive(*it) ? left.erase(it) : std::next(it);
        if (!left.empty()) g_usleep(kStopPollMs * 1000);
    }
    for (pid_t pid : left) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
}

PrivateBus::PrivateBus(Serves serves) {
    std::string tmpl = (fs::temp_directory_path() / "kvbus-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) return;
    dir_ = tmpl;
    std::string config = kConfig;
    // unix:dir= leaves the socket's name to the daemon, so the address has to be read from its
    // output below.
    config.replace(config.find("DIR"), 3, dir_.string());
    // The temporary stream closes at the end of this statement, so the file is written out before
    // the daemon starts.
    std::ofstream(dir_ / "bus.conf") << config;

    int out[2];
    // O_CLOEXEC keeps the pipe's own descriptors out of spawned programs; the copy that dup2 makes
    // as the child's stdout stays open.
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    daemon_ = Spawn({"dbus-daemon", "--config-file=" + (dir_ / "bus.conf").string(), "--nofork", "--nopidfile",
                     "--print-address=1"},
                    out[1], LogPath().string());
    ::close(out[1]);
    // With the write end closed here, a daemon that exits without printing ends the read with an
    // empty address instead of blocking it.
    if (daemon_ > 0) address_ = ReadLine(out[0]);
    ::close(out[0]);
    if (address_.empty()) return;

    if (serves != Serves::Session) env_.Set("DBUS_SYSTEM_BUS_ADDRESS", address_);
    if (serves != Serves::System) env_.Set("DBUS_SESSION_BUS_ADDRESS", address_);
    conn_ = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    if (conn_) g_dbus_connection_set_exit_on_close(conn_, FALSE);
}

PrivateBus::~PrivateBus() {
    // Whatever joined the bus was started by the test, directly or by a
    // service it started.
    std::vector<pid_t> pids = started_;
    if (conn_) {
        // Names starting with ':' are the unique ones, one per connection, so programs that own no
        // other name are found too. The test's own connection is also listed, hence the getpid
        // test.
        for (const std::string& name : Names())
            if (name[0] == ':')
                if (const pid_t pid = OwnerPid(name); pid > 0 && pid != ::getpid()) pids.push_back(pid);
        g_dbus_connection_close_sync(conn_, nullptr, nullptr);
        g_object_unref(conn_);
    }
    Stop(pids);
    Stop(daemon_);
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
}

bool PrivateBus::StopOwner(const std::string& name) {
    const pid_t pid = OwnerPid(name);
    if (pid <= 0) return false;
    Stop(pid);
    // Reaped: its number may be another process's by the end.
    started_.erase(std::remove(started_.begin(), started_.end(), pid), started_.end());
    return true;
}

std::string PrivateBus::Log() const { return dir_.empty() ? "" : ReadAll(LogPath()); }

bool PrivateBus::Start(const std::vector<std::string>& args, const std::string& name, std::string& error) {
    if (!conn_) {
        error = "no private bus (is dbus-daemon installed?)";
        return false;
    }
    const pid_t pid = Spawn(args, -1, LogPath().string());
    if (pid <= 0) {
        error = "cannot start " + CommandLine(args);
        return false;
    }
    // Recorded before the wait, so a program that times out is still stopped by the destructor.
    started_.push_back(pid);
    for (int waited = 0; waited < kStartWaitMs; waited += kStartPollMs) {
        if (OwnerPid(name) == pid) return true;
        if (::waitpid(pid, nullptr, WNOHANG) == pid) {
            // waitpid has just reaped the program, so its PID may be reused and must not be
            // signalled later. It is still the last entry.
            started_.pop_back();
            error = CommandLine(args) + " ended before owning " + name + "\n" + Log();
            return false;
        }
        g_usleep(kStartPollMs * 1000);
    }
    error = CommandLine(args) + " did not come up as " + name + "\n" + Log();
    return false;
}

// Zero also covers a missing connection, an error reply and no answer within 2000 ms; in Start
// that just means another poll.
pid_t PrivateBus::OwnerPid(const std::string& name) const {
    if (!conn_) return 0;
    GVariant* r = g_dbus_connection_call_sync(conn_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                              "org.freedesktop.DBus", "GetConnectionUnixProcessID",
                                              g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(u)"),
                                              G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    guint32 pid = 0;
    if (r) {
        g_variant_get(r, "(u)", &pid);
        g_variant_unref(r);
    }
    return static_cast<pid_t>(pid);
}

std::vector<std::string> PrivateBus::Names() const {
    std::vector<std::string> names;
    GVariant* r = g_dbus_connection_call_sync(conn_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                              "org.freedesktop.DBus", "ListNames", nullptr, G_VARIANT_TYPE("(as)"),
                                              G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    if (!r) return names;
    GVariantIter* it = nullptr;
    const gchar* name = nullptr;
    // "&s" borrows each string from the reply, so the names are copied into std::string before r
    // is released.
    g_variant_get(r, "(as)", &it);
    while (g_variant_iter_next(it, "&s", &name)) names.push_back(name);
    g_variant_iter_free(it);
    g_variant_unref(r);
    return names;
}

}  // namespace kvtest
