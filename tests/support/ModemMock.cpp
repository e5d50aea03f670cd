#include "support/ModemMock.h"

#include "support/Files.h"

#include <gio/gio.h>

#include <stdexcept>

namespace kvtest {

namespace {

constexpr const char* kName = "org.freedesktop.ModemManager1";
constexpr const char* kPath = "/org/freedesktop/ModemManager1";

}  // namespace

ModemMock::ModemMock(const std::string& parameters, bool withMock) {
    if (!bus_.Up()) throw std::runtime_error("the private bus did not start");
    if (!withMock) return;
    std::string error;
    if (!StartLater(error, parameters)) throw std::runtime_error("the ModemManager mock did not start: " + error);
}

bool ModemMock::StartLater(std::string& error, const std::string& parameters) {
    return bus_.Start({"/usr/bin/python3", "-m", "dbusmock", "--template",
                       std::string(KV_SOURCE_DIR) + "/tests/mocks/modemmanager.py", "-l",
                       (bus_.Dir() / "calls.log").string(), "-p", parameters},
                      kName, error);
}

std::vector<std::pair<std::string, std::string>> ModemMock::Sent() const {
    std::vector<std::pair<std::string, std::string>> out;
    GVariant* r = g_dbus_connection_call_sync(bus_.Connection(), kName, kPath, "org.freedesktop.DBus.Mock", "GetSent",
                                              nullptr, G_VARIANT_TYPE("(a(ss))"), G_DBUS_CALL_FLAGS_NONE, 5000,
                                              nullptr, nullptr);
    // A failed call, for example with no mock on the bus, looks the same as nothing sent.
    if (!r) return out;
    GVariantIter* it = nullptr;
    // With &s these point into r, so each pair is copied into out before r is released.
    const char* number = nullptr;
    const char* text = nullptr;
    g_variant_get(r, "(a(ss))", &it);
    while (g_variant_iter_next(it, "(&s&s)", &number, &text)) out.emplace_back(number, text);
    g_variant_iter_free(it);
    g_variant_unref(r);
    return out;
}

void ModemMock::SetSendError(const std::string& name) const {
    MockCall("SetSendError", g_variant_new("(s)", name.c_str()));
}

void ModemMock::RemoveSim() const { MockCall("RemoveSim", nullptr); }

void ModemMock::InsertSim(const std::string& iccid) const {
    MockCall("InsertSim", g_variant_new("(s)", iccid.c_str()));
}

void ModemMock::MockCall(const char* method, GVariant* args) const {
    GVariant* r = g_dbus_connection_call_sync(bus_.Connection(), kName, kPath, "org.freedesktop.DBus.Mock", method,
                                              args, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (!r) throw std::runtime_error(std::string("the mock did not take ") + method);
    g_variant_unref(r);
}

std::string ModemMock::CallLog() const {
    return ReadAll(bus_.Dir() / "calls.log");
}

}  // namespace kvtest
