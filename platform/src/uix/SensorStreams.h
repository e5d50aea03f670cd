// Accelerometer streams now registered: while there are any, guard mode is
// watching and the device's power hold keeps the system awake.
#pragma once

namespace kv::uix {

// None again with each install.
int SensorStreams();

}  // namespace kv::uix
