/*
 * Makes the guard's looping alarm loud and undoes that when it ends. LoudAlarm sits between the
 * callers and the real audio output, picks out the one clip that counts as the alarm, and tells
 * the boost to raise or restore. SystemAlarmBoost does this on a bus worker: it sets the default
 * output and the alarm's own stream to full volume through libpulse and starts a vibration over
 * D-Bus. Saved keeps the earlier settings between the two calls, and results go back to the loop
 * to be logged.
 */
#include "device/phone/LoudAlarm.h"

#include "core/Outside.h"
#include "core/Runtime.h"
#include "device/phone/BusWorker.h"

#include <gio/gio.h>
#include <pulse/pulseaudio.h>

#include <mutex>
#include <string>

#include <dlfcn.h>
#include <unistd.h>

namespace kv::phone {

// ---- which clip is the guard's alarm ----

LoudAlarm::LoudAlarm(IAudioOut& out, IPowerHold* power, IAlarmBoost& boost)
    : out_(out), power_(power), boost_(boost) {}

int LoudAlarm::Open(const std::string& realPath, std::int64_t& durationMs) { return out_.Open(realPath, durationMs); }

void LoudAlarm::Play(int handle, int volume0to100, bool looping) {
    // The alarm is the first looping clip started while armed. One-shot sounds, clips played while
    // disarmed and a second looping clip pass through unchanged. Zero means no clip is raised,
    // which relies on the output's handles being non-zero.
    if (!(armed_ && looping && raisedFor_ == 0)) return out_.Play(handle, volume0to100, looping);
    // Playing first: the system raises the alarm's own stream, which must be there.
    out_.PlayAlarm(handle, volume0to100);
    raisedFor_ = handle;
    boost_.Raise();
}

void LoudAlarm::SetVolume(int handle, int volume0to100) { out_.SetVolume(handle, volume0to100); }

void LoudAlarm::Stop(int handle) {
    out_.Stop(handle);
    // Stopping some other clip leaves the alarm raised. The clip is stopped before the volume goes
    // back, so it is not heard dropping to the old level.
    if (handle == raisedFor_) End();
}

void LoudAlarm::Close(int handle) {
    out_.Close(handle);
    if (handle == raisedFor_) End();
}

// Without a power hold the request goes straight to the device's observer.
void LoudAlarm::HoldDisplay(bool on) {
    if (power_) power_->HoldDisplay(on);
    else if (auto* observer = Runtime::Get().device.observer) observer->OnScreenHold(on);
}

std::uint64_t LoudAlarm::Resumes() const { return power_ ? power_->Resumes() : 0; }

// Disarming ends the boost even if the clip is still playing. The armed state is kept here as well
// as in the power hold, since Play depends on it and the power hold may be absent.
void LoudAlarm::HoldAwake(bool on) {
    armed_ = on;
    if (!on) End();
    if (power_) power_->HoldAwake(on);
}

// Does nothing when no clip is raised, so Stop followed by Close on the same handle, or a later
// disarm, restores just once.
void LoudAlarm::End() {
    if (raisedFor_ == 0) return;
    raisedFor_ = 0;
    boost_.Restore();
}

// ---- the sound server ----

namespace {

constexpr int kCallTimeoutMs = 5000;

// libpulse is opened when the phone first raises its alarm, not linked: the
// headless device and the window start without it and the libraries under it.
// Each call below is one of these pointers, which hide the functions the
// header declares (so the calls read as the API's own).
#define KV_PULSE_CALLS(X)                                                                                          \
    X(pa_context_connect) X(pa_context_disconnect) X(pa_context_errno) X(pa_context_get_server_info)            \
    X(pa_context_get_sink_info_by_name) X(pa_context_get_sink_input_info) X(pa_context_get_sink_input_info_list) \
    X(pa_context_get_state) X(pa_context_new) X(pa_context_set_sink_input_mute)                                 \
    X(pa_context_set_sink_input_volume) X(pa_context_set_sink_mute_by_name) X(pa_context_set_sink_volume_by_name) \
    X(pa_context_unref) X(pa_cvolume_set) X(pa_mainloop_free) X(pa_mainloop_get_api) X(pa_mainloop_iterate)      \
    X(pa_mainloop_new) X(pa_operation_get_state) X(pa_operation_unref) X(pa_proplist_gets) X(pa_strerror)
// Takes each pointer's type from the header's own declaration, so the signatures cannot drift
// apart. A call added to the list gets both its pointer and its lookup.
#define KV_PULSE_POINTER(name) decltype(&::name) name = nullptr;
KV_PULSE_CALLS(KV_PULSE_POINTER)
#undef KV_PULSE_POINTER

// Opens the library once, from whichever thread asks first; empty when every
// call is there, otherwise why not.
const std::string& LoadPulse() {
    static std::once_flag once;
    static std::string error;
    // A failure is final for the process: later callers get the same stored reason and the load is
    // not tried again.
    std::call_once(once, [] {
        // The handle is not closed, because the pointers resolved from it stay in use until the
        // process ends.
        void* lib = ::dlopen("libpulse.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            const char* why = ::dlerror();
            error = std::string("sound server: cannot load libpulse.so.0: ") + (why ? why : "unknown error");
            return;
        }
        bool all = true;
// After the first missing name the && skips the remaining lookups, leaving those pointers null.
// Connect refuses to go on when a reason is set, so they are not called.
#define KV_PULSE_RESOLVE(name) all = all && (name = reinterpret_cast<decltype(name)>(::dlsym(lib, #name)));
        KV_PULSE_CALLS(KV_PULSE_RESOLVE)
#undef KV_PULSE_RESOLVE
        if (!all) error = "sound server: libpulse.so.0 lacks a call Kelvora needs";
    });
    return error;
}
#undef KV_PULSE_CALLS

// One short blocking conversation with the sound server, on the worker.
class Pulse {
public:
    // Must succeed before Wait or Context is used. After a failure the object can simply be
    // dropped; the destructor frees whatever was created.
    bool Connect(std::string& error) {
        if (!LoadPulse().empty()) {
            error = LoadPulse();
            return false;
        }
        loop_ = pa_mainloop_new();
        context_ = pa_context_new(pa_mainloop_get_api(loop_), "Kelvora");
        // NOAUTOSPAWN keeps libpulse from starting a sound server of its own when none is running.
        if (!context_ || pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            error = Why("cannot connect");
            return false;
        }
        // The state changes only while the main loop iterates, so each round checks it and then
        // blocks until something happens. The intermediate connecting states count as good and
        // keep the loop going; failed or terminated ends it.
        for (;;) {
            const pa_context_state_t s = pa_context_get_state(context_);
            if (s == PA_CONTEXT_READY) return true;
            if (!PA_CONTEXT_IS_GOOD(s)) {
                error = Why("no sound server");
                return false;
            }
            if (pa_mainloop_iterate(loop_, 1, nullptr) < 0) {
                error = "sound server: connection ended";
                return false;
            }
        }
    }
    // The context goes first because it uses the main loop's API. When the library did not load,
    // both pointers are null and no unresolved function is called.
    ~Pulse() {
        if (context_) {
            pa_context_disconnect(context_);
            pa_context_unref(context_);
        }
        if (loop_) pa_mainloop_free(loop_);
    }
    // Takes over the caller's reference to the operation. True means it ran to completion; a null
    // operation, a cancelled one or a lost connection gives false.
    bool Wait(pa_operation* op) {
        if (!op) return false;
        // Callbacks run inside this iteration, on this thread. That is why callers can let them
        // write to local variables and read those as soon as Wait returns.
        while (pa_operation_get_state(op) == PA_OPERATION_RUNNING)
            if (pa_mainloop_iterate(loop_, 1, nullptr) < 0) break;
        const bool done = pa_operation_get_state(op) == PA_OPERATION_DONE;
        pa_operation_unref(op);
        return done;
    }
    pa_context* Context() { return context_; }
    std::string Why(const char* what) const {
        return std::string("sound server: ") + what + ": " +
               (context_ ? pa_strerror(pa_context_errno(context_)) : "no context");
    }

private:
    pa_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
};

const BusPeer kFeedback{"org.sigxcpu.Feedback", "/org/sigxcpu/Feedback", "org.sigxcpu.Feedback"};

}  // namespace

// Worker-thread state: what to put back.
struct SystemAlarmBoost::Saved {
    BusWorker* worker = nullptr;
    // Guards the sink and stream values below, which mean something only after a successful raise.
    bool raised = false;
    std::string sink;
    pa_cvolume volume{};
    int muted = 0;
    // The alarm's own stream (its sink input), when it was found and raised.
    bool streamRaised = false;
    std::uint32_t stream = PA_INVALID_INDEX;
    pa_cvolume streamVolume{};
    int streamMuted = 0;
    // The number feedbackd gave for the running feedback, needed to end it.
    guint32 feedback = 0;
    bool vibrating = false;

