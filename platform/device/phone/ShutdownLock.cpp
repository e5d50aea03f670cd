/*
 * Holds a logind delay lock while armed, so that news of a coming power-off can go out before the
 * machine stops. Arm reads logind's limit, subscribes to PrepareForShutdown and takes the lock.
 * OnPrepare reports through `tell_` and starts a timer. LetGo closes the descriptor, which is what
 * releases the lock; it is reached from MayProceed, from that timer, from a called-off shutdown
 * and from Disarm. An `fd_` of -1 means no lock is held.
 */
#include "device/phone/ShutdownLock.h"

#include "device/phone/BusWorker.h"

#include <gio/gunixfdlist.h>

#include <algorithm>
#include <unistd.h>

namespace kv::phone {

namespace {

const BusPeer kLogind{"org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager"};
constexpr int kCallTimeoutMs = 3000;
// logind's own default for InhibitDelayMaxSec.
constexpr std::int64_t kDefaultDelayMaxMs = 5000;

}  // namespace

ShutdownLock::~ShutdownLock() { Disarm(); }

// With the default limit of 5000 ms this gives 4000; a limit of 2000 gives 1600, and 30000 gives
// 29000.
std::int64_t ShutdownLock::LetGoAfterMs(std::int64_t delayMaxMs) {
    return delayMaxMs - std::min<std::int64_t>(1000, delayMaxMs / 5);
}

// The content of the reply is not read: an answer to CanPowerOff shows that logind is there. No
// lock is taken yet.
bool ShutdownLock::Probe(GDBusConnection* bus, std::string& why) {
    BusError e;
    GVariant* r = CallSync(bus, kLogind, "CanPowerOff", nullptr, "(s)", kCallTimeoutMs, e);
    if (!r) {
        why = ServiceWhy("logind", e);
        return false;
    }
    g_variant_unref(r);
    return true;
}

void ShutdownLock::Arm(GDBusConnection* bus, Tell tell) {
    Disarm();
    bus_ = bus;
    tell_ = std::move(tell);
    delayMaxMs_ = kDefaultDelayMaxMs;
    told_ = false;
    if (GVariant* v = GetProperty(bus_, kLogind.name, kLogind.path, kLogind.iface.c_str(), "InhibitDelayMaxUSec")) {
        // The property is in microseconds: 5000000 becomes 5000. After a failed read or another
        // type the default stays.
        if (g_variant_is_of_type(v, G_VARIANT_TYPE_UINT64)) delayMaxMs_ = g_variant_get_uint64(v) / 1000;
        g_variant_unref(v);
    }
    subscription_ = Subscribe(bus_, kLogind.name.c_str(), kLogind.iface.c_str(), "PrepareForShutdown",
                              kLogind.path.c_str(), nullptr, [this](const std::string&, const std::string&, GVariant* p) {
                                  gboolean starting = FALSE;
                                  if (g_variant_is_of_type(p, G_VARIANT_TYPE("(b)"))) g_variant_get(p, "(b)", &starting);
                                  OnPrepare(starting);
                              });
    Take();
}

void ShutdownLock::Take() {
    if (fd_ >= 0 || !bus_) return;
    BusError e;
    GUnixFDList* fds = nullptr;
    GVariant* r = CallSync(bus_, kLogind, "Inhibit",
                           g_variant_new("(ssss)", "shutdown", "Kelvora", "Guard mode is armed: telling the contacts",
                                         "delay"),
                           "(h)", kCallTimeoutMs, e, &fds);
    if (!r) return;
    gint32 index = -1;
    g_variant_get(r, "(h)", &index);
    g_variant_unref(r);
    if (fds) {
        // g_unix_fd_list_get duplicates the descriptor, so the lock outlives the list freed below
        // and must be closed by LetGo. On failure it returns -1, the same as holding no lock.
        fd_ = g_unix_fd_list_get(fds, index, nullptr);
        g_object_unref(fds);
    }
}

void ShutdownLock::LetGo() {
    if (deadline_) {
        g_source_destroy(deadline_);
        g_source_unref(deadline_);
        deadline_ = nullptr;
    }
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void ShutdownLock::OnPrepare(bool starting) {
    if (!tell_) return;
    if (!starting) {
        // Called off: ready for the next one.
        told_ = false;
        LetGo();
        Take();
        return;
    }
    if (told_) return;
    told_ = true;
    tell_("power-off");
    if (fd_ < 0 || deadline_) return;
    deadline_ = g_timeout_source_new(static_cast<guint>(std::max<std::int64_t>(0, LetGoAfterMs(delayMaxMs_))));
    g_source_set_callback(
        deadline_,
        [](gpointer self) -> gboolean {
            auto* lock = static_cast<ShutdownLock*>(self);
            // The source is dropped here first, so that LetGo finds no deadline and does not
            // destroy and unref it a second time.
            g_source_unref(lock->deadline_);
            lock->deadline_ = nullptr;
            lock->LetGo();
            return G_SOURCE_REMOVE;
        },
        this, nullptr);
    g_source_attach(deadline_, g_main_context_get_thread_default());
}

void ShutdownLock::MayProceed() {
    // Only a power-off under way is let go; the lock stays for the next.
    if (told_) LetGo();
}

void ShutdownLock::Disarm() {
    LetGo();
    if (subscription_ && bus_) g_dbus_connection_signal_unsubscribe(bus_, subscription_);
    subscription_ = 0;
    tell_ = nullptr;
}

}  // namespace kv::phone
