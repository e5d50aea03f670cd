// One of the tamper watch's parts: what one system service tells of a thief
// at work (the SIM and the modem, the charger, a power-off). A part lives on
// the tamper watch's bus worker and is called there only; it reports through
// `tell`, which hands the news to the event loop.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <string>
#include <vector>

namespace kv::phone {

class TamperPart {
public:
    using Tell = std::function<void(const std::string& what)>;
    virtual ~TamperPart() = default;

    // The triggers it gives, as --tamper names them.
    virtual std::vector<std::string> Kinds() const = 0;
    // At start: whether the phone has the service; why not otherwise.
    virtual bool Probe(GDBusConnection* bus, std::string& why) = 0;
    // Reads what later news is compared against and starts listening.
    virtual void Arm(GDBusConnection* bus, Tell tell) = 0;
    // Stops listening and lets go of whatever it holds.
    virtual void Disarm() = 0;
    // The last texts are out: a power-off held for them may go on.
    virtual void MayProceed() {}
};

struct BusError;

// Why `service` (as a person names it: "UPower") cannot be asked: not on the
// bus, or what it answered.
std::string ServiceWhy(const std::string& service, const BusError& e);

// Properties.GetAll of `iface` on `path` at `name`; null when it fails (the
// reason in `why`).
GVariant* GetAllProperties(GDBusConnection* bus, const std::string& name, const std::string& path,
                           const char* iface, std::string& why);

// Properties.Get of `property` of `iface` on `path` at `name`: its value
// (the caller unrefs it), or null when it fails.
GVariant* GetProperty(GDBusConnection* bus, const std::string& name, const std::string& path, const char* iface,
                      const char* property);

}  // namespace kv::phone
