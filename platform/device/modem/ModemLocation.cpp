/*
 * Finds a ModemManager modem with the Location interface, turns on its cell and GPS sources and
 * passes on each new fix. Begin subscribes to signals, then goes by asynchronous calls from
 * GetManagedObjects through Setup to GetLocation; later changes arrive in OnSignal. Both ways lead
 * through Heard, which parses the dictionary and drops repeats. The run number taken in Begin ties
 * replies and signals to their run, so late ones are ignored. Stop puts back the sources found
 * enabled, if Setup had gone through, and empties the state for the next Begin.
 */
#include "device/modem/ModemLocation.h"

#include "core/Outside.h"
#include "device/modem/ModemAnswers.h"
#include "device/phone/BusWorker.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

namespace kv {

using namespace mm;
using phone::BusError;
using phone::BusPeer;
using phone::LocationFeed;

namespace {

constexpr int kCallTimeoutMs = 5000;
// Turning a GPS on may take the modem a while.
constexpr int kSetupTimeoutMs = 30000;
// Real time device time waits for the modem's first answer (headless device).
constexpr int kHoldMs = 5000;
constexpr std::int64_t kDayMs = 86400000;

// Empty fields are kept, so positions stay fixed: "310,260,,1A2B" gives four fields, the third one
// empty.
std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> out(1);
    for (char c : s) {
        if (c == sep) out.emplace_back();
        else out.back() += c;
    }
    return out;
}

bool AllDigits(const std::string& s, std::size_t min, std::size_t max) {
    if (s.size() < min || s.size() > max) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// A hex field (up to 32 bits) in decimal; false when it is not one.
bool Hex(const std::string& s, unsigned long& value) {
    // Eight hex digits are at most 0xffffffff, so strtoul cannot overflow. The digit check is
    // needed because strtoul alone would take leading spaces, a sign or "0x" and stop quietly at a
    // bad character.
    if (s.empty() || s.size() > 8) return false;
    for (char c : s)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    value = std::strtoul(s.c_str(), nullptr, 16);
    return true;
}

// "hhmmss[.ss]" on the day of `nowMs` (the day before when that would be
// ahead of now: a fix from just before midnight).
bool GpsTime(const std::string& utc, std::int64_t nowMs, std::int64_t& epochMs) {
    int h = 0, m = 0;
    double s = 0;
    // The first six characters must be digits, since %2d alone would also take spaces and signs.
    // Seconds just under 61 let a leap second through.
    if (utc.size() < 6 || !AllDigits(utc.substr(0, 6), 6, 6) || std::sscanf(utc.c_str(), "%2d%2d%lf", &h, &m, &s) != 3 ||
        h > 23 || m > 59 || s < 0 || s >= 61)
        return false;
    const std::int64_t midnight = nowMs - nowMs % kDayMs;
    epochMs = midnight + (h * 3600 + m * 60) * 1000LL + static_cast<std::int64_t>(s * 1000);
    // A fix may be up to a minute ahead of the phone's clock. With now at 00:00:05 UTC and
    // "235958.50", today's 23:59:58.5 is far ahead, so a day comes off and the fix is 6.5 seconds
    // old.
    if (epochMs > nowMs + 60000) epochMs -= kDayMs;
    return true;
}

std::string Reason(const char* what, const BusError& e) {
    if (e.NoOwner())
        return "ModemManager is not running on the system bus";
    const std::string last = e.name.substr(e.name.rfind('.') + 1);
    if (last == "Unauthorized" || last == "AccessDenied")
        return std::string("not authorised to ") + what + ": Kelvora must run inside the phone's active session";
    return std::string("the modem could not ") + what + ": " + e.Text();
}

// Time and accuracy do not count: a phone that stays put gives the same place with a new time. A
// fix without a cell compares as an empty string, which no cell equals because of its commas.
bool SameFix(const LocationFix& a, const LocationFix& b) {
    auto cell = [](const LocationFix& f) {
        return f.cell ? f.cell->mcc + "," + f.cell->mnc + "," + f.cell->lac + "," + f.cell->cellId : std::string();
    };
    return a.hasCoordinates == b.hasCoordinates && a.latitude == b.latitude && a.longitude == b.longitude &&
           cell(a) == cell(b);
}

}  // namespace

bool ParseModemCell(const std::string& value, LocationFix::Cell& cell) {
    const std::vector<std::string> f = Split(value, ',');
    // Country and network code stay text, so a leading zero as in "01" is kept. The fifth field,
    // the tracking area, may be missing or empty.
    if (f.size() < 4 || f.size() > 5 || !AllDigits(f[0], 3, 3) || !AllDigits(f[1], 2, 3)) return false;
    unsigned long lac = 0, ci = 0, tac = 0;
    if (!Hex(f[2], lac) || !Hex(f[3], ci) || (f.size() == 5 && !f[4].empty() && !Hex(f[4], tac))) return false;
    // "310,260,0,1A2B3C,4F2" has LAC 0, so 0x4F2 steps in and the cell becomes LAC 1266, id
    // 1715004. A cell id of 0 is refused.
    if (lac == 0) lac = tac;
    if (ci == 0) return false;
    cell = {f[0], f[1], std::to_string(lac), std::to_string(ci)};
    return true;
}

bool ReadModemLocation(GVariant* location, std::int64_t nowEpochMs, LocationFix& fix) {
    fix = LocationFix{};
    fix.hasCoordinates = false;
    fix.epochMs = nowEpochMs;
    if (!location || !g_variant_is_of_type(location, G_VARIANT_TYPE("a{uv}"))) return false;
    GVariantIter it;
    guint32 source = 0;
    GVariant* value = nullptr;
    g_variant_iter_init(&it, location);
    while (g_variant_iter_next(&it, "{uv}", &source, &value)) {
        if (source == kSource3gpp && g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
            LocationFix::Cell cell;
            if (ParseModemCell(g_variant_get_string(value, nullptr), cell)) fix.cell = cell;
        } else if (source == kSourceGpsRaw && g_variant_is_of_type(value, G_VARIANT_TYPE_VARDICT)) {
            double lat = NAN, lon = NAN;
            const gchar* utc = nullptr;
            // Both coordinates must be there, finite and in range before the fix is touched, so a
            // half-filled GPS entry leaves a cell-only answer intact.
            if (g_variant_lookup(value, "latitude", "d", &lat) && g_variant_lookup(value, "longitude", "d", &lon) &&
                std::isfinite(lat) && std::isfinite(lon) && std::fabs(lat) <= 90 && std::fabs(lon) <= 180) {
                fix.hasCoordinates = true;
                fix.latitude = lat;
                fix.longitude = lon;
                fix.accuracyM = kGpsRawAccuracyM;
                std::int64_t at = 0;
                // `utc` points into `value`, so it has to be read before the unref below. A
                // missing or malformed time leaves `nowEpochMs` as the fix's time.
                if (g_variant_lookup(value, "utc-time", "&s", &utc) && GpsTime(utc, nowEpochMs, at)) fix.epochMs = at;
            }
        }
        g_variant_unref(value);
    }
    return fix.hasCoordinates || fix.cell.has_value();
}

// Everything here is touched on the worker thread only.
struct ModemLocation::Modem : phone::BusLocationSource::State, std::enable_shared_from_this<Modem> {
    GDBusConnection* bus = nullptr;
    std::vector<guint> subscriptions;
    std::string path;        // the modem with Location, once found
    bool set = false;        // our Setup went through: the sources before are owed back
    guint32 enabledBefore = 0;
    gboolean signalledBefore = FALSE;
    std::optional<LocationFix> last;

