// The phone's one way to talk D-Bus. A BusWorker is a thread of its own for
// a backend's calls, so that no blocking call ever runs on the event loop:
// jobs run one at a time, in order, with the worker's GLib main context as
// the thread default (replies to asynchronous calls and signal handlers run
// there too). Results go back to the loop through kv::outside. The free
// functions below are the calls themselves: with a time-out, asynchronous,
// with file descriptors, a signal subscription, and the error as the peer
// named it.
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace kv::phone {

// A D-Bus error as the peer named it ("org.freedesktop.ModemManager1.Error....";
// the bus's own name for a time-out or a missing peer) and its text without
// GDBus's prefix.
// Whether a call failed because no program owns the name it was sent to:
// the service is not running (or went away).
inline bool NoOwner(const std::string& errorName) {
    return errorName == "org.freedesktop.DBus.Error.ServiceUnknown" ||
           errorName == "org.freedesktop.DBus.Error.NameHasNoOwner";
}

struct BusError {
    std::string name;
    std::string message;
    bool Failed() const { return !name.empty() || !message.empty(); }
    bool NoOwner() const { return phone::NoOwner(name); }
    // The text, else the name.
    std::string Text() const { return message.empty() ? name : message; }
};

// Reads `e` (null: no error) and frees it.
BusError TakeError(GError* e);

// Where a call goes: the peer's bus name, the object and the interface.
struct BusPeer {
    std::string name, path, iface;
};

// A blocking call (worker thread only); the reply, or null with `error`.
// `replyType` null takes any reply. With `fds` the reply's file descriptors
// come back there (the caller unrefs the list).
GVariant* CallSync(GDBusConnection* bus, const BusPeer& to, const char* method, GVariant* args, const char* replyType,
                   int timeoutMs, BusError& error, GUnixFDList** fds = nullptr);

// An asynchronous call: `done` runs on the calling thread's default context
// (the worker's) once it is answered, has failed, or was cancelled (then
// with the cancel's error). `reply` is null on failure; neither outlives
// the callback.
using Reply = std::function<void(GVariant* reply, const BusError& error)>;
void CallAsync(GDBusConnection* bus, const BusPeer& to, const char* method, GVariant* args, const char* replyType,
               int timeoutMs, GCancellable* cancel, Reply done);

// Subscribes to a signal (null filters match anything); `handler` runs on
// the thread default context of the subscribing thread. Returns the id for
// g_dbus_connection_signal_unsubscribe.
using SignalHandler = std::function<void(const std::string& path, const std::string& member, GVariant* params)>;
guint Subscribe(GDBusConnection* bus, const char* sender, const char* iface, const char* member, const char* path,
                const char* arg0, SignalHandler handler);

// Waiting for a signal inside a job: its handlers run on a context of its
// own, iterated only here, so that no other job of the worker runs meanwhile.
class SignalWait {
public:
    SignalWait();
    ~SignalWait();
    SignalWait(const SignalWait&) = delete;
    SignalWait& operator=(const SignalWait&) = delete;
    // Subscribe as above, with the handler on this wait's context.
    guint Subscribe(GDBusConnection* bus, const char* sender, const char* iface, const char* member, const char* path,
                    const char* arg0, SignalHandler handler);
    // Runs the context until `done` or `timeoutMs` of real time; false on time-out.
    bool Until(const std::function<bool()>& done, int timeoutMs);

private:
    GMainContext* context_;
    GDBusConnection* bus_ = nullptr;
    std::vector<guint> subscriptions_;
};

class BusWorker {
public:
    BusWorker();
    // Runs every job already queued, then stops.
    ~BusWorker();
    BusWorker(const BusWorker&) = delete;
    BusWorker& operator=(const BusWorker&) = delete;

    void Run(std::function<void()> job);

    // Runs `job` on the worker and waits up to `waitMs` of real time for its
    // answer; false when none came in time (the job still runs; its answer
    // is dropped).
    template <typename T>
    bool Ask(std::function<T()> job, int waitMs, T& answer) {
        auto promise = std::make_shared<std::promise<T>>();
        std::future<T> future = promise->get_future();
        Run([promise, job = std::move(job)] { promise->set_value(job()); });
        if (future.wait_for(std::chrono::milliseconds(waitMs)) != std::future_status::ready) return false;
        answer = future.get();
        return true;
    }

    // Worker thread only. The system or the session bus (as the environment
    // names them), connected on first use; null with `error` when none answers.
    GDBusConnection* System(std::string& error);
    GDBusConnection* Session(std::string& error);

private:
    GDBusConnection* Connect(bool system, GDBusConnection*& slot, std::string& error);

    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    GDBusConnection* system_ = nullptr;
    GDBusConnection* session_ = nullptr;
    std::thread thread_;
};

}  // namespace kv::phone
