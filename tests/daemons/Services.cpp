/*
 * Gives a test its own runtime folder and X display by setting environment variables through
 * ScopedEnv members, so they must be set before the service that reads them starts.
 */
#include "Services.h"

#include <chrono>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace kvtest {

PrivateSession::PrivateSession(const PrivateBus& bus) {
    env_.Set("XDG_RUNTIME_DIR", bus.Dir().string());
    env_.Set("PULSE_SERVER", "unix:" + (bus.Dir() / "no-sound-server").string());
}

VirtualDisplay::VirtualDisplay() {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    // -displayfd: the server picks a free display and writes its number.
    pid_ = Spawn({"Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "320x240x24"}, out[1]);
    ::close(out[1]);
    std::string number;
    char c;
    while (pid_ > 0 && ::read(out[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(out[0]);
    // No number, as when Xvfb exits before answering, leaves name_ empty: Up() is false and
    // DISPLAY is untouched.
    if (number.empty()) return;
    name_ = ":" + number;
    env_.Set("DISPLAY", name_);
    env_.Unset("WAYLAND_DISPLAY");
}

VirtualDisplay::~VirtualDisplay() {
    if (pid_ > 0) Stop(pid_);
}

}  // namespace kvtest
