// The window device: Kelvora in an SDL window with a side panel, real sound,
// the microphone and the real clock.
#pragma once

#include "core/Runtime.h"

#include <functional>
#include <string>

namespace kv::sdl {

struct WindowConfig {
    kv::Paths paths;
    long long wallStartEpochSec = 0;  // local wall time written as if UTC
    std::string logFile;              // empty: no event log file
    std::string contactsFile;
    std::string appModule;
    ISmsTransport* sms = nullptr;  // null: the outbox file
    bool fullScreen = false;       // the phone: the display alone, filling the screen
    int scale = 0;                 // display pixels per application pixel, 1..4; 0: the window's choice
    // Puts other backends into the device before it is installed, and names
    // them once the log is open (the phone's).
    std::function<void(Device&)> customize;
    std::function<void()> announce;
};

// Opens the window, installs the runtime on the window device, runs the
// application (`runApplication` returns its exit code) until it ends or the
// window is closed, and takes everything down again. Returns the process's
// exit status: 0 when the application returned 0, kNoDisplayStatus when no
// display answers, 1 otherwise.
// The launcher's exit status when there is no display to open a window on.
constexpr int kNoDisplayStatus = 3;

int RunWindow(const WindowConfig& config, std::function<int()> runApplication);

}  // namespace kv::sdl
