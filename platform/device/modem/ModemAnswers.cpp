#include "device/modem/ModemAnswers.h"

#include "device/phone/BusWorker.h"

#include <string>

namespace kv {

using namespace mm;

namespace {

constexpr const char* kNoDaemon = "ModemManager is not running on the system bus";

bool is_one_of(const std::string& s, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (s == n) return true;
    return false;
}

}  // namespace

std::string ModemErrorReason(const std::string& name, const std::string& message, bool& retryable) {
    // ModemManager passes the modem library's own names through for QMI and
    // MBIM modems (org.freedesktop.libqmi.Error..., org.freedesktop.libmbim.Error...):
    // only the few that no later attempt can mend are final, every other
    // refusal is worth sending again.
    const std::string last = name.substr(name.rfind('.') + 1);
    auto has = [&](const char* part) { return last.find(part) != std::string::npos; };
    retryable = false;
    if (is_one_of(last, {"Unauthorized", "AccessDenied"}))
        return "not authorised to send: Kelvora must run inside the phone's active session";
    if (is_one_of(last, {"InvalidArgs", "InvalidDialString", "InvalidPduParameter", "InvalidTextParameter"}))
        return message.empty() ? "the modem cannot send to this number" : message;
    retryable = true;
    // Another SIM may come in while the response runs.
    if (last == "SimNotInserted") return "no SIM card";
    if (has("NoNetwork") || has("NetworkNotReady") || has("NotRegistered")) return "no network";
    if (has("Timeout") || last == "NoReply") return "the network did not answer";
    if (last == "WrongState") return "the modem is not enabled";
    if (phone::NoOwner(name))
        return kNoDaemon;
    if (name == "org.freedesktop.DBus.Error.UnknownObject" || name == "org.freedesktop.DBus.Error.UnknownMethod")
        return "the modem is gone";
    return message.empty() ? (name.empty() ? "the modem refused the text" : name) : message;
}

// For example 0x00 gives 1, 0x30 gives 0, 0x46 gives -1 and 0x100 gives 0.
int DeliveryVerdict(unsigned state) {
    if (state > 0xff) return 0;   // unknown
    if (state < 0x20) return 1;   // received, forwarded or replaced
    if (state < 0x40) return 0;   // temporary error, still trying
    return -1;                    // permanent error, or the centre gave up
}

void EachManagedObject(GVariant* reply, const std::function<void(const char* path, GVariant* ifaces)>& each) {
    GVariantIter* it = nullptr;
    const char* objPath = nullptr;
    GVariant* ifaces = nullptr;
    g_variant_get(reply, "(a{oa{sa{sv}}})", &it);
    while (g_variant_iter_next(it, "{&o@a{sa{sv}}}", &objPath, &ifaces)) {
        each(objPath, ifaces);
        g_variant_unref(ifaces);
    }
    g_variant_iter_free(it);
}

void ChooseModem(GVariant* reply, std::string& path, std::string& why, bool& lasting) {
    why = "no modem";
    lasting = false;
    EachManagedObject(reply, [&](const char* objPath, GVariant* ifaces) {
        GVariant* m = g_variant_lookup_value(ifaces, kModemIface, G_VARIANT_TYPE("a{sv}"));
        GVariant* msg = g_variant_lookup_value(ifaces, kMessagingIface, nullptr);
        if (m && msg && path.empty()) {
            path = objPath;
            why.clear();
            lasting = false;
        } else if (m && path.empty()) {
            gint32 state = 0;
            guint32 failed = 0;
            g_variant_lookup(m, "State", "i", &state);
            g_variant_lookup(m, "StateFailedReason", "u", &failed);
            // A modem that failed stops before it offers Messaging. A card
            // that cannot be used stays so; a missing one may come.
            lasting = failed == 3;
            why = failed == 2   ? "no SIM card (the modem failed: sim-missing)"
                  : failed == 3 ? "the SIM card cannot be used (the modem failed: sim-error)"
                  : state < 0   ? "the modem failed"
                                : "the modem offers no messaging";
        }
        if (m) g_variant_unref(m);
        if (msg) g_variant_unref(msg);
    });
}

}  // namespace kv
