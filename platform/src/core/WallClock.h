// The device's wall clock keeps local time encoded as if it were UTC (so a
// date never depends on the zone of the machine we run on); what outside
// sources measure is stamped in UTC. These put the two side by side.
#pragma once

#include "device/Device.h"

#include <cstdint>
#include <ctime>

namespace kv {

// The machine's zone offset from UTC now, in seconds (east positive).
inline std::int64_t LocalOffsetSec() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_gmtoff;
}

// The device's local wall time now, ms since the epoch as if it were UTC.
inline std::int64_t DeviceLocalMs(const IClock& clock) {
    return clock.WallStartEpochSec() * 1000 + clock.NowMs();
}

// The device's wall time now in UTC, ms since the epoch.
inline std::int64_t DeviceUtcMs(const IClock& clock) { return DeviceLocalMs(clock) - LocalOffsetSec() * 1000; }

}  // namespace kv