    void Call(const std::string& at, const char* iface, const char* method, GVariant* args, const char* replyType,
              int timeoutMs, phone::Reply done) {
        // The callers' lambdas capture a bare `this`: locking the weak pointer keeps the state
        // alive while `done` runs, and the run number drops an answer to a run that has since been
        // replaced.
        auto self = weak_from_this();
        const unsigned now = run;
        phone::CallAsync(bus, {kService, at, iface}, method, args, replyType, timeoutMs, nullptr,
                         [self, now, done = std::move(done)](GVariant* r, const BusError& e) {
                             if (auto m = self.lock(); m && m->run == now) done(r, e);
                         });
    }

    void Begin(LocationFeed::Ticket ticket, outside::Call firstAnswer) override {
        const unsigned now = Renew(std::move(ticket), firstAnswer);
        std::string error;
        bus = worker->System(error);
        if (!bus) return GiveUp("no " + error);
        auto self = weak_from_this();
        auto on = [self, now](const std::string& at, const std::string& member, GVariant* params) {
            if (auto m = self.lock(); m && m->run == now) m->OnSignal(at, member, params);
        };
        // Subscribed before the modem is looked up, so that no signal is lost between the answer
        // and the subscription. Until `path` is set, OnSignal ignores what arrives.
        subscriptions.push_back(phone::Subscribe(bus, "org.freedesktop.DBus", "org.freedesktop.DBus",
                                                 "NameOwnerChanged", "/org/freedesktop/DBus", kService, on));
        subscriptions.push_back(phone::Subscribe(bus, kService, "org.freedesktop.DBus.ObjectManager",
                                                 "InterfacesRemoved", kRoot, nullptr, on));
        subscriptions.push_back(phone::Subscribe(bus, kService, "org.freedesktop.DBus.Properties",
                                                 "PropertiesChanged", nullptr, kLocationIface, on));
        Call(kRoot, "org.freedesktop.DBus.ObjectManager", "GetManagedObjects", nullptr, "(a{oa{sa{sv}}})",
             kCallTimeoutMs, [this](GVariant* reply, const BusError& e) {
                 if (!reply) return GiveUp(Reason("be found", e));
                 guint32 caps = 0;
                 std::string why = Choose(reply, caps);
                 if (!why.empty()) return GiveUp(why);
                 // Capabilities is a bit mask: 7 leaves 3, both sources, while 4 leaves 0 and
                 // there is nothing to set up.
                 const guint32 sources = caps & (kSource3gpp | kSourceGpsRaw);
                 if (!sources) return GiveUp("the modem offers neither its cell nor a GPS position");
                 Setup(sources, caps);
             });
    }

