#include "support/LocationMocks.h"

#include <gio/gio.h>

#include <stdexcept>

namespace kvtest {

namespace {

constexpr const char* kGeoClue = "org.freedesktop.GeoClue2";
constexpr const char* kGeoClueManager = "/org/freedesktop/GeoClue2/Manager";
constexpr const char* kModemManager = "org.freedesktop.ModemManager1";
constexpr const char* kModemRoot = "/org/freedesktop/ModemManager1";

// A mock method (org.freedesktop.DBus.Mock); throws when it fails.
GVariant* Mock(GDBusConnection* bus, const char* name, const char* path, const char* method, GVariant* args,
               const char* replyType) {
    GError* e = nullptr;
    GVariant* r = g_dbus_connection_call_sync(bus, name, path, "org.freedesktop.DBus.Mock", method, args,
                                              replyType ? G_VARIANT_TYPE(replyType) : nullptr, G_DBUS_CALL_FLAGS_NONE,
                                              5000, nullptr, &e);
    if (!r) {
        const std::string why = e->message;
        g_error_free(e);
        throw std::runtime_error(std::string("mock ") + method + ": " + why);
    }
    return r;
}

}  // namespace

LocationMocks::LocationMocks() {
    if (!bus_.Up()) throw std::runtime_error("the private bus did not start");
}

void LocationMocks::Start(const char* templateFile, const std::string& parameters, const std::string& name) {
    std::string error;
    if (!bus_.Start({"/usr/bin/python3", "-m", "dbusmock", "--template",
                     std::string(KV_SOURCE_DIR) + "/tests/mocks/" + templateFile, "-p", parameters},
                    name, error))
        throw std::runtime_error(name + " mock did not start: " + error);
}

void LocationMocks::StartGeoClue(const std::string& parameters) { Start("geoclue.py", parameters, kGeoClue); }

void LocationMocks::StartModem(const std::string& parameters) { Start("modemmanager.py", parameters, kModemManager); }

void LocationMocks::MoveTo(double latitude, double longitude, double accuracyM) {
    g_variant_unref(Mock(bus_.Connection(), kGeoClue, kGeoClueManager, "MoveTo",
                         g_variant_new("(ddd)", latitude, longitude, accuracyM), nullptr));
}

void LocationMocks::TurnGeoClueOff() {
    g_variant_unref(Mock(bus_.Connection(), kGeoClue, kGeoClueManager, "TurnOff", nullptr, nullptr));
}

std::vector<LocationMocks::Client> LocationMocks::Clients() {
    GVariant* r = Mock(bus_.Connection(), kGeoClue, kGeoClueManager, "GetClients", nullptr, "(a(sbsuu))");
    std::vector<Client> out;
    GVariantIter* it = nullptr;
    const char *path = nullptr, *id = nullptr;
    gboolean active = FALSE;
    guint32 level = 0, threshold = 0;
    g_variant_get(r, "(a(sbsuu))", &it);
    while (g_variant_iter_next(it, "(&sb&suu)", &path, &active, &id, &level, &threshold))
        out.push_back({path, active != FALSE, id, level, threshold});
    g_variant_iter_free(it);
    g_variant_unref(r);
    return out;
}

void LocationMocks::SetModemLocation(const std::string& cell, const std::vector<double>& gps) {
    GVariant* position = g_variant_new_fixed_array(G_VARIANT_TYPE_DOUBLE, gps.data(), gps.size(), sizeof(double));
    g_variant_unref(Mock(bus_.Connection(), kModemManager, kModemRoot, "SetLocation",
                         g_variant_new("(s@ad)", cell.c_str(), position), nullptr));
}

void LocationMocks::RemoveModem() {
    g_variant_unref(Mock(bus_.Connection(), kModemManager, kModemRoot, "RemoveModem", nullptr, nullptr));
}

void LocationMocks::StopService(const char* name) {
    if (!bus_.StopOwner(name)) throw std::runtime_error(std::string("no ") + name + " to stop");
}

void LocationMocks::StopModemManager() { StopService(kModemManager); }

void LocationMocks::StopGeoClue() { StopService(kGeoClue); }

std::vector<std::pair<unsigned, bool>> LocationMocks::ModemSetups() {
    GVariant* r = Mock(bus_.Connection(), kModemManager, kModemRoot, "GetLocationSetups", nullptr, "(a(ub))");
    std::vector<std::pair<unsigned, bool>> out;
    GVariantIter* it = nullptr;
    guint32 sources = 0;
    gboolean signal = FALSE;
    g_variant_get(r, "(a(ub))", &it);
    while (g_variant_iter_next(it, "(ub)", &sources, &signal)) out.emplace_back(sources, signal != FALSE);
    g_variant_iter_free(it);
    g_variant_unref(r);
    return out;
}

}  // namespace kvtest
