// A power-off or restart asked for, for the tamper watch: a logind "delay"
// lock for "shutdown" from arming to disarming, so that PrepareForShutdown(true)
// comes while there is still time to tell the contacts ("power-off"). The lock
// goes once the last texts are out (MayProceed) or shortly before logind's
// InhibitDelayMaxUSec is over, whichever is first: the power-off itself is
// never blocked. A shutdown called off takes the lock again.
#pragma once

#include "device/phone/TamperPart.h"

#include <cstdint>

namespace kv::phone {

class ShutdownLock : public TamperPart {
public:
    ~ShutdownLock() override;

    std::vector<std::string> Kinds() const override { return {"power"}; }
    bool Probe(GDBusConnection* bus, std::string& why) override;
    void Arm(GDBusConnection* bus, Tell tell) override;
    void Disarm() override;
    void MayProceed() override;

    // How long before logind's limit the lock goes: a fifth of it, at most a second.
    static std::int64_t LetGoAfterMs(std::int64_t delayMaxMs);

private:
    void Take();
    void LetGo();
    void OnPrepare(bool starting);

    GDBusConnection* bus_ = nullptr;
    Tell tell_;
    guint subscription_ = 0;
    int fd_ = -1;
    bool told_ = false;  // this shutdown's power-off is reported
    std::int64_t delayMaxMs_ = 5000;
    GSource* deadline_ = nullptr;
};

}  // namespace kv::phone