    std::string RaiseSink();
    std::string RestoreSink();
    void RaiseStream(Pulse& pa);
    bool RestoreStream(Pulse& pa);
    std::string StartVibration();
    void StopVibration();
};

// Returns an empty string on success, otherwise the reason. The current settings are read before
// anything is changed, because they are what RestoreSink writes back.
std::string SystemAlarmBoost::Saved::RaiseSink() {
    Pulse pa;
    std::string error;
    if (!pa.Connect(error)) return error;
    struct Found {
        std::string sink;
        pa_cvolume volume{};
        int muted = 0;
        bool ok = false;
    } found;
    // The output is remembered by its actual name, so restoring reaches the same one even if the
    // default has moved meanwhile.
    pa.Wait(pa_context_get_server_info(
        pa.Context(),
        [](pa_context*, const pa_server_info* info, void* f) {
            if (info && info->default_sink_name) static_cast<Found*>(f)->sink = info->default_sink_name;
        },
        &found));
    if (found.sink.empty()) return "sound server: no default output";
    pa.Wait(pa_context_get_sink_info_by_name(
        pa.Context(), found.sink.c_str(),
        [](pa_context*, const pa_sink_info* info, int eol, void* f) {
            // Libpulse calls this once more at the end of the answer with eol set and no info, and
            // that call must not be read as a sink.
            if (eol || !info) return;
            auto* s = static_cast<Found*>(f);
            s->volume = info->volume;
            s->muted = info->mute;
            s->ok = true;
        },
        &found));
    if (!found.ok) return "sound server: cannot read " + found.sink;
    // Copied to keep the channel count; then every channel is set to PA_VOLUME_NORM, which is 100
    // %. A stereo output at 40 % and 60 % becomes 100 % on both, while found.volume still holds 40
    // and 60.
    pa_cvolume full = found.volume;
    pa_cvolume_set(&full, full.channels, PA_VOLUME_NORM);
    const bool unmuted = pa.Wait(pa_context_set_sink_mute_by_name(pa.Context(), found.sink.c_str(), 0, nullptr, nullptr));
    const bool loud =
        pa.Wait(pa_context_set_sink_volume_by_name(pa.Context(), found.sink.c_str(), &full, nullptr, nullptr));
    if (!unmuted || !loud) return pa.Why("cannot raise the output");
    sink = found.sink;
    volume = found.volume;
    muted = found.muted;
    raised = true;
    // Comes after the sink is recorded as raised and cannot fail the raise: without a matching
    // stream the louder output still stands, and streamRaised tells the log which it was.
    RaiseStream(pa);
    return {};
}

// The stream's own volume counts as well as the sink's: one the user turned
// down (or a policy lowered for its role) would stay quiet at a loud sink.
// Ours is the stream of this process in the alarm role, which the window's
// sound output opens for the guard's alarm.
void SystemAlarmBoost::Saved::RaiseStream(Pulse& pa) {
    struct Found {
        std::string pid = std::to_string(::getpid());
        std::uint32_t index = PA_INVALID_INDEX;
        pa_cvolume volume{};
        int muted = 0;
    } found;
    pa.Wait(pa_context_get_sink_input_info_list(
        pa.Context(),
        [](pa_context*, const pa_sink_input_info* info, int eol, void* f) {
            if (eol || !info) return;
            auto* s = static_cast<Found*>(f);
            const char* pid = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID);
            const char* role = pa_proplist_gets(info->proplist, PA_PROP_MEDIA_ROLE);
            // Both process and role must match, so other programs' alarms and this process's other
            // sounds keep their volume. The pid is compared as text because property lists hold
            // strings.
            if (!pid || s->pid != pid || !role || std::string(role) != "alarm" || !info->has_volume) return;
            s->index = info->index;  // the newest, should there be more
            s->volume = info->volume;
            s->muted = info->mute;
        },
        &found));
    if (found.index == PA_INVALID_INDEX) return;
    pa_cvolume full = found.volume;
    pa_cvolume_set(&full, full.channels, PA_VOLUME_NORM);
    const bool unmuted = pa.Wait(pa_context_set_sink_input_mute(pa.Context(), found.index, 0, nullptr, nullptr));
    const bool loud = pa.Wait(pa_context_set_sink_input_volume(pa.Context(), found.index, &full, nullptr, nullptr));
    // One change that went through is enough to need undoing, so the old values are dropped only
    // when both failed.
    if (!unmuted && !loud) return;
    stream = found.index;
    streamVolume = found.volume;
    streamMuted = found.muted;
    streamRaised = true;
}

