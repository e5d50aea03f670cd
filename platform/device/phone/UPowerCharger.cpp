/*
 * Asks UPower over D-Bus whether line power is online and tells the caller when that turns from
 * yes to no. Probe takes a single reading; Arm takes a first one, then subscribes to signals. A
 * signal only prompts Changed to query again through Online and compare with online_, so losing
 * one of two online supplies tells nothing.
 */
#include "device/phone/UPowerCharger.h"

#include "device/phone/BusWorker.h"

namespace kv::phone {

namespace {

constexpr const char* kService = "org.freedesktop.UPower";
constexpr const char* kPath = "/org/freedesktop/UPower";
constexpr const char* kIface = "org.freedesktop.UPower";
constexpr const char* kDeviceIface = "org.freedesktop.UPower.Device";
constexpr int kCallTimeoutMs = 3000;
constexpr guint32 kLinePower = 1;

}  // namespace

UPowerCharger::~UPowerCharger() { Disarm(); }

// Needs bus_ set. True means UPower answered, even with no line power found.
bool UPowerCharger::Online(bool& online, int& lines, std::string& why) {
    online = false;
    lines = 0;
    BusError e;
    GVariant* r = CallSync(bus_, {kService, kPath, kIface}, "EnumerateDevices", nullptr, "(ao)", kCallTimeoutMs, e);
    if (!r) {
        why = ServiceWhy("UPower", e);
        return false;
    }
    GVariantIter* it = nullptr;
    const char* device = nullptr;
    g_variant_get(r, "(ao)", &it);
    // "&o" lends a pointer into the reply, so r must outlive the loop.
    while (g_variant_iter_next(it, "&o", &device)) {
        std::string ignored;
        GVariant* props = GetAllProperties(bus_, kService, device, kDeviceIface, ignored);
        if (!props) continue;  // gone meanwhile
        GVariant* dict = g_variant_get_child_value(props, 0);
        guint32 type = 0;
        gboolean isOnline = FALSE;
        const bool typed = g_variant_lookup(dict, "Type", "u", &type);
        const bool hasOnline = g_variant_lookup(dict, "Online", "b", &isOnline);
        // Line power has Type 1; a device that gives no type but an Online
        // state is taken for one too.
        if (hasOnline && (typed ? type == kLinePower : true)) {
            ++lines;
            online = online || isOnline;
        }
        g_variant_unref(dict);
        g_variant_unref(props);
    }
    g_variant_iter_free(it);
    g_variant_unref(r);
    return true;
}

bool UPowerCharger::Probe(GDBusConnection* bus, std::string& why) {
    bus_ = bus;
    bool online = false;
    int lines = 0;
    const bool ok = Online(online, lines, why);
    // Disarm unsubscribes through bus_, so Probe must not run while armed.
    bus_ = nullptr;
    if (ok && lines == 0) why = "UPower knows no line power";
    return ok && lines > 0;
}

void UPowerCharger::Arm(GDBusConnection* bus, Tell tell) {
    // Old subscriptions must go before bus_ is replaced, as their ids belong to that connection.
    Disarm();
    bus_ = bus;
    tell_ = std::move(tell);
    int lines = 0;
    std::string why;
    // A failed query counts as unplugged, so nothing is subscribed.
    if (!Online(online_, lines, why)) online_ = false;
    if (!online_) return;  // unplugged at arming: nothing it could report
    auto on = [this](const std::string&, const std::string& member, GVariant* params) {
        if (member == "PropertiesChanged") {
            GVariant* changed = nullptr;
            g_variant_get(params, "(&s@a{sv}@as)", nullptr, &changed, nullptr);
            GVariant* v = g_variant_lookup_value(changed, "Online", nullptr);
            g_variant_unref(changed);
            if (!v) return;  // the battery's charge and the like
            g_variant_unref(v);
        }
        Changed();
    };
    // Each device has its own object path, so none is fixed here.
    subscriptions_.push_back(Subscribe(bus_, kService, "org.freedesktop.DBus.Properties", "PropertiesChanged",
                                       nullptr, kDeviceIface, on));
    subscriptions_.push_back(Subscribe(bus_, kService, kIface, "DeviceRemoved", kPath, nullptr, on));
    subscriptions_.push_back(Subscribe(bus_, kService, kIface, "DeviceAdded", kPath, nullptr, on));
    // UPower going away is no charger pulled: it tells nothing either way.
}

void UPowerCharger::Disarm() {
    for (guint id : subscriptions_) g_dbus_connection_signal_unsubscribe(bus_, id);
    subscriptions_.clear();
    // Without tell_, a late Changed returns at once.
    tell_ = nullptr;
}

void UPowerCharger::Changed() {
    if (!tell_) return;
    bool online = false;
    int lines = 0;
    std::string why;
    // On failure online_ keeps the last known state for the next comparison.
    if (!Online(online, lines, why)) return;
    const bool was = online_;
    // Stored both ways: online, offline, online, offline tells twice.
    online_ = online;
    if (was && !online) tell_("charger-unplugged");
}

}  // namespace kv::phone
