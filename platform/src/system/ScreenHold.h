// Whether the application holds the screen on; the indicator bar shows it.
#pragma once

namespace kv::system {

// As PowerManager::KeepScreenOnState last set it; off with each install.
bool ScreenHeld();

}  // namespace kv::system