// False when the stream is still there and could not be put back; a stream
// that has gone has nothing to put back.
bool SystemAlarmBoost::Saved::RestoreStream(Pulse& pa) {
    if (!streamRaised) return true;
    // Cleared before the attempt, so the stream is put back at most once per raise.
    streamRaised = false;
    bool there = false;
    // Asked afresh because LoudAlarm stops the clip before restoring, and its stream may have
    // closed by then.
    pa.Wait(pa_context_get_sink_input_info(
        pa.Context(), stream,
        [](pa_context*, const pa_sink_input_info* info, int eol, void* t) {
            if (!eol && info) *static_cast<bool*>(t) = true;
        },
        &there));
    if (!there) return true;
    const bool v = pa.Wait(pa_context_set_sink_input_volume(pa.Context(), stream, &streamVolume, nullptr, nullptr));
    const bool m = pa.Wait(pa_context_set_sink_input_mute(pa.Context(), stream, streamMuted, nullptr, nullptr));
    return v && m;
}

// Returns empty both when nothing was raised and when everything was put back. The stream needs no
// check of its own before the early return, since it is only raised after the sink was.
std::string SystemAlarmBoost::Saved::RestoreSink() {
    if (!raised) return {};
    raised = false;
    Pulse pa;
    std::string error;
    if (!pa.Connect(error)) return error;
    // All three steps are carried out before the results are combined, so a failure in one does
    // not keep the others from being restored.
    const bool s = RestoreStream(pa);
    const bool v = pa.Wait(pa_context_set_sink_volume_by_name(pa.Context(), sink.c_str(), &volume, nullptr, nullptr));
    const bool m = pa.Wait(pa_context_set_sink_mute_by_name(pa.Context(), sink.c_str(), muted, nullptr, nullptr));
    return s && v && m ? std::string() : pa.Why("cannot restore the output");
}

