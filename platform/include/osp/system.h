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

namespace Osp::System {

// What a thief does to a phone besides moving it, as the phone reports it.
enum TamperType {
    TAMPER_TYPE_SIM_REMOVED = 0,        // the SIM pulled
    TAMPER_TYPE_SIM_CHANGED,            // another SIM in place of the one at arming
    TAMPER_TYPE_MODEM_OFF,              // the modem switched off (flight mode)
    TAMPER_TYPE_CHARGER_UNPLUGGED,      // the charger pulled, having been plugged in at arming
    TAMPER_TYPE_POWER_OFF,              // a power-off or restart asked for
};

class ITamperEventListener {
public:
    virtual ~ITamperEventListener();
    virtual void OnTamperDetected(TamperType type) = 0;
    // A SIM came in after one was pulled: no trigger; texts still to go
    // leave through it.
    virtual void OnSimInserted();
};

// The phone's tamper triggers. While a listener is registered the phone
// watches (and, with power-off among its triggers, holds a power-off back
// for as long as the system allows); reports come on the event loop.
class TamperManager : public Osp::Base::Object {
public:
    TamperManager();
    ~TamperManager() override;
    TamperManager(const TamperManager&) = delete;
    TamperManager& operator=(const TamperManager&) = delete;
    // May be called again on the same object; it keeps its registration.
    result Construct();
    // False when the phone can report none of the triggers.
    bool IsAvailable() const;
    // One listener a manager (E_INVALID_STATE for a second); the phone
    // watches from the first listener of any manager to the last.
    result AddTamperListener(const ITamperEventListener& listener);
    result RemoveTamperListener(const ITamperEventListener& listener);
    // After TAMPER_TYPE_POWER_OFF: what had to be done first is done, the
    // power-off may go on. E_INVALID_STATE when no power-off is held back.
    result ProceedWithShutdown();

private:
    bool constructed_ = false;
    ITamperEventListener* listener_ = nullptr;
};

}  // namespace Osp::System
