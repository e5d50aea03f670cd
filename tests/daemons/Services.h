// What the tests against the real services share: the programs' paths, a
// runtime folder and a display of the test's own, and waiting in real time
// while device time stands still.
#pragma once

#include "support/PrivateBus.h"
#include "support/ScopedEnv.h"
#include "support/TestDevice.h"

#include <functional>
#include <string>

namespace kvtest {

// XDG_RUNTIME_DIR (and no sound server) pointed at the bus's own folder, so
// that a service finds nothing of the machine's session.
class PrivateSession {
public:
    explicit PrivateSession(const PrivateBus& bus);

private:
    ScopedEnv env_;
};

// An X server (Xvfb) of the test's own, as DISPLAY, stopped by its PID.
class VirtualDisplay {
public:
    VirtualDisplay();
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;
    bool Up() const { return !name_.empty(); }

private:
    pid_t pid_ = -1;
    std::string name_;
    ScopedEnv env_;
};

}  // namespace kvtest
