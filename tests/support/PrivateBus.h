// A D-Bus of the test's own, for the system services the phone talks to: the
// test starts the daemon and whatever serves on it, and stops every one of
// them by its PID. While it lives, the test's process (and every program it
// starts) reaches it through DBUS_SYSTEM_BUS_ADDRESS and/or
// DBUS_SESSION_BUS_ADDRESS; the machine's own buses are never touched.
#pragma once

#include "support/ScopedEnv.h"

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

typedef struct _GDBusConnection GDBusConnection;

namespace kvtest {

// Starts `args` (a program's path or its name on PATH, then its arguments)
// with this process's environment. Its stdout goes to `stdoutFd` (-1:
// nowhere), its stderr is appended to `stderrPath` ("": nowhere), so that the
// children's chatter stays out of the test's output. -1 when it cannot start.
pid_t Spawn(const std::vector<std::string>& args, int stdoutFd = -1, const std::string& stderrPath = {});

// Stops each process: SIGTERM, then SIGKILL for one still there after a few
// seconds (one stuck in a call it never answers). Those that are children of
// this process are reaped.
void Stop(const std::vector<pid_t>& pids);
inline void Stop(pid_t pid) { Stop(std::vector<pid_t>{pid}); }

class PrivateBus {
public:
    // Which of the bus addresses point at this bus.
    enum class Serves { System, Session, Both };

    // A bus that activates nothing: only what the test starts is on it.
    // Up() says whether it came up.
    explicit PrivateBus(Serves serves = Serves::Both);
    // Stops every process on the bus (whoever started it) and those started
    // here, then the daemon; puts the addresses back; removes Dir().
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    bool Up() const { return conn_ != nullptr; }
    const std::string& Address() const { return address_; }
    // The test's own connection; it does not end the test when the bus goes.
    GDBusConnection* Connection() const { return conn_; }
    // A temporary folder that outlives every process on the bus.
    const std::filesystem::path& Dir() const { return dir_; }
    // What the daemon and the programs started by Start wrote to stderr.
    std::string Log() const;

    // Starts `args` and waits until it owns `name`. False with a message
    // (and the log) when it does not come up; it is stopped at the end all
    // the same.
    bool Start(const std::vector<std::string>& args, const std::string& name, std::string& error);
    // The PID of the connection that owns `name`; 0 when nobody does.
    pid_t OwnerPid(const std::string& name) const;
    // Stops the process that owns `name` now (a service that ends while the
    // test runs) and forgets it; false when nobody owns it.
    bool StopOwner(const std::string& name);

private:
    std::vector<std::string> Names() const;
    std::filesystem::path LogPath() const { return dir_ / "services.log"; }

    std::filesystem::path dir_;
    ScopedEnv env_;
    std::string address_;
    pid_t daemon_ = -1;
    std::vector<pid_t> started_;
    GDBusConnection* conn_ = nullptr;
};

}  // namespace kvtest
