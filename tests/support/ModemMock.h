// The project's ModemManager mock (python3-dbusmock, Debian's
// /usr/bin/python3) on a private system bus, for one test: DBUS_SYSTEM_BUS_ADDRESS
// points clients (this process and the programs it starts) at it while it
// lives, and everything on it is stopped by PID at the end.
#pragma once

#include "support/PrivateBus.h"

#include <string>
#include <utility>
#include <vector>

typedef struct _GVariant GVariant;

namespace kvtest {

class ModemMock {
public:
    // `parameters`: the mock's JSON parameters; `withMock` false: the bus
    // alone, with no ModemManager on it.
    explicit ModemMock(const std::string& parameters = "{}", bool withMock = true);
    // Starts the mock (with `parameters`) on a bus made without it: a
    // ModemManager that comes after its clients.
    bool StartLater(std::string& error, const std::string& parameters = "{}");

    // Every (number, text) the mock's modem sent, in order.
    std::vector<std::pair<std::string, std::string>> Sent() const;
    // The error name later sends raise ("" for none).
    void SetSendError(const std::string& name) const;
    // A thief at the SIM tray: the card pulled (the modem fails with
    // sim-missing), or a card with `iccid` put in (in place of any there).
    void RemoveSim() const;
    void InsertSim(const std::string& iccid) const;
    // The mock's call log (dbusmock's -l): one line per method call, each
    // starting with its real time in seconds.
    std::string CallLog() const;

private:
    void MockCall(const char* method, GVariant* args) const;

    PrivateBus bus_{PrivateBus::Serves::System};
};

}  // namespace kvtest
