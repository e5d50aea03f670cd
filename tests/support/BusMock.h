// python3-dbusmock serving on a private D-Bus, for the phone's system
// services (logind, feedbackd, ...): the bus is both
// the system and the session bus of the test's process and of every program
// it starts, and everything on it is stopped by PID at the end.
#pragma once

#include "support/PrivateBus.h"

#include <string>
#include <vector>

namespace kvtest {

class BusMock {
public:
    // Starts `python3 -m dbusmock ARGS...` on the bus and waits until it
    // owns `name`. False with a message when it does not come up.
    bool Start(const std::vector<std::string>& args, const std::string& name, std::string& error);

    // gdbus-style call on the private bus; the reply printed as GVariant text,
    // or "error: ..." when it failed.
    std::string Call(const std::string& name, const std::string& path, const std::string& method,
                     const std::string& argsText = "()");
    // logind's inhibitors as "what/who/why/mode" texts.
    std::vector<std::string> Inhibitors();
    // The bus itself, for the real services started beside the mock.
    PrivateBus& Bus() { return bus_; }

private:
    PrivateBus bus_;
};

}  // namespace kvtest
