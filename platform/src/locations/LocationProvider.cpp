#include <osp/locations.h>

#include "base/PlatformKey.h"
#include "core/Runtime.h"
#include "core/WallClock.h"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <optional>
#include <vector>

namespace Osp::Locations {

using namespace Osp::Base;

// One provider's side of the hub: whether it is started and what it heard.
struct LocationProvider::Watcher {
    ILocationListener* listener = nullptr;
    bool started = false;
    std::optional<Location> last;
};

}  // namespace Osp::Locations

namespace kv::locations {

namespace {

using Osp::Base::String;
using Osp::Locations::Location;
using Watcher = Osp::Locations::LocationProvider::Watcher;

// The device's one source, run while any provider is started, and the
// providers it reports to.
struct Hub {
    std::vector<std::weak_ptr<Watcher>> started;
    ILocationSource* source = nullptr;  // running when set
    std::uint64_t run = 0;              // tells a stopped run's late reports apart
    std::optional<Location> last;       // the newest fix of this run
};

Hub g_hub;

void StopSource() {
    if (g_hub.source) g_hub.source->Stop();
    g_hub.source = nullptr;
    g_hub.last.reset();
    ++g_hub.run;
}

[[maybe_unused]] const bool g_enrolled = EnrolService({[](const Paths&) { g_hub = Hub{}; },
                                                       [] {
                                                           // Exit with a provider still started: the
                                                           // source stops with the device.
                                                           StopSource();
                                                           g_hub.started.clear();
                                                       }});

std::string Number(double v) {
    char buf[32];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return ec == std::errc() ? std::string(buf, p) : "0";
}

std::string SourceField(const ILocationSource& source) {
    return "\"source\":" + EventLog::Quote(source.Name());
}

void LogOp(const ILocationSource& source, const char* op) {
    Runtime::Get().log.Write("location", std::string("\"op\":\"") + op + "\"," + SourceField(source));
}

// The fix as the application sees it: when it was measured in device ticks.
Location ToLocation(const LocationFix& fix, const ILocationSource& source, std::int64_t& ageMs) {
    auto& rt = Runtime::Get();
    // A source whose clock runs ahead of ours measured it just now.
    ageMs = fix.epochMs > 0 ? std::max<std::int64_t>(0, DeviceUtcMs(*rt.device.clock) - fix.epochMs) : 0;
    Location::Fields f;
    f.hasCoordinates = fix.hasCoordinates;
    f.latitude = fix.latitude;
    f.longitude = fix.longitude;
    f.accuracy = fix.accuracyM;
    f.ticks = rt.loop->Now() - ageMs;
    if (fix.cell) {
        f.hasCell = true;
        f.mcc = String::FromUtf8(fix.cell->mcc);
        f.mnc = String::FromUtf8(fix.cell->mnc);
        f.lac = String::FromUtf8(fix.cell->lac);
        f.cellId = String::FromUtf8(fix.cell->cellId);
    }
    f.source = String::FromUtf8(source.Name());
    Location location;
    location.SetFields(f, Platform());
    return location;
}

void LogFix(const LocationFix& fix, const ILocationSource& source, std::int64_t ageMs) {
    std::string fields = SourceField(source);
    if (fix.hasCoordinates) fields += ",\"lat\":" + Number(fix.latitude) + ",\"lon\":" + Number(fix.longitude);
    if (fix.cell)
        fields += ",\"cell\":{\"mcc\":" + EventLog::Quote(fix.cell->mcc) + ",\"mnc\":" + EventLog::Quote(fix.cell->mnc) +
                  ",\"lac\":" + EventLog::Quote(fix.cell->lac) + ",\"id\":" + EventLog::Quote(fix.cell->cellId) + "}";
    fields += ",\"accuracy\":" + Number(fix.accuracyM) + ",\"age_ms\":" + std::to_string(ageMs);
    Runtime::Get().log.Write("location", fields);
}

// Each started provider in turn; one that a listener stopped meanwhile is
// passed over.
template <typename Tell>
void TellStarted(Tell tell) {
    std::vector<std::shared_ptr<Watcher>> now;
    for (const auto& w : g_hub.started)
        if (auto s = w.lock()) now.push_back(s);
    for (const auto& w : now)
        if (w->started) tell(*w);
}

void OnFix(std::uint64_t run, const LocationFix& fix) {
    if (run != g_hub.run || !g_hub.source) return;
    // Neither coordinates nor a cell: nothing to say where the phone is.
    if (!fix.hasCoordinates && !fix.cell) return;
    std::int64_t ageMs = 0;
    const Location location = ToLocation(fix, *g_hub.source, ageMs);
    LogFix(fix, *g_hub.source, ageMs);
    g_hub.last = location;
    TellStarted([&](Watcher& w) {
        w.last = location;
        w.listener->OnLocationUpdated(location);
    });
}

void OnError(std::uint64_t run, const std::string& reason) {
    if (run != g_hub.run || !g_hub.source) return;
    ILocationSource* source = g_hub.source;
    Runtime::Get().log.Write("location_error", SourceField(*source) + ",\"reason\":" + EventLog::Quote(reason));
    // Given up: the next Start begins afresh. The source is stopped once its
    // own report has returned.
    g_hub.source = nullptr;
    g_hub.last.reset();
    ++g_hub.run;
    Runtime::Get().loop->PostAt(0, [source] { source->Stop(); });
    TellStarted([](Watcher& w) { w.listener->OnLocationFailed(Osp::Base::E_DEVICE_UNAVAILABLE); });
}

void Forget(const Watcher* watcher) {
    auto& s = g_hub.started;
    s.erase(std::remove_if(s.begin(), s.end(),
                           [watcher](const std::weak_ptr<Watcher>& w) {
                               auto p = w.lock();
                               return !p || p.get() == watcher;
                           }),
            s.end());
}

}  // namespace

void Start(const std::shared_ptr<Watcher>& watcher) {
    auto& rt = Runtime::Get();
    Forget(watcher.get());
    g_hub.started.push_back(watcher);
    if (!g_hub.source) {
        g_hub.source = rt.device.location;
        const std::uint64_t run = ++g_hub.run;
        LogOp(*g_hub.source, "start");
        g_hub.source->Start([run](const LocationFix& fix) { OnFix(run, fix); },
                            [run](const std::string& reason) { OnError(run, reason); });
        return;
    }
    // Joining a run under way: the newest fix it has comes as the first.
    if (!g_hub.last) return;
    std::weak_ptr<Watcher> weak = watcher;
    const std::uint64_t run = g_hub.run;
    rt.loop->PostAt(0, [weak, run] {
        auto w = weak.lock();
        if (!w || !w->started || run != g_hub.run || !g_hub.last) return;
        w->last = *g_hub.last;
        w->listener->OnLocationUpdated(*g_hub.last);
    });
}

void Stop(const Watcher* watcher) {
    Forget(watcher);
    if (!g_hub.started.empty() || !g_hub.source) return;
    LogOp(*g_hub.source, "stop");
    StopSource();
}

}  // namespace kv::locations

