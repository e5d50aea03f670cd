// The charger as UPower shows it, for the tamper watch: "charger-unplugged"
// when no line power is online any more, if one was at arming. A phone left
// unplugged at arming has nothing to report: plugging it in does nothing.
#pragma once

#include "device/phone/TamperPart.h"

namespace kv::phone {

class UPowerCharger : public TamperPart {
public:
    ~UPowerCharger() override;

    std::vector<std::string> Kinds() const override { return {"charger"}; }
    bool Probe(GDBusConnection* bus, std::string& why) override;
    void Arm(GDBusConnection* bus, Tell tell) override;
    void Disarm() override;

private:
    // Whether any line power is online; false with `why` when UPower cannot
    // say. `lines` counts the line power devices it knows.
    bool Online(bool& online, int& lines, std::string& why);
    void Changed();

    GDBusConnection* bus_ = nullptr;
    Tell tell_;
    std::vector<guint> subscriptions_;
    bool online_ = false;
};

}  // namespace kv::phone
