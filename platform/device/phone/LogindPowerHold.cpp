/*
 * Takes and releases the sleep locks of guard mode over D-Bus and notices suspends that happen in
 * spite of them. HoldAwake queues the work on the bus worker, where Locks keeps the descriptors,
 * the desktop's cookie or request and the signal subscription; the outcome returns to the loop
 * through kv::outside and is logged there. PrepareForSleep drives the other path: going to sleep
 * gives up the delay lock, and waking takes a new one and raises the resume count. Only the loop
 * touches that count, so it needs no lock.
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

const BusPeer kLogind{"org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager"};
const BusPeer kPortal{"org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                      "org.freedesktop.portal.Inhibit"};
const BusPeer kSessionManager{"org.gnome.SessionManager", "/org/gnome/SessionManager", "org.gnome.SessionManager"};
const BusPeer kPowerManagement{"org.freedesktop.PowerManagement", "/org/freedesktop/PowerManagement/Inhibit",
                               "org.freedesktop.PowerManagement.Inhibit"};
constexpr const char* kWho = "Kelvora";
constexpr const char* kAppId = "org.kelvora.Kelvora";
constexpr const char* kWhy = "Guard mode is armed";
constexpr int kCallTimeoutMs = 5000;
// The portal's and the session manager's flags: suspending, and going idle
// (which is how Phosh and Plasma Mobile suspend an idle phone; the session
// manager is asked for both).
constexpr guint32 kSuspend = 4;
// The two are bits that combine: the session manager gets 4 | 8 = 12, the portal 4 alone.
constexpr guint32 kIdle = 8;

// CLOCK_BOOTTIME goes on counting while the system is suspended, which CLOCK_MONOTONIC does not,
// so the difference of two readings includes the sleep itself. 12 s and 345678901 ns give 12345.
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
    // Returns a descriptor the caller must close, or -1 with the reason in error.
    BusError e;
    GUnixFDList* fds = nullptr;
    GVariant* r = CallSync(bus, kLogind, "Inhibit", g_variant_new("(ssss)", "sleep", kWho, kWhy, mode), "(h)",
                           kCallTimeoutMs, e, &fds);
    if (!r) {
        error = "logind " + std::string(mode) + ": " + e.Text();
        return -1;
    }
    // The "h" in the reply is not a descriptor but an index into the list that came with the
    // message.
    gint32 index = -1;
    g_variant_get(r, "(h)", &index);
    g_variant_unref(r);
    GError* fdError = nullptr;
    // g_unix_fd_list_get duplicates the descriptor, so it stays open after the list is released
    // below.
    const int fd = fds ? g_unix_fd_list_get(fds, index, &fdError) : -1;
    if (fds) g_object_unref(fds);
    if (fd < 0) {
        const BusError why = TakeError(fdError);
        error = "logind " + std::string(mode) + ": no lock handed back" + (why.Failed() ? ": " + why.Text() : "");
    }
    return fd;
}

// The caller owns the reply and must unref it. On null the reason is in error; on success error
// keeps whatever it held before.
GVariant* Call(GDBusConnection* bus, const BusPeer& to, const char* method, GVariant* args, const char* replyType,
               std::string& error) {
    BusError e;
    GVariant* r = CallSync(bus, to, method, args, replyType, kCallTimeoutMs, e);
    if (!r) error = e.Text();
    return r;
}

// The object path the portal gives the request for `token` (its documented
// form), so that its Response is listened for before it can be sent.
std::string PortalRequestPath(GDBusConnection* bus, const std::string& token) {
    // A connection named ":1.42" with token "kelvora1" gives ".../request/1_42/kelvora1": the
    // colon is dropped and dots become underscores, since an object path allows neither.
    std::string sender = g_dbus_connection_get_unique_name(bus);
    if (!sender.empty() && sender[0] == ':') sender.erase(0, 1);
    for (char& c : sender)
        if (c == '.') c = '_';
    return "/org/freedesktop/portal/desktop/request/" + sender + "/" + token;
}

}  // namespace

// Everything here is touched on the worker thread only.
struct LogindPowerHold::Locks {
    BusWorker* worker = nullptr;
    bool armed = false;
    // For both descriptors -1 means the lock is not held.
    int block = -1;
    int delay = -1;
    guint sleepSignal = 0;
    GDBusConnection* system = nullptr;
    // The desktop's inhibit: which one answered and how to let it go.
    std::string desktop;
    // Used only when the portal answered; the other two services are released by cookie.
    std::string portalRequest;
    guint32 cookie = 0;
    // Goes up with each portal attempt and is not reset on release, so a late Response to an
    // earlier request has a different path.
    unsigned portalTokens = 0;
    // Boot time at which the suspend was announced, or -1 when none is pending.
    std::int64_t suspendedAt = -1;
    // Only handed on to the loop: the count itself is the loop thread's.
    std::shared_ptr<std::uint64_t> resumes;

    void Take(std::vector<std::string>& held, std::vector<std::string>& errors);
    void Release();
    void TakeDelay(std::vector<std::string>& errors);
    void TakeDesktop(std::vector<std::string>& held, std::vector<std::string>& errors);
    bool TakePortal(std::string& error);
    void ReleaseDesktop();
    void OnPrepareForSleep(bool sleeping);
};

// Tries the system bus and the session bus independently and gathers what was obtained in held and
// what failed in errors, so a partial success is reported with both.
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
        TakeDelay(errors);
        if (delay >= 0) held.push_back("logind-delay");
        // One subscription serves the whole armed period. The handler captures this object by
        // plain pointer, so Release has to unsubscribe before the Locks go away.
        if (!sleepSignal)
            sleepSignal = Subscribe(system, kLogind.name.c_str(), kLogind.iface.c_str(), "PrepareForSleep",
                                    kLogind.path.c_str(), nullptr,
                                    [this](const std::string&, const std::string&, GVariant* params) {
                                        gboolean sleeping = FALSE;
                                        if (g_variant_is_of_type(params, G_VARIANT_TYPE("(b)")))
                                            g_variant_get(params, "(b)", &sleeping);
                                        OnPrepareForSleep(sleeping);
                                    });
    }
    // Outside the branch above because it needs only the session bus: the desktop may still answer
    // when logind cannot be reached.
    TakeDesktop(held, errors);
}

// Does nothing while a delay lock is held or without a system bus. It is used on arming and again
// after each wake-up, since the lock is given up for the suspend.
void LogindPowerHold::Locks::TakeDelay(std::vector<std::string>& errors) {
    if (delay >= 0 || !system) return;
    std::string error;
    delay = Inhibit(system, "delay", error);
    if (delay < 0) errors.push_back(error);
}

// Asks three services in turn and stops at the first that agrees, so at most one desktop inhibit
// is recorded and ReleaseDesktop has one thing to undo. Refusals are reported only when all three
// fail, joined into a single entry.
void LogindPowerHold::Locks::TakeDesktop(std::vector<std::string>& held, std::vector<std::string>& errors) {
    std::string error;
    GDBusConnection* session = worker->Session(error);
    if (!session) {
        errors.push_back(error);
        return;
    }
    // The session manager's own inhibit is what the shell's idle suspend obeys.
    if (GVariant* r = Call(session, kSessionManager, "Inhibit",
                           g_variant_new("(susu)", kAppId, 0u, kWhy, kSuspend | kIdle), "(u)", error)) {
        g_variant_get(r, "(u)", &cookie);
        g_variant_unref(r);
        desktop = "session-manager";
        held.push_back(desktop);
        return;
    }
    // Kept aside because the next attempts overwrite error.
    std::string tried = "session manager: " + error;
    if (TakePortal(error)) {
        held.push_back(desktop);
        return;
    }
    tried += "; portal: " + error;
    if (GVariant* r = Call(session, kPowerManagement, "Inhibit", g_variant_new("(ss)", kWho, kWhy), "(u)", error)) {
        g_variant_get(r, "(u)", &cookie);
        g_variant_unref(r);
        desktop = "power-management";
        held.push_back(desktop);
        return;
    }
    errors.push_back(tried + "; power management: " + error);
}

// Returns true only after a Response with code 0. On success the request's path is remembered,
// because closing that request is how the inhibit is released.
bool LogindPowerHold::Locks::TakePortal(std::string& error) {
    GDBusConnection* session = worker->Session(error);
    if (!session) return false;
    // The portal hands back its request before its backend has acted; only
    // the request's Response says whether the lock is held.
    const std::string token = "kelvora" + std::to_string(++portalTokens);
    const std::string path = PortalRequestPath(session, token);
    // -1 stands for no answer yet. The handler shares ownership of the value instead of pointing
    // into this stack frame.
    auto response = std::make_shared<int>(-1);
    SignalWait wait;
    // Subscribed before the call goes out; a Response sent right after the reply could otherwise
    // be missed and the wait would run to its time-out.
    wait.Subscribe(session, kPortal.name.c_str(), "org.freedesktop.portal.Request", "Response", path.c_str(), nullptr,
                   [response](const std::string&, const std::string&, GVariant* p) {
                       // A Response of an unexpected shape keeps this 2 and so counts as refused,
                       // not as a lock.
                       guint32 code = 2;
                       if (g_variant_is_of_type(p, G_VARIANT_TYPE("(ua{sv})")))
                           g_variant_get(p, "(u@a{sv})", &code, nullptr);
                       *response = static_cast<int>(code);
                   });
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "reason", g_variant_new_string(kWhy));
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    GVariant* r = Call(session, kPortal, "Inhibit", g_variant_new("(sua{sv})", "", kSuspend, &options), "(o)",
                       error);
    const bool asked = r != nullptr;
    std::string request = path;
    if (asked) {
        const gchar* handed = nullptr;
        g_variant_get(r, "(&o)", &handed);
        if (handed) request = handed;
        g_variant_unref(r);
        // The subscription listens on the computed path, so waiting would be pointless if the
        // portal chose another one.
        if (request != path) {
            error = "the portal's request is not where it was asked for";
        } else if (!wait.Until([&] { return *response >= 0; }, kCallTimeoutMs)) {
            error = "no response from its backend";
        } else if (*response != 0) {
            error = *response == 1 ? "cancelled" : "refused by its backend";
        }
    }
    if (!asked || *response != 0) {
        // A request left open after a time-out is closed, so nothing is held
        // that the log does not name.
        if (asked && *response < 0) {
            std::string ignored;
            if (GVariant* c = Call(session, {kPortal.name, request, "org.freedesktop.portal.Request"}, "Close", nullptr,
                                   nullptr, ignored))
                g_variant_unref(c);
        }
        return false;
    }
    portalRequest = request;
    desktop = "portal";
    return true;
}

// Undoes the inhibit with the service named in desktop, each in its own way. The record is cleared
// whether or not the call succeeds, so a second release makes no further call.
void LogindPowerHold::Locks::ReleaseDesktop() {
    std::string error, ignored;
    GDBusConnection* session = desktop.empty() ? nullptr : worker->Session(error);
    GVariant* r = nullptr;
    if (!session) {
    } else if (desktop == "portal") {
        r = Call(session, {kPortal.name, portalRequest, "org.freedesktop.portal.Request"}, "Close", nullptr, nullptr,
                 ignored);
    } else if (desktop == "session-manager") {
        r = Call(session, kSessionManager, "Uninhibit", g_variant_new("(u)", cookie), nullptr, ignored);
    } else if (desktop == "power-management") {
        r = Call(session, kPowerManagement, "UnInhibit", g_variant_new("(u)", cookie), nullptr, ignored);
    }
    if (r) g_variant_unref(r);
    desktop.clear();
    portalRequest.clear();
    cookie = 0;
}

// May run when nothing is held, as when HoldAwake(false) is followed by destruction: each part is
// reset to its empty value and then skipped.
void LogindPowerHold::Locks::Release() {
    // Cleared first, so a sleep signal handled after this takes no new delay lock.
    armed = false;
    for (int* fd : {&block, &delay}) {
        // Closing the descriptor is itself the release; logind needs no call for it.
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
    if (sleepSignal && system) g_dbus_connection_signal_unsubscribe(system, sleepSignal);
    sleepSignal = 0;
    ReleaseDesktop();
}

// Logind sends this signal twice for a suspend: true before it and false after waking.
void LogindPowerHold::Locks::OnPrepareForSleep(bool sleeping) {
    if (!armed) return;
    if (sleeping) {
        suspendedAt = BootTimeMs();
        // Our delay lock has done its work: let the suspend go ahead.
        if (delay >= 0) ::close(delay);
        delay = -1;
        outside::Post([] { Runtime::Get().log.Write("guard_suspended"); });
        return;
    }
    // A suspend announced at 1000 ms with the wake-up at 61000 gives 60000. A wake-up with no
    // announcement on record is logged as 0.
    const std::int64_t asleep = suspendedAt >= 0 ? BootTimeMs() - suspendedAt : 0;
    suspendedAt = -1;
    std::vector<std::string> errors;
    TakeDelay(errors);
    // The counter's shared pointer is copied into the task, so the increment stays valid even if
    // the Locks are gone when the loop runs it.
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
    std::shared_ptr<Locks> locks = locks_;
    // The job's own reference keeps the Locks alive until the release has run, and the worker they
    // point to is destroyed only afterwards.
    worker_->Run([locks] { locks->Release(); });
    worker_.reset();  // runs the release, then stops
}

std::uint64_t LogindPowerHold::Resumes() const { return *resumes_; }

void LogindPowerHold::HoldDisplay(bool on) {
    if (auto* observer = Runtime::Get().device.observer) observer->OnScreenHold(on);
}

void LogindPowerHold::HoldAwake(bool on) {
    std::shared_ptr<Locks> locks = locks_;
    // Begun here, before the job is queued, so that device time already waits while the bus calls
    // are under way.
    const outside::Call call = outside::Begin(outside::kDefaultHoldMs);
    if (!on) {
        worker_->Run([locks, call] {
            locks->Release();
            outside::End(call, [] { Runtime::Get().log.Write("sleep_lock", "\"held\":false,\"locks\":[]"); });
        });
        return;
    }
    worker_->Run([locks, call] {
        std::vector<std::string> held, errors;
        locks->Take(held, errors);
        // The task carries copies of both lists, because the originals end with the worker's job.
        outside::End(
            call,
            [held, errors] {
                std::string fields = std::string("\"held\":") + (held.empty() ? "false" : "true") +
                                     ",\"locks\":" + JsonList(held);
                if (!errors.empty()) fields += ",\"errors\":" + JsonList(errors);
                Runtime::Get().log.Write("sleep_lock", fields);
                if (held.empty())
                    std::fprintf(stderr, "kelvora: no sleep lock (%s); the phone may suspend while guard mode is armed\n",
                                 errors.empty() ? "" : errors.front().c_str());
            });
    });
}

}  // namespace kv::phone