namespace Osp::Locations {

ILocationListener::~ILocationListener() = default;

Location::Location() = default;

void Location::SetFields(const Fields& f, const PlatformKey&) {
    valid_ = true;
    f_ = f;
}

result Location::GetTimestamp(DateTime& time) const {
    if (!valid_ || !kv::Runtime::Installed()) return E_INVALID_STATE;
    const kv::IClock& clock = *kv::Runtime::Get().device.clock;
    // Floor division: a fix from before the epoch's second still reads right.
    const long long ms = clock.WallStartEpochSec() * 1000 + f_.ticks;
    std::time_t t = static_cast<std::time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
    std::tm tm{};
    if (!gmtime_r(&t, &tm)) return E_FAILURE;
    return time.SetValue(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

LocationProvider::LocationProvider() = default;

LocationProvider::~LocationProvider() { Stop(); }

result LocationProvider::Construct(const ILocationListener& listener) {
    if (watcher_ || !kv::Runtime::Installed()) return E_INVALID_STATE;
    watcher_ = std::make_shared<Watcher>();
    watcher_->listener = const_cast<ILocationListener*>(&listener);
    return E_SUCCESS;
}

bool LocationProvider::IsAvailable() const {
    if (!kv::Runtime::Installed()) return false;
    const kv::ILocationSource* source = kv::Runtime::Get().device.location;
    return source != nullptr && source->Available();
}

result LocationProvider::Start() {
    if (!watcher_) return E_INVALID_STATE;
    if (!IsAvailable()) return E_DEVICE_UNAVAILABLE;
    if (watcher_->started) return E_SUCCESS;
    watcher_->started = true;
    watcher_->last.reset();
    kv::locations::Start(watcher_);
    return E_SUCCESS;
}

result LocationProvider::Stop() {
    if (!watcher_) return E_INVALID_STATE;
    if (!watcher_->started) return E_SUCCESS;
    watcher_->started = false;
    if (kv::Runtime::Installed()) kv::locations::Stop(watcher_.get());
    return E_SUCCESS;
}

bool LocationProvider::IsStarted() const { return watcher_ && watcher_->started; }

bool LocationProvider::GetLastLocation(Location& location) const {
    if (!watcher_ || !watcher_->last) return false;
    location = *watcher_->last;
    return true;
}

}  // namespace Osp::Locations