std::string SystemAlarmBoost::Saved::StartVibration() {
    std::string error;
    GDBusConnection* bus = worker->Session(error);
    if (!bus) return error;
    BusError e;
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE_VARDICT);
    GVariant* r = CallSync(bus, kFeedback, "TriggerFeedback",
                           g_variant_new("(ssa{sv}i)", "org.kelvora.Kelvora", "alarm-clock-elapsed", &hints, 0), "(u)",
                           kCallTimeoutMs, e);
    if (!r) return "feedbackd: " + e.Text();
    g_variant_get(r, "(u)", &feedback);
    g_variant_unref(r);
    // Set only once the feedback's number is known, so StopVibration does not try to end something
    // that never started.
    vibrating = true;
    return {};
}

// Errors are dropped here, and the flag is cleared first, so a failed call is not repeated.
void SystemAlarmBoost::Saved::StopVibration() {
    if (!vibrating) return;
    vibrating = false;
    std::string error;
    GDBusConnection* bus = worker->Session(error);
    if (!bus) return;
    BusError ignored;
    GVariant* r = CallSync(bus, kFeedback, "EndFeedback", g_variant_new("(u)", feedback), nullptr, kCallTimeoutMs,
                           ignored);
    if (r) g_variant_unref(r);
}

SystemAlarmBoost::SystemAlarmBoost() : worker_(std::make_unique<BusWorker>()), saved_(std::make_shared<Saved>()) {
    saved_->worker = worker_.get();
}