    // The first modem with Location, its capabilities and what was on before.
    std::string Choose(GVariant* reply, guint32& caps) {
        std::string why = "no modem";
        // `path` must be empty on entry, as Stop leaves it, for it marks that nothing has been
        // chosen. The walk cannot be stopped early, so the tests on `path` let later modems pass
        // without effect.
        EachManagedObject(reply, [&](const char* objPath, GVariant* ifaces) {
            GVariant* loc = g_variant_lookup_value(ifaces, kLocationIface, G_VARIANT_TYPE("a{sv}"));
            GVariant* modem = g_variant_lookup_value(ifaces, kModemIface, nullptr);
            if (loc && path.empty()) {
                path = objPath;
                g_variant_lookup(loc, "Capabilities", "u", &caps);
                g_variant_lookup(loc, "Enabled", "u", &enabledBefore);
                g_variant_lookup(loc, "SignalsLocation", "b", &signalledBefore);
                why.clear();
            } else if (modem && path.empty()) {
                why = "the modem offers no location";
            }
            if (modem) g_variant_unref(modem);
            if (loc) g_variant_unref(loc);
        });
        return why;
    }

    void Setup(guint32 sources, guint32 caps) {
        // Setup replaces the whole set, so sources already on are sent along: 4 enabled before and
        // 3 wanted gives 7. TRUE asks for the location to be signalled through the property.
        Call(path, kLocationIface, "Setup", g_variant_new("(ub)", enabledBefore | sources, TRUE), nullptr,
             kSetupTimeoutMs, [this, sources, caps](GVariant* reply, const BusError& e) {
                 // A GPS that cannot be turned on now leaves the cell.
                 if (!reply && (sources & kSourceGpsRaw) && (caps & kSource3gpp))
                     return Setup(kSource3gpp, caps);
                 // The retry above asks without the GPS bit, so a second refusal ends here and it
                 // cannot loop.
                 if (!reply) return GiveUp(Reason("give its location", e));
                 // From here on Stop has sources to put back, and OnSignal lets property changes
                 // through.
                 set = true;
                 Call(path, kLocationIface, "GetLocation", nullptr, "(a{uv})", kCallTimeoutMs,
                      [this](GVariant* r, const BusError& e2) {
                          if (!r) return GiveUp(Reason("give its location", e2));
                          GVariant* location = g_variant_get_child_value(r, 0);
                          Heard(location);
                          g_variant_unref(location);
                          // No cell or position yet: later ones come as the property changes.
                          Unhold();
                      });
             });
    }

