/*
 * Turns ModemManager's signals into SIM and modem reports by taking a fresh look each time and
 * comparing it with earlier ones. Arm stores the first look and subscribes; a signal that matters
 * leads to Changed, which calls Look again and tells what differs. Two baselines are kept: `last_`
 * follows every look and serves the modem trigger, while `card_` moves only when a modem was found
 * and serves the SIM trigger. Signal contents only decide whether to look, never what is reported.
 */
#include "device/phone/TamperModem.h"

#include "device/modem/ModemAnswers.h"
#include "device/phone/BusWorker.h"

namespace kv::phone {

namespace {

constexpr const char* kSimIface = "org.freedesktop.ModemManager1.Sim";
constexpr int kCallTimeoutMs = 3000;
constexpr gint32 kStateFailed = -1;
constexpr gint32 kStateEnabled = 6;
constexpr guint32 kFailedSimMissing = 2;

// The lookup returns a reference of its own, which has to be dropped even though only presence
// matters.
bool Has(GVariant* dict, const char* key) {
    GVariant* v = g_variant_lookup_value(dict, key, nullptr);
    if (v) g_variant_unref(v);
    return v != nullptr;
}

}  // namespace

TamperModem::~TamperModem() { Disarm(); }

std::vector<std::string> TamperModem::Kinds() const {
    std::vector<std::string> out;
    if (sim_) out.push_back("sim");
    if (modem_) out.push_back("modem");
    return out;
}

// Look works on `bus_`, so the connection is lent to it for this one call. A running ModemManager
// without a modem also fails, so the triggers are listed as missing.
bool TamperModem::Probe(GDBusConnection* bus, std::string& why) {
    Seen seen;
    bus_ = bus;
    const bool ok = Look(seen, why);
    bus_ = nullptr;
    if (ok && !seen.modem) why = "ModemManager knows no modem";
    return ok && seen.modem;
}

// The modem it armed with while it is there, else the first one.
bool TamperModem::Look(Seen& seen, std::string& why) {
    BusError e;
    GVariant* r = CallSync(bus_, {mm::kService, mm::kRoot, "org.freedesktop.DBus.ObjectManager"}, "GetManagedObjects",
                           nullptr, "(a{oa{sa{sv}}})", kCallTimeoutMs, e);
    if (!r) {
        why = ServiceWhy("ModemManager", e);
        return false;
    }
    GVariantIter* it = nullptr;
    const char* objPath = nullptr;
    GVariant* ifaces = nullptr;
    GVariant* chosen = nullptr;
    g_variant_get(r, "(a{oa{sa{sv}}})", &it);
    // g_variant_iter_next hands out a new reference to `ifaces` each round, hence the unref at the
    // end of the loop. `objPath` only points into the reply, so it is copied into `seen.path`.
    while (g_variant_iter_next(it, "{&o@a{sa{sv}}}", &objPath, &ifaces)) {
        GVariant* m = g_variant_lookup_value(ifaces, mm::kModemIface, G_VARIANT_TYPE("a{sv}"));
        // The first modem is taken provisionally and replaced if the armed one turns up later.
        // Armed on modem 1 with modem 0 listed first, `chosen` goes from 0 to 1.
        if (m && (!chosen || objPath == armed_.path)) {
            if (chosen) g_variant_unref(chosen);
            chosen = m;
            seen.path = objPath;
        } else if (m) {
            g_variant_unref(m);
        }
        g_variant_unref(ifaces);
    }
    g_variant_iter_free(it);
    g_variant_unref(r);
    if (!chosen) return true;
    seen.modem = true;
    // A key that is absent leaves its default: state 0 counts as not enabled, and the path "/" as
    // no card.
    gint32 state = 0;
    guint32 failed = 0;
    const char* simPath = "/";
    g_variant_lookup(chosen, "State", "i", &state);
    g_variant_lookup(chosen, "StateFailedReason", "u", &failed);
    g_variant_lookup(chosen, "Sim", "&o", &simPath);
    seen.enabled = state >= kStateEnabled;
    // `simPath` points into `chosen`, so it must be copied before `chosen` is released below.
    seen.simPath = simPath ? simPath : "/";
    seen.simIn = seen.simPath != "/" && !(state == kStateFailed && failed == kFailedSimMissing);
    g_variant_unref(chosen);
    if (seen.simIn) {
        if (GVariant* id = GetProperty(bus_, mm::kService, seen.simPath, kSimIface, "SimIdentifier")) {
            if (g_variant_is_of_type(id, G_VARIANT_TYPE_STRING)) seen.simId = g_variant_get_string(id, nullptr);
            g_variant_unref(id);
        }
    }
    return true;
}

void TamperModem::Arm(GDBusConnection* bus, Tell tell) {
    Disarm();
    bus_ = bus;
    tell_ = std::move(tell);
    simTampered_ = false;
    armed_ = Seen{};
    std::string why;
    Look(armed_, why);  // nothing there now: whatever comes later is compared against none
    last_ = card_ = armed_;
    // One handler serves all the subscriptions. It filters out noise, since each pass through
    // Changed costs blocking calls on the bus.
    auto on = [this](const std::string&, const std::string& member, GVariant* params) {
        if (member == "PropertiesChanged") {
            // Signal strength and the like change all the time; only these matter.
            GVariant* changed = nullptr;
            const char* iface = nullptr;
            g_variant_get(params, "(&s@a{sv}@as)", &iface, &changed, nullptr);
            const bool matters = std::string(iface) == kSimIface
                                     ? Has(changed, "SimIdentifier")
                                     : Has(changed, "State") || Has(changed, "StateFailedReason") || Has(changed, "Sim");
            g_variant_unref(changed);
            if (!matters) return;
        } else if (member == "InterfacesAdded" || member == "InterfacesRemoved") {
            const char* object = nullptr;
            g_variant_get_child(params, 0, "&o", &object);
            // Text messages are objects too and come and go with each text; they say nothing of
            // the modem or its card.
            if (object && std::string(object).find("/SMS/") != std::string::npos) return;
        }
        Changed();
    };
    auto sub = [&](const char* sender, const char* iface, const char* member, const char* at, const char* arg0) {
        subscriptions_.push_back(Subscribe(bus_, sender, iface, member, at, arg0, on));
    };
    // This one tells of ModemManager itself starting or stopping, which its own signals cannot do
    // once it is gone.
    sub("org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged", "/org/freedesktop/DBus", mm::kService);
    sub(mm::kService, "org.freedesktop.DBus.ObjectManager", "InterfacesAdded", mm::kRoot, nullptr);
    sub(mm::kService, "org.freedesktop.DBus.ObjectManager", "InterfacesRemoved", mm::kRoot, nullptr);
    // No path is given, because modem and SIM objects can appear at new paths; the interface name
    // in the first argument narrows the match instead.
    sub(mm::kService, "org.freedesktop.DBus.Properties", "PropertiesChanged", nullptr, mm::kModemIface);
    sub(mm::kService, "org.freedesktop.DBus.Properties", "PropertiesChanged", nullptr, kSimIface);
}

void TamperModem::Disarm() {
    for (guint id : subscriptions_) g_dbus_connection_signal_unsubscribe(bus_, id);
    subscriptions_.clear();
    tell_ = nullptr;
}

// Two looks show the same card: the same SimIdentifier, or, where a card
// cannot be read, the same object.
bool TamperModem::SameCard(const Seen& a, const Seen& b) const {
    // Identifiers win over paths: the same card at a new path after a re-probe is still the same,
    // and another card at the old path is not.
    if (!a.simId.empty() && !b.simId.empty()) return a.simId == b.simId;
    return a.simPath == b.simPath;
}

void TamperModem::Changed() {
    if (!tell_) return;
    Seen now;
    std::string why;
    Look(now, why);  // ModemManager gone: no modem
    const Seen before = last_;
    last_ = now;
    // While no modem is there nothing is known of the card: it is judged
    // when a modem is back (one that re-probes after a swap), against the
    // last card seen.
    if (sim_ && now.modem) {
        if (card_.modem && card_.simIn && !now.simIn) {
            // From here on each card put in is news, even the original one: pulling card A gives
            // "sim-removed", and putting A back gives "sim-inserted". Swapping A for B gives
            // "sim-changed", and then B for C "sim-inserted", as `swapped` is true only for the
            // first tampering.
            simTampered_ = true;
            tell_("sim-removed");
        } else if (card_.modem && now.simIn && (!card_.simIn || !SameCard(card_, now))) {
            // A card in a phone armed without one is no thief's doing.
            const bool swapped = card_.simIn && !simTampered_;
            if (swapped || simTampered_) tell_(swapped ? "sim-changed" : "sim-inserted");
            simTampered_ = simTampered_ || swapped;
        }
        card_ = now;
    }
    // Requiring the previous look to be enabled makes this fire once per fall: State going from 8
    // to 3 with the card in is told, and further looks at 3 are silent.
    if (modem_ && before.modem && before.enabled) {
        // A modem without its SIM is the SIM's news, not the modem's.
        if (!now.modem || (!now.enabled && now.simIn)) tell_("modem-off");
    }
}

}  // namespace kv::phone
