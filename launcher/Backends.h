// The phone's backends, chosen per service at start (--accel, --power,
// --location, --device phone) and put into whichever device runs.
#pragma once

#include "Options.h"

#include "core/Runtime.h"

#include <memory>

namespace kv::phone {
class IioAccelerometer;
class LogindPowerHold;
class ContactChain;
class LoudAlarm;
class SystemAlarmBoost;
class TamperWatch;
}  // namespace kv::phone

namespace kv::launcher {

class Backends {
public:
    explicit Backends(const Options& options);
    ~Backends();

    // Replaces the device's pieces with the chosen backends (device.clock set).
    void Apply(Device& device, const Paths& paths);
    // Names them in the event log, once it is open.
    void Announce() const;

private:
    std::string accelRoot_;  // empty: not IIO
    std::string location_;   // empty: the device's own source
    bool logind_ = false;
    bool contactChain_ = false;
    bool loudAlarm_ = false;
    std::string contactsFile_;
    std::string tamperList_;  // the --tamper list; "none": no watch
    std::unique_ptr<phone::IioAccelerometer> iio_;
    std::unique_ptr<phone::LogindPowerHold> power_;
    std::unique_ptr<ILocationSource> locationSource_;
    std::unique_ptr<phone::ContactChain> contacts_;
    std::unique_ptr<phone::SystemAlarmBoost> boost_;
    std::unique_ptr<phone::LoudAlarm> loud_;
    std::unique_ptr<phone::TamperWatch> tamperWatch_;
};

}  // namespace kv::launcher
