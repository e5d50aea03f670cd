// Keeps a Linux phone awake while guard mode is armed: a logind "sleep" block
// lock, the desktop's own inhibit where one answers (the session manager's,
// which the shell's idle suspend obeys, else the portal's once its backend
// has said it holds, else PowerManagement), and a logind "delay" lock with
// PrepareForSleep, so that a suspend that happens anyway is noticed: it is
// logged and the guard's next sample reads as movement. The display hold
// stays the window's (its screen-saver inhibit).
#pragma once

#include "device/Device.h"

#include <memory>

namespace kv::phone {

class BusWorker;

class LogindPowerHold : public IPowerHold {
public:
    LogindPowerHold();
    // Lets every lock go.
    ~LogindPowerHold() override;

    void HoldDisplay(bool on) override;
    void HoldAwake(bool on) override;
    std::uint64_t Resumes() const override;

    struct Locks;  // worker-thread state

private:
    std::unique_ptr<BusWorker> worker_;
    std::shared_ptr<Locks> locks_;
    // Counted on the loop thread, as the wake-up is logged.
    std::shared_ptr<std::uint64_t> resumes_;
};

}  // namespace kv::phone
