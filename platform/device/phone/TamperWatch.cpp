/*
 * Runs the chosen tamper parts on one bus worker and carries their news back to the event loop.
 * The constructor builds the parts and queues a probe of each; Arm, Disarm and ShutdownMayProceed
 * queue jobs that pass the call on to them. Jobs share ownership of `parts_`, while posted reports
 * reach `armed_` through a weak pointer and count only if their arming number is still the current
 * one. Every outside::Begin is paired with an outside::End in its job, also when the bus cannot be
 * reached.
 */
#include "device/phone/TamperWatch.h"

#include "core/Outside.h"
#include "core/Runtime.h"
#include "device/phone/BusWorker.h"
#include "device/phone/ShutdownLock.h"
#include "device/phone/TamperModem.h"
#include "device/phone/UPowerCharger.h"

#include <cstdio>
#include <sstream>

namespace kv::phone {

namespace {

// Real time device time waits for arming and disarming (headless device):
// each part's calls time out well within it.
constexpr int kHoldMs = 10000;
constexpr int kCallTimeoutMs = 3000;

}  // namespace

std::string ServiceWhy(const std::string& service, const BusError& e) {
    if (e.NoOwner())
        return service + " is not running on the system bus";
    return service + ": " + e.Text();
}

// The caller gets the whole reply, a tuple around the dictionary, and has to unref it. GetProperty
// differs in unpacking its value.
GVariant* GetAllProperties(GDBusConnection* bus, const std::string& name, const std::string& path, const char* iface,
                           std::string& why) {
    BusError e;
    GVariant* r = CallSync(bus, {name, path, "org.freedesktop.DBus.Properties"}, "GetAll", g_variant_new("(s)", iface),
                           "(a{sv})", kCallTimeoutMs, e);
    if (!r) why = e.Text();
    return r;
}

GVariant* GetProperty(GDBusConnection* bus, const std::string& name, const std::string& path, const char* iface,
                      const char* property) {
    BusError e;
    GVariant* r = CallSync(bus, {name, path, "org.freedesktop.DBus.Properties"}, "Get",
                           g_variant_new("(ss)", iface, property), "(v)", kCallTimeoutMs, e);
    if (!r) return nullptr;
    GVariant* v = nullptr;
    // This takes a reference of its own to the inner value, so `v` stays valid after the reply is
    // released.
    g_variant_get(r, "(v)", &v);
    g_variant_unref(r);
    return v;
}

// `kinds` is filled while reading, so use it only on true: "sim,foo" fails with `sim` already set.
// Repeated names do no harm, and "none" is accepted only on its own.
bool ParseTamperList(const std::string& text, TamperKinds& kinds, std::string& error) {
    kinds = TamperKinds{};
    if (text == "none") return true;
    std::stringstream in(text);
    std::string item;
    bool any = false;
    while (std::getline(in, item, ',')) {
        if (item == "sim") kinds.sim = true;
        else if (item == "modem") kinds.modem = true;
        else if (item == "charger") kinds.charger = true;
        else if (item == "power") kinds.power = true;
        else {
            error = "--tamper wants none or a list of sim, modem, charger, power, not \"" + text + "\"";
            return false;
        }
        any = true;
    }
    // getline yields no empty item after a final comma, so "sim," would pass without the second
    // test. `any` is tested first because back() must not be called on an empty text.
    if (!any || text.back() == ',') {
        error = "--tamper wants none or a list of sim, modem, charger, power, not \"" + text + "\"";
        return false;
    }
    return true;
}

// Everything here is touched on the worker thread only.
struct TamperWatch::Parts {
    // Not owned: the watch owns the worker, and the jobs using this pointer run on that worker.
    BusWorker* worker = nullptr;
    std::vector<std::unique_ptr<TamperPart>> parts;
};

// Read and written on the event loop only; the worker merely passes a weak pointer along.
struct TamperWatch::Armed {
    Report report;
    std::uint64_t arming = 0;  // the arming reports belong to; 0: disarmed
    std::uint64_t armings = 0;
};

TamperWatch::TamperWatch(TamperKinds kinds)
    : worker_(std::make_unique<BusWorker>()), parts_(std::make_shared<Parts>()), armed_(std::make_shared<Armed>()) {
    parts_->worker = worker_.get();
    if (kinds.sim || kinds.modem) parts_->parts.push_back(std::make_unique<TamperModem>(kinds.sim, kinds.modem));
    if (kinds.charger) parts_->parts.push_back(std::make_unique<UPowerCharger>());
    if (kinds.power) parts_->parts.push_back(std::make_unique<ShutdownLock>());
    const outside::Call call = outside::Begin(kHoldMs);
    worker_->Run([parts = parts_, call] {
        std::string error;
        GDBusConnection* bus = parts->worker->System(error);
        std::vector<std::string> watching;
        std::vector<std::pair<std::string, std::string>> missing;
        for (auto& part : parts->parts) {
            // Without a bus no part is probed, and each kind is listed as missing with the
            // connection error as its reason.
            std::string why = error;
            const bool there = bus && part->Probe(bus, why);
            for (const std::string& kind : part->Kinds()) {
                if (there) watching.push_back(kind);
                else missing.emplace_back(kind, why);
            }
        }
        outside::End(call, [watching, missing] {
            if (!Runtime::Installed()) return;
            // Builds the inside of a JSON object, for example
            // "watching":["sim","modem"],"missing":{"power":"logind is not running on the system
            // bus"}.
            std::string fields = "\"watching\":[";
            for (std::size_t i = 0; i < watching.size(); ++i) {
                if (i) fields += ',';
                fields += EventLog::Quote(watching[i]);
            }
            fields += "],\"missing\":{";
            for (std::size_t i = 0; i < missing.size(); ++i) {
                if (i) fields += ',';
                fields += EventLog::Quote(missing[i].first);
                fields += ':';
                fields += EventLog::Quote(missing[i].second);
                std::fprintf(stderr, "kelvora: no %s trigger (%s)\n", missing[i].first.c_str(),
                             missing[i].second.c_str());
            }
            Runtime::Get().log.Write("tamper_watch", fields + "}");
        });
    });
}

TamperWatch::~TamperWatch() {
    // Drops reports already posted but not yet run. The parts are then disarmed and destroyed on
    // the worker, the thread they live on.
    armed_->arming = 0;
    worker_->Run([parts = parts_] {
        for (auto& part : parts->parts) part->Disarm();
        parts->parts.clear();
    });
    worker_.reset();  // runs the above, then stops
}

void TamperWatch::Arm(Report onTamper) {
    armed_->report = std::move(onTamper);
    // `armings` only counts up, so a number is not reused. A report posted under arming 1 that
    // runs after a Disarm and a new Arm finds 2 here and is dropped.
    const std::uint64_t arming = ++armed_->armings;
    armed_->arming = arming;
    std::weak_ptr<Armed> armed = armed_;
    const outside::Call call = outside::Begin(kHoldMs);
    worker_->Run([parts = parts_, armed, arming, call] {
        std::string error;
        GDBusConnection* bus = parts->worker->System(error);
        for (auto& part : parts->parts) {
            if (!bus) break;
            // Parts are armed even if their probe failed, so a service that appears later can
            // still be heard.
            part->Arm(bus, [armed, arming](const std::string& what) {
                outside::Post([armed, arming, what] {
                    auto a = armed.lock();
                    if (!a || a->arming != arming || !a->report) return;
                    Report report = a->report;  // it may disarm
                    report(what);
                });
            });
        }
        outside::End(call);
    });
}

void TamperWatch::Disarm() {
    // Takes effect at once on the loop, before the worker gets to the parts, so nothing is
    // reported after this call returns.
    armed_->arming = 0;
    const outside::Call call = outside::Begin(kHoldMs);
    worker_->Run([parts = parts_, call] {
        for (auto& part : parts->parts) part->Disarm();
        outside::End(call);
    });
}

// The arming stays as it is, so the watch goes on reporting; parts that hold nothing back inherit
// an empty MayProceed.
void TamperWatch::ShutdownMayProceed() {
    const outside::Call call = outside::Begin(kHoldMs);
    worker_->Run([parts = parts_, call] {
        for (auto& part : parts->parts) part->MayProceed();
        outside::End(call);
    });
}

}  // namespace kv::phone
