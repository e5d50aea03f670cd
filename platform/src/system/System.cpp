#include <osp/system.h>

#include "core/Runtime.h"
#include "system/ScreenHold.h"

#include <ctime>

namespace kv::system {

namespace {
bool g_screenHeld = false;
[[maybe_unused]] const bool g_enrolled = EnrolService({[](const Paths&) { g_screenHeld = false; }});
}  // namespace

bool ScreenHeld() { return g_screenHeld; }

}  // namespace kv::system

namespace Osp::System {

using namespace Osp::Base;

IScreenEventListener::~IScreenEventListener() = default;

namespace {

kv::IClock* Clock() {
    if (!kv::Runtime::Installed()) return nullptr;
    return kv::Runtime::Get().device.clock;
}

}  // namespace

result SystemTime::GetCurrentTime(DateTime& currentTime) { return GetCurrentTime(WALL_TIME, currentTime); }

result SystemTime::GetCurrentTime(TimeMode mode, DateTime& currentTime) {
    kv::IClock* clock = Clock();
    if (!clock) return E_INVALID_STATE;
    // The device keeps its local wall time encoded as if it were UTC, so the
    // date never depends on the zone of the machine we happen to run on. It
    // knows no zone of its own: every mode reads the same clock.
    std::time_t t = static_cast<std::time_t>(clock->WallStartEpochSec() + clock->NowMs() / 1000);
    std::tm tm{};
    if (!gmtime_r(&t, &tm)) return E_FAILURE;
    return currentTime.SetValue(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

result SystemTime::GetTicks(long long& ticks) {
    kv::IClock* clock = Clock();
    if (!clock) return E_INVALID_STATE;
    ticks = clock->NowMs();
    return E_SUCCESS;
}

result PowerManager::KeepScreenOnState(bool keepOn, bool dimming) {
    if (!kv::Runtime::Installed()) return E_INVALID_STATE;
    auto& rt = kv::Runtime::Get();
    kv::system::g_screenHeld = keepOn;
    rt.log.Write("screen_hold", std::string("\"on\":") + (keepOn ? "true" : "false"));
    if (rt.device.power) rt.device.power->HoldDisplay(keepOn);
    else if (rt.device.observer) rt.device.observer->OnScreenHold(keepOn);
    return E_SUCCESS;
}

}  // namespace Osp::System
