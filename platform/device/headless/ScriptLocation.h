// A location source told its fix from outside: the headless device's, set by
// the script's `location` lines (a script without one has no source at all),
// and the window's, set from its side panel.
#pragma once

#include "device/Device.h"

#include <optional>

namespace kv::headless {

class ScriptLocation : public ILocationSource {
public:
    explicit ScriptLocation(const IClock& clock, std::string name = "script", bool available = true)
        : clock_(clock), name_(std::move(name)), available_(available) {}
    std::string Name() const override { return name_; }
    bool Available() const override { return available_; }
    void Start(FixReport onFix, ErrorReport onError) override;
    void Stop() override;
    // A fix measured now; reported at once while started.
    void Set(double latitude, double longitude, double accuracyM);
    // No fix from now on; the source stays.
    void Clear() { fix_.reset(); }
    // No fix and no source, until the next Set.
    void Remove() {
        fix_.reset();
        available_ = false;
    }

private:
    void Report();

    const IClock& clock_;
    std::string name_;
    bool available_;
    std::optional<LocationFix> fix_;
    FixReport onFix_;
    std::uint64_t run_ = 0;
};

}  // namespace kv::headless
