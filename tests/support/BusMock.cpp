/*
 * Starts python-dbusmock on a private bus and makes blocking GDBus calls to it. Start comes first,
 * because the other methods use the connection that bus_ holds. Failures come back as text instead
 * of exceptions, and each call gives up after five seconds.
 */
#include "support/BusMock.h"

#include <gio/gio.h>

namespace kvtest {

bool BusMock::Start(const std::vector<std::string>& args, const std::string& name, std::string& error) {
    std::vector<std::string> argv = {"/usr/bin/python3", "-m", "dbusmock"};
    argv.insert(argv.end(), args.begin(), args.end());
    return bus_.Start(argv, name, error);
}

std::string BusMock::Call(const std::string& name, const std::string& path, const std::string& method,
                          const std::string& argsText) {
    GDBusConnection* bus = bus_.Connection();
    if (!bus) return "error: no bus";
    // Splits at the last dot: org.freedesktop.login1.Manager.ListInhibitors gives the interface up
    // to Manager and the member ListInhibitors.
    const std::size_t dot = method.rfind('.');
    const std::string iface = method.substr(0, dot), member = method.substr(dot + 1);
    GError* e = nullptr;
    GVariant* args = g_variant_parse(nullptr, argsText.c_str(), nullptr, nullptr, &e);
    if (!args) {
        std::string m = std::string("error: ") + e->message;
        g_error_free(e);
        return m;
    }
    GVariant* r = g_dbus_connection_call_sync(bus, name.c_str(), path.c_str(), iface.c_str(), member.c_str(), args,
                                              nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &e);
    if (!r) {
        std::string m = std::string("error: ") + e->message;
        g_error_free(e);
        return m;
    }
    gchar* text = g_variant_print(r, FALSE);
    std::string out = text;
    g_free(text);
    g_variant_unref(r);
    return out;
}

std::vector<std::string> BusMock::Inhibitors() {
    std::vector<std::string> out;
    // A bus that is not up gives an empty list, just as having no inhibitors does, while a failed
    // call gives the single entry "error".
    if (!bus_.Up()) return out;
    GVariant* r = g_dbus_connection_call_sync(bus_.Connection(), "org.freedesktop.login1", "/org/freedesktop/login1",
                                              "org.freedesktop.login1.Manager", "ListInhibitors", nullptr,
                                              G_VARIANT_TYPE("(a(ssssuu))"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
                                              nullptr);
    if (!r) return {"error"};
    GVariantIter* it = nullptr;
    g_variant_get(r, "(a(ssssuu))", &it);
    const gchar *what, *who, *why, *mode;
    guint32 uid, pid;
    // With &s the strings point into r and are not copied, so each entry is built before r is
    // released and none of the pointers is freed here.
    while (g_variant_iter_next(it, "(&s&s&s&suu)", &what, &who, &why, &mode, &uid, &pid))
        out.push_back(std::string(what) + "/" + who + "/" + why + "/" + mode);
    g_variant_iter_free(it);
    g_variant_unref(r);
    return out;
}

}  // namespace kvtest
