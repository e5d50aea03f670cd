/*
 * Asks the system and the desktop not to suspend while guard mode is armed, and counts the resumes
 * that happen all the same. HoldAwake queues Take or Release on the BusWorker, where the blocking
 * D-Bus calls run, and the outcome goes back through outside::Post to be logged. PrepareForSleep
 * signals arrive on that same worker thread, so Locks needs no mutex. The resume counter is shared
 * by pointer but changed only in posted closures.
 */
#include "device/phone/LogindPowerHold.h"

#include "core/Outside.h"
#include "core/Runtime.h"
#include "device/phone/BusWorker.h"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <unistd.h>
#include <vector>

namespace kv::phone {

namespace {

constexpr const char* kLogind = "org.freedesktop.login1";
constexpr const char* kLogindPath = "/org/freedesktop/login1";
constexpr const char* kLogindManager = "org.freedesktop.login1.Manager";
constexpr const char* kWho = "Kelvora";
constexpr const char* kWhy = "Guard mode is armed";
// Bounds each call, as a service that does not reply holds up every job behind it. TakeDesktop can
// wait this out three times in a row, 15 seconds.
constexpr int kCallTimeoutMs = 5000;

// Takes over the error and frees it, so e must not be used afterwards; null is allowed.
std::string Message(GError* e) {
    std::string m = e ? e->message : "unknown error";
    if (e) g_error_free(e);
    return m;
}

// CLOCK_BOOTTIME goes on counting during a suspend, where CLOCK_MONOTONIC stands still on Linux,
// so a difference across a suspend includes the time asleep.
std::int64_t BootTimeMs() {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

std::string JsonList(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += ',';
        out += EventLog::Quote(items[i]);
    }
    return out + "]";
}

// A logind inhibitor: the lock lasts as long as we keep the file descriptor.
int Inhibit(GDBusConnection* bus, const char* mode, std::string& error) {
    // On success the caller owns the descriptor and must close it; -1 comes with the reason in
    // error.
    GError* e = nullptr;
    GUnixFDList* fds = nullptr;
    GVariant* r = g_dbus_connection_call_with_unix_fd_list_sync(
        bus, kLogind, kLogindPath, kLogindManager, "Inhibit", g_variant_new("(ssss)", "sleep", kWho, kWhy, mode),
        G_VARIANT_TYPE("(h)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &fds, nullptr, &e);
    if (!r) {
        error = "logind " + std::string(mode) + ": " + Message(e);
        return -1;
    }
    // The reply carries an index into the descriptor list sent with it, not a descriptor.
    gint32 index = -1;
    g_variant_get(r, "(h)", &index);
    g_variant_unref(r);
    // g_unix_fd_list_get hands out a duplicate, so ours stays open when the list is released and
    // closes its own.
    const int fd = fds ? g_unix_fd_list_get(fds, index, &e) : -1;
    if (fds) g_object_unref(fds);
    if (fd < 0) error = "logind " + std::string(mode) + ": no lock handed back" + (e ? ": " + Message(e) : "");
    return fd;
}

// The caller owns the reply and must unref it; a null replyType accepts any reply. With
// NO_AUTO_START a service that is not running is not launched just to be asked: the call fails and
// the caller can go on to the next one.
GVariant* Call(GDBusConnection* bus, const char* name, const char* path, const char* iface, const char* method,
               GVariant* args, const char* replyType, std::string& error) {
    GError* e = nullptr;
    GVariant* r = g_dbus_connection_call_sync(bus, name, path, iface, method, args,
                                              replyType ? G_VARIANT_TYPE(replyType) : nullptr,
                                              G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, &e);
    if (!r) error = Message(e);
    return r;
}

}  // namespace

// Everything here is touched on the worker thread only.
struct LogindPowerHold::Locks {
    // Borrowed from the LogindPowerHold, whose destructor lets the queued jobs finish before the
    // worker goes.
    BusWorker* worker = nullptr;
    // Makes OnPrepareForSleep ignore a signal that comes when no hold is wanted.
    bool armed = false;
    // For both descriptors -1 means not held.
    int block = -1;
    int delay = -1;
    guint sleepSignal = 0;
    // Borrowed from the worker and kept because the signal must be unsubscribed on the connection
    // that subscribed it.
    GDBusConnection* system = nullptr;
    // The desktop's inhibit: which one answered and how to let it go.
    std::string desktop;
    // The portal is released by closing this request object, the other two services by handing
    // back the cookie.
    std::string portalRequest;
    guint32 cookie = 0;
    // Boot time in ms at the last notice of a suspend; -1 when none is pending.
    std::int64_t suspendedAt = -1;
    // Only handed on to the loop: the count itself is the loop thread's.
    std::shared_ptr<std::uint64_t> resumes;

    void Take(std::vector<std::string>& held, std::vector<std::string>& errors);
    void Release();
    void TakeDelay(std::vector<std::string>& errors);
    void TakeDesktop(std::vector<std::string>& held, std::vector<std::string>& errors);
    void ReleaseDesktop();
    void OnPrepareForSleep(bool sleeping);
};

void LogindPowerHold::Locks::Take(std::vector<std::string>& held, std::vector<std::string>& errors) {
    armed = true;
    std::string error;
    system = worker->System(error);
    if (!system) {
        errors.push_back(error);
    } else {
        block = Inhibit(system, "block", error);
        if (block >= 0) held.push_back("logind-block");
        else errors.push_back(error);
        // A delay lock does not prevent sleep. It makes logind wait a while, so that
        // OnPrepareForSleep can run before the phone goes down.
        TakeDelay(errors);
        if (delay >= 0) held.push_back("logind-delay");
        // Subscribes only once per hold. The handler runs on the worker's context, the thread
        // default here, and gets a bare pointer to this object, so Release has to unsubscribe
        // before the object goes.
        if (!sleepSignal)
            sleepSignal = g_dbus_connection_signal_subscribe(
                system, kLogind, kLogindManager, "PrepareForSleep", kLogindPath, nullptr,
                G_DBUS_SIGNAL_FLAGS_NONE,
                [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* params,
                   gpointer self) {
                    gboolean sleeping = FALSE;
                    // The type is checked because g_variant_get must not be given a format that
                    // does not match. Other parameters leave sleeping false.
                    if (g_variant_is_of_type(params, G_VARIANT_TYPE("(b)"))) g_variant_get(params, "(b)", &sleeping);
                    static_cast<Locks*>(self)->OnPrepareForSleep(sleeping);
                },
                this, nullptr);
    }
    // Asked even when logind gave nothing: a desktop inhibit alone still counts as a lock held.
    TakeDesktop(held, errors);
}

void LogindPowerHold::Locks::TakeDelay(std::vector<std::string>& errors) {
    // Nothing to do while a lock is held, so this can be called both on arming and after a resume.
    if (delay >= 0 || !system) return;
    std::string error;
    delay = Inhibit(system, "delay", error);
    if (delay < 0) errors.push_back(error);
}

void LogindPowerHold::Locks::TakeDesktop(std::vector<std::string>& held, std::vector<std::string>& errors) {
    std::string error;
    GDBusConnection* session = worker->Session(error);
    if (!session) {
        errors.push_back(error);
        return;
    }
    // The portal and the session manager take the same flag value; the power management call has
    // no flags.
    const guint32 kSuspend = 4;
    // The portal: the lock lasts until its request is closed.
    GVariantBuilder options;
    // The builder needs no clearing, as g_variant_new consumes it through the a{sv} format.
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "reason", g_variant_new_string(kWhy));
    // The first service to answer wins and the function returns, so one Take gets at most one
    // desktop inhibit.
    if (GVariant* r = Call(session, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                           "org.freedesktop.portal.Inhibit", "Inhibit",
                           g_variant_new("(sua{sv})", "", kSuspend, &options), "(o)", error)) {
        const gchar* path = nullptr;
        // The &o format borrows the path from the reply, so it is copied before the reply is
        // released.
        g_variant_get(r, "(&o)", &path);
        portalRequest = path ? path : "";
        g_variant_unref(r);
        desktop = "portal";
        held.push_back(desktop);
        return;
    }
    // Failures are gathered here and reported as one error only if all three services refuse.
    std::string tried = "portal: " + error;
    if (GVariant* r = Call(session, "org.gnome.SessionManager", "/org/gnome/SessionManager",
                           "org.gnome.SessionManager", "Inhibit", g_variant_new("(susu)", kWho, 0u, kWhy, kSuspend),
                           "(u)", error)) {
        g_variant_get(r, "(u)", &cookie);
        g_variant_unref(r);
        desktop = "session-manager";
        held.push_back(desktop);
        return;
    }
    tried += "; session manager: " + error;
    if (GVariant* r = Call(session, "org.freedesktop.PowerManagement", "/org/freedesktop/PowerManagement/Inhibit",
                           "org.freedesktop.PowerManagement.Inhibit", "Inhibit", g_variant_new("(ss)", kWho, kWhy),
                           "(u)", error)) {
        g_variant_get(r, "(u)", &cookie);
        g_variant_unref(r);
        desktop = "power-management";
        held.push_back(desktop);
        return;
    }
    errors.push_back(tried + "; power management: " + error);
}

void LogindPowerHold::Locks::ReleaseDesktop() {
    std::string error, ignored;
    // With no desktop inhibit held, no session connection is opened just to let go of nothing.
    GDBusConnection* session = desktop.empty() ? nullptr : worker->Session(error);
    GVariant* r = nullptr;
    if (!session) {
    } else if (desktop == "portal") {
        r = Call(session, "org.freedesktop.portal.Desktop", portalRequest.c_str(), "org.freedesktop.portal.Request",
                 "Close", nullptr, nullptr, ignored);
    } else if (desktop == "session-manager") {
        r = Call(session, "org.gnome.SessionManager", "/org/gnome/SessionManager", "org.gnome.SessionManager",
                 "Uninhibit", g_variant_new("(u)", cookie), nullptr, ignored);
    } else if (desktop == "power-management") {
        r = Call(session, "org.freedesktop.PowerManagement", "/org/freedesktop/PowerManagement/Inhibit",
                 "org.freedesktop.PowerManagement.Inhibit", "UnInhibit", g_variant_new("(u)", cookie), nullptr,
                 ignored);
    }
    if (r) g_variant_unref(r);
    // Cleared whether or not the service replied, so a second release asks for nothing.
    desktop.clear();
    portalRequest.clear();
    cookie = 0;
}

// Can run twice, on disarming and again from the destructor; each handle is reset once released,
// so the second run finds nothing to do. Closing the descriptors is what ends the logind locks.
void LogindPowerHold::Locks::Release() {
    armed = false;
    for (int* fd : {&block, &delay}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
    if (sleepSignal && system) g_dbus_connection_signal_unsubscribe(system, sleepSignal);
    sleepSignal = 0;
    ReleaseDesktop();
}

void LogindPowerHold::Locks::OnPrepareForSleep(bool sleeping) {
    if (!armed) return;
    if (sleeping) {
        // Noted before the delay lock is closed, because the phone may suspend as soon as that
        // lock is gone.
        suspendedAt = BootTimeMs();
        // Our delay lock has done its work: let the suspend go ahead.
        if (delay >= 0) ::close(delay);
        delay = -1;
        outside::Post([] { Runtime::Get().log.Write("guard_suspended"); });
        return;
    }
    // Suspended at 100000 and back at 160000 gives 60000 ms asleep; a resume with no suspend noted
    // gives 0.
    const std::int64_t asleep = suspendedAt >= 0 ? BootTimeMs() - suspendedAt : 0;
    suspendedAt = -1;
    std::vector<std::string> errors;
    // The earlier delay lock was given up to let the suspend happen; the next suspend needs a new
    // one.
    TakeDelay(errors);
    // The copied pointer keeps the counter alive even if the LogindPowerHold is gone when the loop
    // runs this.
    outside::Post([asleep, resumes = resumes] {
        Runtime::Get().log.Write("guard_resumed", "\"asleep_ms\":" + std::to_string(asleep));
        // The guard was blind meanwhile; it fails safe.
        ++*resumes;
    });
}

LogindPowerHold::LogindPowerHold()
    : worker_(std::make_unique<BusWorker>()),
      locks_(std::make_shared<Locks>()),
      resumes_(std::make_shared<std::uint64_t>(0)) {
    locks_->worker = worker_.get();
    locks_->resumes = resumes_;
}

LogindPowerHold::~LogindPowerHold() {
    // The release queues behind any Take still waiting, so a lock taken late is let go too. The
    // job's own reference keeps Locks alive while it runs.
    std::shared_ptr<Locks> locks = locks_;
    worker_->Run([locks] { locks->Release(); });
    worker_.reset();  // runs the release, then stops
}

std::uint64_t LogindPowerHold::Resumes() const { return *resumes_; }

// Takes no lock of its own: the wish is passed to the device's observer, if there is one.
void LogindPowerHold::HoldDisplay(bool on) {
    if (auto* observer = Runtime::Get().device.observer) observer->OnScreenHold(on);
}

void LogindPowerHold::HoldAwake(bool on) {
    std::shared_ptr<Locks> locks = locks_;
    // Called before the job is queued. Each branch answers with one Post that passes true; the
    // suspend and resume notices, which follow no Begin, leave that argument out.
    outside::Begin();
    if (!on) {
        worker_->Run([locks] {
            locks->Release();
            outside::Post([] { Runtime::Get().log.Write("sleep_lock", "\"held\":false,\"locks\":[]"); }, true);
        });
        return;
    }
    worker_->Run([locks] {
        std::vector<std::string> held, errors;
        locks->Take(held, errors);
        // The lists are copied into the closure, since the worker's own are gone once the job
        // returns.
        outside::Post(
            [held, errors] {
                // With logind-block and portal held the fields read
                // "held":true,"locks":["logind-block","portal"]. Errors are added even when some
                // lock was obtained.
                std::string fields = std::string("\"held\":") + (held.empty() ? "false" : "true") +
                                     ",\"locks\":" + JsonList(held);
                if (!errors.empty()) fields += ",\"errors\":" + JsonList(errors);
                Runtime::Get().log.Write("sleep_lock", fields);
                // One lock of any kind is enough to keep this quiet; otherwise the first failure
                // is given as the reason.
                if (held.empty())
                    std::fprintf(stderr, "kelvora: no sleep lock (%s); the phone may suspend while guard mode is armed\n",
                                 errors.empty() ? "" : errors.front().c_str());
            },
            true);
    });
}

}  // namespace kv::phone
