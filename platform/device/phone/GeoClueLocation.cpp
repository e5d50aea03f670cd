/*
 * Turns GeoClue's D-Bus signals into location fixes, with the state kept in one Client that the
 * bus worker drives. Begin makes the calls in the order they depend on: get a client, set its
 * properties, subscribe, then Start. From there OnSignal reacts to what arrives, and Read fetches
 * each new location object and passes it on through Tell. Replies and signals can come after their
 * run has ended, so the handlers that use the client hold it weakly and compare the run number
 * they were made with. The `started` flag decides whether signals count and whether Stop has to
 * send anything.
 */
#include "device/phone/GeoClueLocation.h"

#include "core/Outside.h"
#include "device/phone/BusWorker.h"

#include <gio/gio.h>

#include <cmath>
#include <string>
#include <vector>

namespace kv::phone {

namespace {

constexpr const char* kService = "org.freedesktop.GeoClue2";
const BusPeer kManager{kService, "/org/freedesktop/GeoClue2/Manager", "org.freedesktop.GeoClue2.Manager"};
constexpr const char* kClientIface = "org.freedesktop.GeoClue2.Client";
constexpr const char* kLocationIface = "org.freedesktop.GeoClue2.Location";
constexpr const char* kProps = "org.freedesktop.DBus.Properties";
// Bounds the calls made here except Start. Begin makes up to four blocking ones in a row
// (GetClient and three Set calls), so a silent service can occupy the worker for about 20 seconds.
constexpr int kCallTimeoutMs = 5000;
// Real time device time waits for the first fix after Start (headless
// device): a mock's comes at once; a real phone's first fix is not held for.
constexpr int kFirstFixHoldMs = 3000;

// Goes from the most specific cause to the least: no owner of the bus name, then access denied,
// then whatever text the error carries. `what` names the step that failed and ends up in the
// middle of the sentence.
std::string Reason(const char* what, const BusError& e) {
    if (e.NoOwner()) return "GeoClue is not running on the system bus";
    if (e.name == "org.freedesktop.DBus.Error.AccessDenied")
        return std::string("GeoClue refused ") + what + ": " + e.Text() +
               " (it needs a location agent and the location setting on)";
    return std::string("GeoClue failed (") + what + "): " + e.Text();
}

}  // namespace

// Everything here is touched on the worker thread only.
struct GeoClueLocation::Client : BusLocationSource::State, std::enable_shared_from_this<Client> {
    GDBusConnection* bus = nullptr;
    GCancellable* cancel = nullptr;
    std::vector<guint> subscriptions;
    std::string path;      // the client object
    bool started = false;  // Start was sent: Stop is owed

    void Begin(LocationFeed::Ticket ticket, outside::Call firstFix) override {
        // `now` is the number of this run. The handlers below compare it with `run`, so one left
        // over from an earlier run can be told apart.
        const unsigned now = Renew(std::move(ticket), firstFix);
        std::string error;
        bus = worker->System(error);
        if (!bus) return GiveUp("no " + error);
        BusError e;
        GVariant* r = CallSync(bus, kManager, "GetClient", nullptr, "(o)", kCallTimeoutMs, e);
        if (!r) return GiveUp(Reason("a client", e));
        const gchar* client = nullptr;
        // The & in the format borrows the string from the reply, so it has to be copied into
        // `path` before the reply is released.
        g_variant_get(r, "(&o)", &client);
        path = client;
        g_variant_unref(r);
        // Only before Start may these be set.
        const struct {
            const char* name;
            GVariant* value;
        } settings[] = {
            {"DesktopId", g_variant_new_string(kDesktopId)},
            {"RequestedAccuracyLevel", g_variant_new_uint32(kAccuracyExact)},
            {"DistanceThreshold", g_variant_new_uint32(kDistanceThresholdM)},
        };
        // The first refusal ends the setting up, but the loop still goes on to the end. The values
        // are floating variants that g_variant_new takes over when a Set is sent; those not sent
        // must be sunk and released here or they leak. If DesktopId is refused, the other two go
        // this way.
        std::string refused;
        for (const auto& s : settings) {
            if (!refused.empty()) {
                g_variant_unref(g_variant_ref_sink(s.value));
                continue;
            }
            GVariant* set = CallSync(bus, {kService, path, kProps}, "Set",
                                     g_variant_new("(ssv)", kClientIface, s.name, s.value), nullptr, kCallTimeoutMs, e);
            if (set) g_variant_unref(set);
            else refused = Reason((std::string("the client's ") + s.name).c_str(), e);
        }
        if (!refused.empty()) return GiveUp(refused);
        // Listened for before Start, so the first fix cannot slip by.
        auto self = weak_from_this();
        // Holds the client weakly, because the subscription must not keep it alive, and drops
        // signals that belong to another run.
        auto on = [self, now](const std::string&, const std::string& member, GVariant* params) {
            if (auto c = self.lock(); c && c->run == now) c->OnSignal(member, params);
        };
        subscriptions.push_back(Subscribe(bus, kService, kClientIface, "LocationUpdated", path.c_str(), nullptr, on));
        subscriptions.push_back(Subscribe(bus, kService, kProps, "PropertiesChanged", path.c_str(), kClientIface, on));
        subscriptions.push_back(Subscribe(bus, "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged",
                                          "/org/freedesktop/DBus", kService, on));
        // Covers the property reads made by Read, so that Stop can abandon those still waiting.
        cancel = g_cancellable_new();
        started = true;
        // Unbounded: the agent may be asking the user meanwhile. Not
        // cancelled by Stop: GeoClue may take a Stop sent meanwhile first and
        // start the client after all, so a Start that went through after
        // Stop is stopped once more.
        CallAsync(bus, {kService, path, kClientIface}, "Start", nullptr, nullptr, G_MAXINT, nullptr,
                  [self, now, at = path](GVariant* reply, const BusError& e) {
                      auto c = self.lock();
                      if (!c) return;
                      // A reply from an ended run. `at` is the path as it was when Start was sent,
                      // since `path` may have changed by now. Nothing is sent if a newer run has
                      // started, as that Stop could end it.
                      if (c->run != now) {
                          if (reply && !c->started && c->bus) c->SendStop(at);
                          return;
                      }
                      // A failed Start is reported only while the run still counts as started. If
                      // a signal has already cleared the flag, the source has given up and must
                      // not do so twice.
                      if (reply || !c->started) return;
                      c->started = false;
                      c->GiveUp(Reason("the location", e));
                  });
    }

