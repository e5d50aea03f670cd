// The SIM and the modem as ModemManager shows them, for the tamper watch:
// "sim-removed" when the modem's SIM goes (its Sim path gone, or the modem
// failed with sim-missing), "sim-changed" when another card is in its place
// (another SimIdentifier, or another path whose card cannot be read), then
// "sim-inserted" for each card that comes in after; "modem-off" when the
// modem's State falls below enabled with its SIM still in (flight mode, a
// disable), or the modem goes away altogether.
#pragma once

#include "device/phone/TamperPart.h"

namespace kv::phone {

class TamperModem : public TamperPart {
public:
    TamperModem(bool sim, bool modem) : sim_(sim), modem_(modem) {}
    ~TamperModem() override;

    std::vector<std::string> Kinds() const override;
    bool Probe(GDBusConnection* bus, std::string& why) override;
    void Arm(GDBusConnection* bus, Tell tell) override;
    void Disarm() override;

    // What one look at ModemManager found.
    struct Seen {
        bool modem = false;       // a modem object is there
        std::string path;         // its object path
        bool enabled = false;     // State at enabled or above
        bool simIn = false;       // a card in it
        std::string simPath;      // Modem.Sim
        std::string simId;        // the card's SimIdentifier; empty when unreadable
    };

private:
    bool Look(Seen& seen, std::string& why);
    void Changed();
    bool SameCard(const Seen& a, const Seen& b) const;

    bool sim_, modem_;
    GDBusConnection* bus_ = nullptr;
    Tell tell_;
    std::vector<guint> subscriptions_;
    Seen armed_, last_;
    Seen card_;  // the last look that found a modem
    bool simTampered_ = false;  // a card pulled or changed since arming
};

}  // namespace kv::phone
