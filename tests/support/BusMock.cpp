#include "support/BusMock.h"

#include <gio/gio.h>

#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kvtest {

namespace {

void Remember(const char* name, std::string& old, bool& had) {
    const char* v = std::getenv(name);
    had = v != nullptr;
    old = v ? v : "";
}

void Restore(const char* name, const std::string& old, bool had) {
    if (had) setenv(name, old.c_str(), 1);
    else unsetenv(name);
}

}  // namespace

GDBusConnection* ConnectToBus(const std::string& address, GError** error) {
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, error);
    if (bus) g_dbus_connection_set_exit_on_close(bus, FALSE);
    return bus;
}

BusMock::BusMock() {
    Remember("DBUS_SYSTEM_BUS_ADDRESS", oldSystem_, hadSystem_);
    Remember("DBUS_SESSION_BUS_ADDRESS", oldSession_, hadSession_);
    FILE* p = popen("dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=1", "r");
    if (!p) return;
    char line[512];
    if (std::fgets(line, sizeof line, p)) {
        address_ = line;
        while (!address_.empty() && (address_.back() == '\n' || address_.back() == ' ')) address_.pop_back();
    }
    if (std::fgets(line, sizeof line, p)) busPid_ = std::atoi(line);
    pclose(p);
    if (address_.empty()) return;
    setenv("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
    bus_ = ConnectToBus(address_);
}

BusMock::~BusMock() {
    if (bus_) {
        g_dbus_connection_close_sync(bus_, nullptr, nullptr);
        g_object_unref(bus_);
    }
    for (int pid : mockPids_) {
        ::kill(pid, SIGTERM);
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
    if (busPid_ > 0) ::kill(busPid_, SIGTERM);
    Restore("DBUS_SYSTEM_BUS_ADDRESS", oldSystem_, hadSystem_);
    Restore("DBUS_SESSION_BUS_ADDRESS", oldSession_, hadSession_);
}

bool BusMock::Start(const std::vector<std::string>& args, const std::string& name, std::string& error) {
    if (!bus_) {
        error = "no private bus (is dbus-daemon installed?)";
        return false;
    }
    std::vector<std::string> argv = {"/usr/bin/python3", "-m", "dbusmock"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    int pid = -1;
    const int rc = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, cargv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        error = "cannot start python3-dbusmock";
        return false;
    }
    mockPids_.push_back(pid);
    for (int i = 0; i < 200; ++i) {
        GVariant* r = g_dbus_connection_call_sync(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "NameHasOwner",
                                                  g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(b)"),
                                                  G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
        gboolean owned = FALSE;
        if (r) {
            g_variant_get(r, "(b)", &owned);
            g_variant_unref(r);
        }
        if (owned) return true;
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            mockPids_.pop_back();
            error = "python3-dbusmock ended before serving " + name;
            return false;
        }
        g_usleep(50 * 1000);
    }
    error = "python3-dbusmock did not come up as " + name;
    return false;
}

std::string BusMock::Call(const std::string& name, const std::string& path, const std::string& method,
                          const std::string& argsText) {
    if (!bus_) return "error: no bus";
    const std::size_t dot = method.rfind('.');
    const std::string iface = method.substr(0, dot), member = method.substr(dot + 1);
    GError* e = nullptr;
    GVariant* args = g_variant_parse(nullptr, argsText.c_str(), nullptr, nullptr, &e);
    if (!args) {
        std::string m = std::string("error: ") + e->message;
        g_error_free(e);
        return m;
    }
    GVariant* r = g_dbus_connection_call_sync(bus_, name.c_str(), path.c_str(), iface.c_str(), member.c_str(), args,
                                              nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &e);
    if (!r) {
        std::string m = std::string("error: ") + e->message;
        g_error_free(e);
        return m;
    }
    gchar* text = g_variant_print(r, FALSE);
    std::string out = text;
    g_free(text);
    g_variant_unref(r);
    return out;
}

std::vector<std::string> BusMock::Inhibitors() {
    std::vector<std::string> out;
    if (!bus_) return out;
    GVariant* r = g_dbus_connection_call_sync(bus_, "org.freedesktop.login1", "/org/freedesktop/login1",
                                              "org.freedesktop.login1.Manager", "ListInhibitors", nullptr,
                                              G_VARIANT_TYPE("(a(ssssuu))"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
                                              nullptr);
    if (!r) return {"error"};
    GVariantIter* it = nullptr;
    g_variant_get(r, "(a(ssssuu))", &it);
    const gchar *what, *who, *why, *mode;
    guint32 uid, pid;
    while (g_variant_iter_next(it, "(&s&s&s&suu)", &what, &who, &why, &mode, &uid, &pid))
        out.push_back(std::string(what) + "/" + who + "/" + why + "/" + mode);
    g_variant_iter_free(it);
    g_variant_unref(r);
    return out;
}

}  // namespace kvtest