SystemAlarmBoost::~SystemAlarmBoost() {
    // The job holds its own reference to the saved state. It restores without logging, unlike
    // Restore, and does nothing if the boost has already been undone.
    std::shared_ptr<Saved> saved = saved_;
    worker_->Run([saved] {
        saved->RestoreSink();
        saved->StopVibration();
    });
    worker_.reset();
}

void SystemAlarmBoost::Raise() {
    std::shared_ptr<Saved> saved = saved_;
    const outside::Call call = outside::Begin(outside::kDefaultHoldMs);
    worker_->Run([saved, call] {
        const std::string sinkError = saved->RaiseSink();
        // Runs whatever became of the volume, so a phone without a sound server can still vibrate.
        const std::string vibrationError = saved->StartVibration();
        // Copied on the worker, which owns Saved; the task below reads only the copies on the
        // loop.
        const std::string sink = saved->sink;
        const bool stream = saved->streamRaised;
        outside::End(
            call,
            [sinkError, vibrationError, sink, stream] {
                auto& log = Runtime::Get().log;
                log.Write("alarm_volume", sinkError.empty()
                                              ? "\"raised\":true,\"sink\":" + EventLog::Quote(sink) +
                                                    ",\"stream\":" + (stream ? "true" : "false")
                                              : "\"raised\":false,\"error\":" + EventLog::Quote(sinkError));
                log.Write("vibration", vibrationError.empty()
                                           ? std::string("\"on\":true")
                                           : "\"on\":false,\"error\":" + EventLog::Quote(vibrationError));
            });
    });
}

void SystemAlarmBoost::Restore() {
    std::shared_ptr<Saved> saved = saved_;
    const outside::Call call = outside::Begin(outside::kDefaultHoldMs);
    worker_->Run([saved, call] {
        // Read before the next two calls clear the flags. They decide which log lines are due, so
        // a Restore after a raise that failed entirely writes nothing.
        const bool wasRaised = saved->raised, wasVibrating = saved->vibrating;
        const std::string error = saved->RestoreSink();
        saved->StopVibration();
        outside::End(
            call,
            [wasRaised, wasVibrating, error] {
                auto& log = Runtime::Get().log;
                if (wasRaised)
                    log.Write("alarm_volume", error.empty() ? std::string("\"restored\":true")
                                                            : "\"restored\":false,\"error\":" + EventLog::Quote(error));
                if (wasVibrating) log.Write("vibration", "\"on\":false");
            });
    });
}

}  // namespace kv::phone
