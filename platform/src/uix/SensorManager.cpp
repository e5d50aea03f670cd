#include <osp/uix.h>

#include "core/Runtime.h"
#include "uix/SensorStreams.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace kv::uix {

namespace {
int g_streams = 0;
[[maybe_unused]] const bool g_enrolled = EnrolService({[](const Paths&) { g_streams = 0; }});
}  // namespace

int SensorStreams() { return g_streams; }

}  // namespace kv::uix

namespace Osp::Uix {

using namespace Osp::Base;

SensorData::~SensorData() = default;
ISensorEventListener::~ISensorEventListener() = default;

namespace {

class AccelerationData : public SensorData {
public:
    AccelerationData(long timestamp, float x, float y, float z) : timestamp_(timestamp), v_{x, y, z} {}
    result GetValue(SensorDataKey key, float& value) const override {
        if (key < ACCELERATION_DATA_KEY_X || key > ACCELERATION_DATA_KEY_Z) return E_INVALID_ARG;
        value = v_[key - ACCELERATION_DATA_KEY_X];
        return E_SUCCESS;
    }
    result GetValue(SensorDataKey key, long& value) const override {
        if (key != ACCELERATION_DATA_KEY_TIMESTAMP) return E_INVALID_ARG;
        value = timestamp_;
        return E_SUCCESS;
    }

private:
    long timestamp_;
    float v_[3];
};

}  // namespace

// Every listener's sample stream. Timers hold it weakly, so a sample due
// after the manager is gone finds nothing to deliver.
struct SensorManager::Registration {
    struct Entry {
        ISensorEventListener* listener = nullptr;
        long interval = 0;
        bool dataChanged = false;
        std::int64_t nextDue = 0;
        std::uint64_t timer = 0;
        std::uint64_t generation = 0;  // tells a replaced stream's late timer apart
        bool havePrevious = false;
        float previous[3] = {0, 0, 0};
        std::uint64_t resumesSeen = 0;
        std::string way;                // how the readings are had, as last told in `sensor_watch`
        std::int64_t badLoggedMs = -1;  // when a reading that is none was last logged
    };
    std::vector<Entry> entries;
    std::uint64_t nextGeneration = 1;

