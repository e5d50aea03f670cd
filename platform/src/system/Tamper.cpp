/*
 * Shares one device watch among the tamper listeners of all managers. AddTamperListener puts a
 * listener into g_watch and arms the device if it is not armed yet; reports then come in through
 * OnReport, which logs them and passes them on; removing the last listener disarms it. Construct
 * has to succeed before a manager's other calls, except IsAvailable, do anything.
 * ProceedWithShutdown works only after a power-off was reported in the current arming.
 */
#include <osp/system.h>

#include "core/Runtime.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Osp::System {

using namespace Osp::Base;

ITamperEventListener::~ITamperEventListener() = default;
void ITamperEventListener::OnSimInserted() {}

namespace {

// Every registered listener, across managers: the device watches while
// there is one. Each arming has its own number, so a report the device made
// for an earlier arming finds nobody.
struct Watch {
    std::vector<ITamperEventListener*> listeners;
    std::uint64_t arming = 0;
    bool armed = false;
    bool powerOffHeld = false;
};
Watch g_watch;
[[maybe_unused]] const bool g_enrolled = kv::EnrolService({[](const kv::Paths&) { g_watch = Watch{}; }, nullptr});

struct Known {
    const char* what;
    TamperType type;
};
constexpr Known kTriggers[] = {
    {"sim-removed", TAMPER_TYPE_SIM_REMOVED},
    {"sim-changed", TAMPER_TYPE_SIM_CHANGED},
    {"modem-off", TAMPER_TYPE_MODEM_OFF},
    {"charger-unplugged", TAMPER_TYPE_CHARGER_UNPLUGGED},
    {"power-off", TAMPER_TYPE_POWER_OFF},
};
constexpr const char* kSimInserted = "sim-inserted";

std::optional<TamperType> TriggerOf(const std::string& what) {
    for (const Known& k : kTriggers)
        if (what == k.what) return k.type;
    return std::nullopt;
}

kv::ITamperWatch* Device() {
    if (!kv::Runtime::Installed()) return nullptr;
    return kv::Runtime::Get().device.tamper;
}

void LogArmed(bool armed) {
    kv::Runtime::Get().log.Write("tamper_arm", std::string("\"armed\":") + (armed ? "true" : "false"));
}

// Tells every listener still registered when its turn comes: one may remove
// itself, or another, from inside its call.
template <class Tell>
void TellListeners(Tell tell) {
    // Walks a copy, since adding or removing a listener inside a call would invalidate iterators
    // into the live list. A listener added meanwhile hears only the next report.
    const std::vector<ITamperEventListener*> now = g_watch.listeners;
    for (ITamperEventListener* l : now) {
        const auto& still = g_watch.listeners;
        if (std::find(still.begin(), still.end(), l) != still.end()) tell(*l);
    }
}

void OnReport(std::uint64_t arming, const std::string& what) {
    // Disarm leaves the number as it is, so the flag turns away reports until the next Arm, and
    // the number those that come after it: once arming 2 runs, a report carrying 1 is dropped.
    if (!g_watch.armed || arming != g_watch.arming) return;
    auto& log = kv::Runtime::Get().log;
    if (what == kSimInserted) {
        log.Write("sim_inserted");
        TellListeners([](ITamperEventListener& l) { l.OnSimInserted(); });
        return;
    }
    const std::optional<TamperType> type = TriggerOf(what);
    if (!type) return;  // news of the phone's that is no trigger of ours
    // Set before the listeners are told, so that one may call ProceedWithShutdown from inside
    // OnTamperDetected.
    if (*type == TAMPER_TYPE_POWER_OFF) g_watch.powerOffHeld = true;
    log.Write("tamper", "\"what\":" + kv::EventLog::Quote(what));
    TellListeners([t = *type](ITamperEventListener& l) { l.OnTamperDetected(t); });
}

void Arm() {
    kv::ITamperWatch* watch = Device();
    if (!watch || g_watch.armed) return;
    // The state is complete before the device is called: a report made from within watch->Arm
    // already finds its arming current.
    g_watch.armed = true;
    g_watch.powerOffHeld = false;
    const std::uint64_t arming = ++g_watch.arming;
    LogArmed(true);
    watch->Arm([arming](const std::string& what) { OnReport(arming, what); });
}

// The device lets a power-off it held back go on as it stops watching.
void Disarm() {
    if (!g_watch.armed) return;
    // Cleared before the device is told, so a report it makes while stopping reaches no listener.
    g_watch.armed = false;
    g_watch.powerOffHeld = false;
    if (kv::ITamperWatch* watch = Device()) watch->Disarm();
    LogArmed(false);
}

}  // namespace

TamperManager::TamperManager() = default;

TamperManager::~TamperManager() {
    // The removal may end in Disarm, whose log needs the installed runtime.
    if (listener_ && kv::Runtime::Installed()) RemoveTamperListener(*listener_);
}

result TamperManager::Construct() {
    if (!kv::Runtime::Installed()) return E_INVALID_STATE;
    constructed_ = true;
    return E_SUCCESS;
}

bool TamperManager::IsAvailable() const { return Device() != nullptr; }

result TamperManager::AddTamperListener(const ITamperEventListener& listener) {
    if (!constructed_) return E_INVALID_STATE;
    auto* l = const_cast<ITamperEventListener*>(&listener);
    // Adding the same listener again succeeds without a second entry, so one removal is enough.
    if (listener_ == l) return E_SUCCESS;
    if (listener_) return E_INVALID_STATE;  // one listener a manager
    if (!IsAvailable()) return E_DEVICE_UNAVAILABLE;
    listener_ = l;
    g_watch.listeners.push_back(l);
    Arm();
    return E_SUCCESS;
}

result TamperManager::RemoveTamperListener(const ITamperEventListener& listener) {
    if (!constructed_) return E_INVALID_STATE;
    if (listener_ != &listener) return E_OBJ_NOT_FOUND;
    listener_ = nullptr;
    auto& ls = g_watch.listeners;
    ls.erase(std::find(ls.begin(), ls.end(), &listener));
    // Other managers' listeners keep the device armed; only the last one to go stops it.
    if (ls.empty()) Disarm();
    return E_SUCCESS;
}

result TamperManager::ProceedWithShutdown() {
    if (!constructed_) return E_INVALID_STATE;
    if (!g_watch.armed || !g_watch.powerOffHeld) return E_INVALID_STATE;
    // One report allows one go-ahead: a second call fails until another power-off is reported.
    g_watch.powerOffHeld = false;
    kv::Runtime::Get().log.Write("shutdown_proceed");
    if (kv::ITamperWatch* watch = Device()) watch->ShutdownMayProceed();
    return E_SUCCESS;
}

}  // namespace Osp::System
