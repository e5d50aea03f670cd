// A private D-Bus with the project's ModemManager mock on it (python3-dbusmock,
// Debian's /usr/bin/python3), for one test: both processes are started here
// and stopped by PID, and DBUS_SYSTEM_BUS_ADDRESS points clients (this
// process and the programs it starts) at the private bus while it lives.
// The machine's own buses are never touched.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

typedef struct _GDBusConnection GDBusConnection;

namespace kvtest {

class ModemMock {
public:
    // `parameters`: the mock's JSON parameters; `withMock` false: the bus
    // alone, with no ModemManager on it.
    explicit ModemMock(const std::string& parameters = "{}", bool withMock = true);
    ~ModemMock();
    ModemMock(const ModemMock&) = delete;
    ModemMock& operator=(const ModemMock&) = delete;

    // Every (number, text) the mock's modem sent, in order.
    std::vector<std::pair<std::string, std::string>> Sent() const;
    // The error name later sends raise ("" for none).
    void SetSendError(const std::string& name) const;
    // The mock's call log (dbusmock's -l): one line per method call, each
    // starting with its real time in seconds.
    std::string CallLog() const;

private:
    pid_t bus_ = -1;
    pid_t mock_ = -1;
    std::string address_;
    std::string savedAddress_;
    bool hadAddress_ = false;
    std::filesystem::path dir_;
    GDBusConnection* conn_ = nullptr;
};

}  // namespace kvtest