    Entry* Find(const ISensorEventListener* l, std::uint64_t generation = 0) {
        for (auto& e : entries)
            if (e.listener == l && (generation == 0 || e.generation == generation)) return &e;
        return nullptr;
    }
};

namespace {

void Arm(const std::shared_ptr<SensorManager::Registration>& reg, SensorManager::Registration::Entry& e);

// Times the system woke from a suspend, as the device's power hold counts
// them; none without one.
std::uint64_t Resumes() {
    const kv::IPowerHold* power = kv::Runtime::Get().device.power;
    return power ? power->Resumes() : 0;
}

// Beyond what any phone's accelerometer measures (+-16 g), or no number at
// all: a sensor reading badly. Judged, such a value would make every later
// comparison false, or trip at once.
constexpr float kMaxG = 16.0f;
bool IsReading(float v) { return std::isfinite(v) && v >= -kMaxG && v <= kMaxG; }

// Which way the watch sees the phone: every reading, only another
// program's coarse orientation, or nothing while that program holds the
// sensor.
void LogWay(const kv::IAccelerometer::AccelWay& way) {
    std::string fields = "\"way\":" + kv::EventLog::Quote(way.way);
    if (!way.why.empty()) fields += ",\"why\":" + kv::EventLog::Quote(way.why);
    kv::Runtime::Get().log.Write("sensor_watch", fields);
}

// Logs the way the last read was had when it changed.
void NoteWay(SensorManager::Registration::Entry& e, const kv::IAccelerometer& accel) {
    kv::IAccelerometer::AccelWay way = accel.Way();
    if (way.way == e.way) return;
    e.way = way.way;
    LogWay(way);
}

// A period with a reading to judge: false when the sensor gave none, or a
// value that is no reading (logged as a failed read, at most once a second).
bool ReadFor(SensorManager::Registration::Entry& e, float& x, float& y, float& z) {
    auto& rt = kv::Runtime::Get();
    const kv::IAccelerometer* accel = rt.device.accel;
    if (!accel) return true;  // nothing to read: the flat zero reading
    const bool read = accel->TryRead(x, y, z);
    NoteWay(e, *accel);
    if (!read) return false;
    if (IsReading(x) && IsReading(y) && IsReading(z)) return true;
    const std::int64_t now = rt.loop->Now();
    if (e.badLoggedMs < 0 || now - e.badLoggedMs >= 1000) {
        e.badLoggedMs = now;
        char what[96];
        std::snprintf(what, sizeof what, "not a reading: %g, %g, %g", x, y, z);
        rt.log.Write("accel_error", "\"errno\":" + std::to_string(ERANGE) + ",\"error\":" + kv::EventLog::Quote(what));
    }
    return false;
}

void Sample(const std::weak_ptr<SensorManager::Registration>& weak, ISensorEventListener* listener,
            std::uint64_t generation) {
    auto reg = weak.lock();
    if (!reg) return;
    auto* e = reg->Find(listener, generation);
    if (!e) return;
    e->timer = 0;
    auto& rt = kv::Runtime::Get();
    float x = 0, y = 0, z = 0;
    if (!ReadFor(*e, x, y, z)) {
        // Nothing to judge this period; a wake from a suspend is still owed
        // to the next reading.
        Arm(reg, *e);
        return;
    }
    const std::uint64_t resumes = Resumes();
    if (e->resumesSeen != resumes) {
        // The phone slept while this listener watched: whatever happened then
        // went unseen, so the first sample after waking reads as movement:
        // two g on both level axes, past any threshold from any reading.
        e->resumesSeen = resumes;
        x += 2.0f;
        y += 2.0f;
    }
    bool changed = !e->havePrevious || x != e->previous[0] || y != e->previous[1] || z != e->previous[2];
    e->havePrevious = true;
    e->previous[0] = x;
    e->previous[1] = y;
    e->previous[2] = z;
    bool deliver = !e->dataChanged || changed;
    // Next sample first: the listener may remove or replace itself, or delete
    // the manager, from inside the call.
    Arm(reg, *e);
    if (!deliver) return;
    AccelerationData data(static_cast<long>(rt.loop->Now()), x, y, z);
    listener->OnDataReceived(SENSOR_TYPE_ACCELERATION, data, E_SUCCESS);
}

void Arm(const std::shared_ptr<SensorManager::Registration>& reg, SensorManager::Registration::Entry& e) {
    auto& loop = *kv::Runtime::Get().loop;
    std::int64_t now = loop.Now();
    e.nextDue += e.interval;
    // A clock that jumped past several samples does not owe them.
    if (e.nextDue <= now) e.nextDue = now + e.interval;
    std::weak_ptr<SensorManager::Registration> weak = reg;
    ISensorEventListener* l = e.listener;
    std::uint64_t g = e.generation;
    e.timer = loop.AddTimer(e.nextDue - now, [weak, l, g] { Sample(weak, l, g); });
}

// The first listener holds the system awake, the last one to go lets it sleep.
void CountListener(int delta) {
    auto& rt = kv::Runtime::Get();
    int& streams = kv::uix::g_streams;
    const bool before = streams > 0;
    streams += delta;
    const bool after = streams > 0;
    if (before != after && rt.device.power) rt.device.power->HoldAwake(after);
}

void Cancel(SensorManager::Registration::Entry& e) {
    if (e.timer && kv::Runtime::Installed()) kv::Runtime::Get().loop->CancelTimer(e.timer);
    e.timer = 0;
}

}  // namespace

SensorManager::SensorManager() = default;

SensorManager::~SensorManager() {
    if (!reg_) return;
    const bool installed = kv::Runtime::Installed();
    for (auto& e : reg_->entries) {
        Cancel(e);
        if (!installed) continue;
        kv::Runtime::Get().log.Write("sensor", "\"op\":\"remove\"");
        CountListener(-1);
    }
    reg_->entries.clear();
}

result SensorManager::Construct() {
    if (!kv::Runtime::Installed()) return E_INVALID_STATE;
    if (!reg_) reg_ = std::make_shared<Registration>();
    constructed_ = true;
    return E_SUCCESS;
}

bool SensorManager::IsReadingBlocked(SensorType type) const {
    if (!IsAvailable(type)) return false;  // also the trial read the answer is about
    return kv::Runtime::Get().device.accel->Way().way != "full";
}

bool SensorManager::IsAvailable(SensorType type) const {
    if (type != SENSOR_TYPE_ACCELERATION || !kv::Runtime::Installed()) return false;
    auto* accel = kv::Runtime::Get().device.accel;
    return accel && accel->Available();
}

result SensorManager::AddSensorListener(const ISensorEventListener& listener, SensorType type, long interval,
                                        bool dataChanged) {
    if (!constructed_) return E_INVALID_STATE;
    if (type != SENSOR_TYPE_ACCELERATION || interval <= 0) return E_INVALID_ARG;
    if (!IsAvailable(type)) return E_DEVICE_UNAVAILABLE;
    auto* l = const_cast<ISensorEventListener*>(&listener);
    // Adding again replaces the stream: never two samples per period.
    Registration::Entry* e = reg_->Find(l);
    if (!e) {
        reg_->entries.emplace_back();
        e = &reg_->entries.back();
        e->listener = l;
        CountListener(+1);
    }
    Cancel(*e);
    e->interval = interval;
    e->dataChanged = dataChanged;
    e->havePrevious = false;
    e->generation = reg_->nextGeneration++;
    e->resumesSeen = Resumes();
    e->nextDue = kv::Runtime::Get().loop->Now();
    Arm(reg_, *e);
    auto& rt = kv::Runtime::Get();
    rt.log.Write("sensor", "\"op\":\"add\",\"interval\":" + std::to_string(interval));
    e->way.clear();
    e->badLoggedMs = -1;
    NoteWay(*e, *rt.device.accel);
    return E_SUCCESS;
}

result SensorManager::RemoveSensorListener(const ISensorEventListener& listener) {
    if (!constructed_) return E_INVALID_STATE;
    auto it = std::find_if(reg_->entries.begin(), reg_->entries.end(),
                           [&](const Registration::Entry& e) { return e.listener == &listener; });
    if (it == reg_->entries.end()) return E_OBJ_NOT_FOUND;
    Cancel(*it);
    reg_->entries.erase(it);
    kv::Runtime::Get().log.Write("sensor", "\"op\":\"remove\"");
    CountListener(-1);
    return E_SUCCESS;
}

}  // namespace Osp::Uix
