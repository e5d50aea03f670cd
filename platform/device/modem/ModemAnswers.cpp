#include "device/modem/ModemAnswers.h"

#include <string>

namespace kv {

using namespace mm;

namespace {

constexpr const char* kNoDaemon = "ModemManager is not running on the system bus";

}  // namespace

std::string ModemErrorReason(const std::string& name, const std::string& message, bool& retryable) {
    retryable = false;
    auto is = [&](const char* tail) {
        return name.size() >= std::char_traits<char>::length(tail) &&
               name.compare(name.size() - std::char_traits<char>::length(tail), std::string::npos, tail) == 0;
    };
    if (is(".Message.NoNetwork") || is(".Message.NetworkTimeout") || is(".MobileEquipment.NoNetwork") ||
        is(".MobileEquipment.NetworkTimeout") || name == "org.freedesktop.DBus.Error.Timeout" ||
        name == "org.freedesktop.DBus.Error.NoReply") {
        retryable = true;
        return is("NoNetwork") ? "no network" : "the network did not answer";
    }
    if (is(".Core.WrongState")) return "the modem is not enabled";
    if (is(".Core.Unauthorized") || name == "org.freedesktop.DBus.Error.AccessDenied")
        return "not authorised to send: Kelvora must run inside the phone's active session";
    if (name == "org.freedesktop.DBus.Error.ServiceUnknown" || name == "org.freedesktop.DBus.Error.NameHasNoOwner")
        return kNoDaemon;
    if (is(".Message.SimNotInserted") || is(".MobileEquipment.SimNotInserted")) return "no SIM card";
    if (name == "org.freedesktop.DBus.Error.UnknownObject" || name == "org.freedesktop.DBus.Error.UnknownMethod")
        return "the modem is gone";
    return message.empty() ? (name.empty() ? "the modem refused the text" : name) : message;
}

int DeliveryVerdict(unsigned state) {
    if (state > 0xff) return 0;   // unknown
    if (state < 0x20) return 1;   // received, forwarded or replaced
    if (state < 0x40) return 0;   // temporary error, still trying
    return -1;                    // permanent error, or the centre gave up
}

void ChooseModem(GVariant* reply, std::string& path, std::string& why) {
    why = "no modem";
    GVariantIter* it = nullptr;
    const char* objPath = nullptr;
    GVariant* ifaces = nullptr;
    g_variant_get(reply, "(a{oa{sa{sv}}})", &it);
    while (g_variant_iter_next(it, "{&o@a{sa{sv}}}", &objPath, &ifaces)) {
        GVariant* m = g_variant_lookup_value(ifaces, kModemIface, G_VARIANT_TYPE("a{sv}"));
        GVariant* msg = g_variant_lookup_value(ifaces, kMessagingIface, nullptr);
        if (m && msg && path.empty()) {
            path = objPath;
            why.clear();
        } else if (m && path.empty()) {
            gint32 state = 0;
            guint32 failed = 0;
            g_variant_lookup(m, "State", "i", &state);
            g_variant_lookup(m, "StateFailedReason", "u", &failed);
            // A modem that failed stops before it offers Messaging.
            why = failed == 2   ? "no SIM card (the modem failed: sim-missing)"
                  : failed == 3 ? "the SIM card cannot be used (the modem failed: sim-error)"
                  : state < 0   ? "the modem failed"
                                : "the modem offers no messaging";
        }
        if (m) g_variant_unref(m);
        if (msg) g_variant_unref(msg);
        g_variant_unref(ifaces);
    }
    g_variant_iter_free(it);
}

}  // namespace kv
