#include "support/ModemMock.h"

#include "support/Files.h"

#include <gio/gio.h>

#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace kvtest {

namespace {

// The children's chatter (the bus's fd-limit notice, the mock's start-up)
// stays out of the test's output.
pid_t Spawn(const std::vector<std::string>& args, int stdoutFd) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&fa, stdoutFd, STDOUT_FILENO);
    else posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) throw std::runtime_error("cannot start " + args[0]);
    return pid;
}

// SIGTERM, then SIGKILL for a process that does not go (a mock stuck in a
// call it never answers).
void Stop(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

}  // namespace

ModemMock::ModemMock(const std::string& parameters, bool withMock) {
    std::string tmpl = (fs::temp_directory_path() / "kvmm-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    dir_ = tmpl;

    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    bus_ = Spawn({"/usr/bin/dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"}, fds[1]);
    close(fds[1]);
    char buf[512];
    std::string line;
    for (ssize_t n; line.find('\n') == std::string::npos && (n = read(fds[0], buf, sizeof buf)) > 0;)
        line.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    address_ = line.substr(0, line.find('\n'));
    if (address_.empty()) throw std::runtime_error("the private bus did not start");

    if (const char* old = std::getenv("DBUS_SYSTEM_BUS_ADDRESS")) {
        hadAddress_ = true;
        savedAddress_ = old;
    }
    setenv("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str(), 1);

    GError* e = nullptr;
    conn_ = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &e);
    if (!conn_) {
        std::string m = e ? e->message : "?";
        if (e) g_error_free(e);
        throw std::runtime_error("cannot reach the private bus: " + m);
    }
    if (!withMock) return;
    mock_ = Spawn({"/usr/bin/python3", "-m", "dbusmock", "--template",
                   std::string(KV_SOURCE_DIR) + "/tests/mocks/modemmanager.py", "-l", (dir_ / "calls.log").string(),
                   "-p", parameters},
                  -1);
    for (int i = 0; i < 300; ++i) {
        GVariant* r = g_dbus_connection_call_sync(conn_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "NameHasOwner",
                                                  g_variant_new("(s)", "org.freedesktop.ModemManager1"),
                                                  G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
        gboolean has = FALSE;
        if (r) {
            g_variant_get(r, "(b)", &has);
            g_variant_unref(r);
        }
        if (has) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    throw std::runtime_error("the ModemManager mock did not start");
}

ModemMock::~ModemMock() {
    Stop(mock_);
    if (conn_) {
        g_dbus_connection_close_sync(conn_, nullptr, nullptr);
        g_object_unref(conn_);
    }
    Stop(bus_);
    if (hadAddress_) setenv("DBUS_SYSTEM_BUS_ADDRESS", savedAddress_.c_str(), 1);
    else unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

std::vector<std::pair<std::string, std::string>> ModemMock::Sent() const {
    std::vector<std::pair<std::string, std::string>> out;
    GVariant* r = g_dbus_connection_call_sync(conn_, "org.freedesktop.ModemManager1", "/org/freedesktop/ModemManager1",
                                              "org.freedesktop.DBus.Mock", "GetSent", nullptr, G_VARIANT_TYPE("(a(ss))"),
                                              G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (!r) return out;
    GVariantIter* it = nullptr;
    const char* number = nullptr;
    const char* text = nullptr;
    g_variant_get(r, "(a(ss))", &it);
    while (g_variant_iter_next(it, "(&s&s)", &number, &text)) out.emplace_back(number, text);
    g_variant_iter_free(it);
    g_variant_unref(r);
    return out;
}

void ModemMock::SetSendError(const std::string& name) const {
    GVariant* r = g_dbus_connection_call_sync(conn_, "org.freedesktop.ModemManager1", "/org/freedesktop/ModemManager1",
                                              "org.freedesktop.DBus.Mock", "SetSendError",
                                              g_variant_new("(s)", name.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE,
                                              5000, nullptr, nullptr);
    if (!r) throw std::runtime_error("the mock did not take SetSendError");
    g_variant_unref(r);
}

std::string ModemMock::CallLog() const {
    return ReadAll(dir_ / "calls.log");
}

}  // namespace kvtest