    void OnSignal(const std::string& member, GVariant* params) {
        if (!started) return;
        if (member == "LocationUpdated" && g_variant_is_of_type(params, G_VARIANT_TYPE("(oo)"))) {
            const gchar* location = nullptr;
            g_variant_get(params, "(&o&o)", nullptr, &location);
            // The path "/" stands for no object, so there is nothing to fetch.
            if (location && std::string(location) != "/") Read(location);
        } else if (member == "PropertiesChanged" && g_variant_is_of_type(params, G_VARIANT_TYPE("(sa{sv}as)"))) {
            GVariant* changed = nullptr;
            g_variant_get(params, "(&s@a{sv}@as)", nullptr, &changed, nullptr);
            gboolean active = TRUE;
            // GeoClue stops a client when the location setting is turned off.
            if (g_variant_lookup(changed, "Active", "b", &active) && !active) {
                started = false;
                GiveUp("GeoClue stopped giving the location (the location setting was turned off)");
            }
            g_variant_unref(changed);
        } else if (member == "NameOwnerChanged" && g_variant_is_of_type(params, G_VARIANT_TYPE("(sss)"))) {
            const gchar* owner = nullptr;
            g_variant_get(params, "(&s&s&s)", nullptr, nullptr, &owner);
            // The third argument is the new owner of the name; an empty one means that the service
            // left the bus. With `started` cleared first, Stop will not send a call to a service
            // that is gone.
            if (owner && !*owner) {
                started = false;
                GiveUp("GeoClue went away");
            }
        }
    }

    // Fetches the properties in one GetAll without blocking the worker. A reply that fails, or
    // comes after the run has ended or the client has stopped, is dropped without giving up, so
    // the next LocationUpdated gets its own chance.
    void Read(const std::string& location) {
        auto self = weak_from_this();
        const unsigned now = run;
        CallAsync(bus, {kService, location, kProps}, "GetAll", g_variant_new("(s)", kLocationIface), "(a{sv})",
                  kCallTimeoutMs, cancel, [self, now](GVariant* reply, const BusError&) {
                      auto c = self.lock();
                      if (!c || !reply || c->run != now || !c->started) return;
                      GVariant* props = g_variant_get_child_value(reply, 0);
                      LocationFix fix;
                      // Both coordinates must be present and in range. A NaN fails the comparisons
                      // too, so it never becomes a fix.
                      const bool ok = g_variant_lookup(props, "Latitude", "d", &fix.latitude) &&
                                      g_variant_lookup(props, "Longitude", "d", &fix.longitude) &&
                                      std::fabs(fix.latitude) <= 90 && std::fabs(fix.longitude) <= 180;
                      // Written as a negated comparison so that NaN is caught along with negative
                      // values; either becomes 0, and the fix is still used.
                      if (!g_variant_lookup(props, "Accuracy", "d", &fix.accuracyM) || !(fix.accuracyM >= 0))
                          fix.accuracyM = 0;
                      guint64 sec = 0, usec = 0;
                      // The timestamp is seconds and microseconds: (1700000000, 250000) gives
                      // 1700000000250 ms. If it is missing or its seconds are 0, the present time
                      // is used.
                      fix.epochMs = g_variant_lookup(props, "Timestamp", "(tt)", &sec, &usec) && sec
                                        ? static_cast<std::int64_t>(sec) * 1000 + static_cast<std::int64_t>(usec / 1000)
                                        : EpochNowMs();
                      g_variant_unref(props);
                      if (!ok) return;
                      c->Tell(fix);
                  });
    }

    // Sent without the cancellable and with a handler that ignores the result, so the message is
    // not withdrawn by the Stop that sends it and nothing waits for the answer.
    void SendStop(const std::string& client) {
        CallAsync(bus, {kService, client, kClientIface}, "Stop", nullptr, nullptr, kCallTimeoutMs, nullptr,
                  [](GVariant*, const BusError&) {});
    }

    // Cancels pending reads and drops the subscriptions before telling GeoClue, so no more signals
    // are handled for this run. Stop is sent only if Start was; clearing `started` keeps a second
    // call from sending it again.
    void Stop() override {
        if (cancel) {
            g_cancellable_cancel(cancel);
            g_object_unref(cancel);
            cancel = nullptr;
        }
        for (guint id : subscriptions) g_dbus_connection_signal_unsubscribe(bus, id);
        subscriptions.clear();
        if (started && bus) SendStop(path);
        started = false;
        EndRun();
    }
};

GeoClueLocation::GeoClueLocation() : BusLocationSource(std::make_shared<Client>(), kFirstFixHoldMs) {}

}  // namespace kv::phone