    // A dictionary with no usable cell or position is dropped without touching `last`, so the same
    // place heard again after a gap is still a repeat.
    void Heard(GVariant* location) {
        LocationFix fix;
        if (!ReadModemLocation(location, phone::EpochNowMs(), fix)) return;
        if (last && SameFix(*last, fix)) return;
        last = fix;
        Tell(fix);
    }

    void OnSignal(const std::string& at, const std::string& member, GVariant* params) {
        if (path.empty()) return;
        if (member == "PropertiesChanged" && at == path && g_variant_is_of_type(params, G_VARIANT_TYPE("(sa{sv}as)"))) {
            GVariant* changed = nullptr;
            g_variant_get(params, "(&s@a{sv}@as)", nullptr, &changed, nullptr);
            if (GVariant* location = g_variant_lookup_value(changed, "Location", G_VARIANT_TYPE("a{uv}"))) {
                // A change that comes before Setup is answered is skipped; the GetLocation that
                // follows reads the value then current.
                if (set) Heard(location);
                g_variant_unref(location);
            }
            g_variant_unref(changed);
        } else if (member == "InterfacesRemoved" && g_variant_is_of_type(params, G_VARIANT_TYPE("(oas)"))) {
            // Only the modem's own interfaces or Location going matter (not
            // Messaging, which a pulled SIM takes away).
            const gchar* gone = nullptr;
            GVariant* ifaces = nullptr;
            g_variant_get(params, "(&o@as)", &gone, &ifaces);
            bool lost = false;
            GVariantIter it;
            const gchar* iface = nullptr;
            g_variant_iter_init(&it, ifaces);
            while (g_variant_iter_next(&it, "&s", &iface))
                lost = lost || std::string(iface) == kModemIface || std::string(iface) == kLocationIface;
            g_variant_unref(ifaces);
            if (gone && path == gone && lost) Lost("the modem is gone");
        } else if (member == "NameOwnerChanged" && g_variant_is_of_type(params, G_VARIANT_TYPE("(sss)"))) {
            // The arguments are name, old owner and new owner; an empty new owner means the daemon
            // left the bus.
            const gchar* owner = nullptr;
            g_variant_get(params, "(&s&s&s)", nullptr, nullptr, &owner);
            if (owner && !*owner) Lost("ModemManager went away");
        }
    }

    void Lost(const std::string& why) {
        // Comes before GiveUp, so that a Stop that follows sends no Setup to an object that is
        // gone.
        set = false;  // nothing left to put back
        GiveUp(why);
    }

    void Stop() override {
        for (guint id : subscriptions) g_dbus_connection_signal_unsubscribe(bus, id);
        subscriptions.clear();
        // Sent past Call, since nothing waits for the result, and before `path` is cleared, as the
        // address needs it.
        if (set && bus)
            phone::CallAsync(bus, {kService, path, kLocationIface}, "Setup",
                             g_variant_new("(ub)", enabledBefore, signalledBefore), nullptr, kCallTimeoutMs, nullptr,
                             [](GVariant*, const BusError&) {});
        set = false;
        // An empty `path` lets the next run choose a modem, and an empty `last` makes its first
        // fix count as new.
        path.clear();
        last.reset();
        EndRun();
    }
};

ModemLocation::ModemLocation() : BusLocationSource(std::make_shared<Modem>(), kHoldMs) {}

}  // namespace kv
