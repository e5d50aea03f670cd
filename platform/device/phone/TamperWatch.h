// The phone's watch for what a thief does besides moving it, as the launcher
// chose the triggers (--tamper): the SIM and the modem (ModemManager), the
// charger (UPower), a power-off (logind). Each part runs on one bus worker of
// the watch's own; reports reach the event loop through kv::outside, and only
// between Arm and Disarm. At start it logs once which triggers the phone has
// (`tamper_watch`), and names on stderr the ones it lacks.
#pragma once

#include "device/Device.h"

#include <memory>
#include <string>
#include <vector>

namespace kv::phone {

class BusWorker;

struct TamperKinds {
    bool sim = false, modem = false, charger = false, power = false;
    bool Any() const { return sim || modem || charger || power; }
    static TamperKinds All() { return {true, true, true, true}; }
};

// "none", or a comma-separated list of sim, modem, charger, power; false with
// a message naming what is wrong.
bool ParseTamperList(const std::string& text, TamperKinds& kinds, std::string& error);

class TamperWatch : public ITamperWatch {
public:
    // Starts looking for the services the chosen triggers need.
    explicit TamperWatch(TamperKinds kinds);
    // Lets go of every lock.
    ~TamperWatch() override;
    TamperWatch(const TamperWatch&) = delete;
    TamperWatch& operator=(const TamperWatch&) = delete;

    void Arm(Report onTamper) override;
    void Disarm() override;
    void ShutdownMayProceed() override;

    struct Parts;    // worker-thread state
    struct Armed;    // the loop's

private:
    std::unique_ptr<BusWorker> worker_;
    std::shared_ptr<Parts> parts_;
    std::shared_ptr<Armed> armed_;
};

}  // namespace kv::phone
