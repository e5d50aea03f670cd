#include "device/headless/ScriptLocation.h"

#include "core/Runtime.h"
#include "core/WallClock.h"

namespace kv::headless {

void ScriptLocation::Start(FixReport onFix, ErrorReport) {
    onFix_ = std::move(onFix);
    ++run_;
    // A phone that has a fix already reports it as soon as it is asked. Reports
    // come at the top level, as the device's other input does: not inside a
    // message box.
    Report();
}

void ScriptLocation::Stop() {
    onFix_ = nullptr;
    ++run_;
}

void ScriptLocation::Set(double latitude, double longitude, double accuracyM) {
    LocationFix fix;
    fix.latitude = latitude;
    fix.longitude = longitude;
    fix.accuracyM = accuracyM;
    fix.epochMs = DeviceUtcMs(clock_);
    fix_ = fix;
    available_ = true;
    Report();
}

// On the loop, as every source reports; a run stopped meanwhile hears nothing.
void ScriptLocation::Report() {
    if (!onFix_ || !fix_) return;
    const LocationFix fix = *fix_;
    const std::uint64_t run = run_;
    Runtime::Get().loop->PostAt(0, [this, fix, run] {
        if (run == run_ && onFix_) onFix_(fix);
    });
}

}  // namespace kv::headless
