// The user interface's side of the device seam: what takes input from the
// event loop, and what a script asks of the screens.
#pragma once

#include "device/Device.h"

namespace kv::ui {

// Routes each event to the window that takes it now (see Input.h).
IInput& InputService();
// Finds what the screens show and sends requests to the root form.
IAutomation& AutomationService();

}  // namespace kv::ui
