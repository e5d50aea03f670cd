// Clock, display power and screen events.
#pragma once

#include <osp/base.h>

namespace Osp::System {

using Osp::Base::result;

enum BatteryLevel {
    BATTERY_FULL = 0,
    BATTERY_HIGH,
    BATTERY_LOW,
    BATTERY_CRITICAL,
    BATTERY_EMPTY,
};

enum TimeMode { UTC_TIME = 0, WALL_TIME, STANDARD_TIME };

class IScreenEventListener {
public:
    virtual ~IScreenEventListener();
    virtual void OnScreenOn() = 0;
    virtual void OnScreenOff() = 0;
};

class SystemTime {
public:
    // Local wall-clock time of the device.
    static result GetCurrentTime(Osp::Base::DateTime& currentTime);
    static result GetCurrentTime(TimeMode mode, Osp::Base::DateTime& currentTime);
    // Milliseconds of monotonic device time since start.
    static result GetTicks(long long& ticks);
};

class PowerManager {
public:
    // (true, ...) keeps the display on until (false, ...).
    static result KeepScreenOnState(bool keepOn, bool dimming = true);
};

}  // namespace Osp::System
