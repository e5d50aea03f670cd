#include "device/phone/BusWorker.h"

#include <gio/gunixfdlist.h>

#include <future>

namespace kv::phone {

namespace {

gboolean RunJob(gpointer data) {
    (*static_cast<std::function<void()>*>(data))();
    // Each job runs once; GLib then calls DropJob, which frees the closure.
    return G_SOURCE_REMOVE;
}

void DropJob(gpointer data) { delete static_cast<std::function<void()>*>(data); }

void OnReply(GObject* source, GAsyncResult* res, gpointer data) {
    std::unique_ptr<Reply> done(static_cast<Reply*>(data));
    GError* e = nullptr;
    GVariant* v = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), res, &e);
    const BusError error = TakeError(e);
    (*done)(v, error);
    if (v) g_variant_unref(v);
}

void OnSignal(GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar* member, GVariant* params,
              gpointer data) {
    (*static_cast<SignalHandler*>(data))(path ? path : "", member ? member : "", params);
}

void DropHandler(gpointer data) { delete static_cast<SignalHandler*>(data); }

}  // namespace

BusError TakeError(GError* e) {
    BusError out;
    if (!e) return out;
    if (g_error_matches(e, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) {
        out.name = "org.freedesktop.DBus.Error.Timeout";
    } else if (gchar* name = g_dbus_error_get_remote_error(e)) {
        out.name = name;
        g_free(name);
    }
    out.message = e->message ? e->message : "";
    // "GDBus.Error:name: text" -> "text"
    if (out.message.rfind("GDBus.Error:", 0) == 0) {
        const auto colon = out.message.find(": ");
        if (colon != std::string::npos) out.message = out.message.substr(colon + 2);
    }
    if (out.name.empty() && out.message.empty()) out.message = "unknown error";
    g_error_free(e);
    return out;
}

GVariant* CallSync(GDBusConnection* bus, const BusPeer& to, const char* method, GVariant* args, const char* replyType,
                   int timeoutMs, BusError& error, GUnixFDList** fds) {
    GError* e = nullptr;
    GVariant* r = g_dbus_connection_call_with_unix_fd_list_sync(
        bus, to.name.c_str(), to.path.c_str(), to.iface.c_str(), method, args,
        replyType ? G_VARIANT_TYPE(replyType) : nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, timeoutMs, nullptr, fds,
        nullptr, &e);
    if (!r) error = TakeError(e);
    return r;
}

void CallAsync(GDBusConnection* bus, const BusPeer& to, const char* method, GVariant* args, const char* replyType,
               int timeoutMs, GCancellable* cancel, Reply done) {
    g_dbus_connection_call(bus, to.name.c_str(), to.path.c_str(), to.iface.c_str(), method, args,
                           replyType ? G_VARIANT_TYPE(replyType) : nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
                           timeoutMs, cancel, &OnReply, new Reply(std::move(done)));
}

guint Subscribe(GDBusConnection* bus, const char* sender, const char* iface, const char* member, const char* path,
                const char* arg0, SignalHandler handler) {
    return g_dbus_connection_signal_subscribe(bus, sender, iface, member, path, arg0, G_DBUS_SIGNAL_FLAGS_NONE,
                                              &OnSignal, new SignalHandler(std::move(handler)), &DropHandler);
}

SignalWait::SignalWait() : context_(g_main_context_new()) {}

SignalWait::~SignalWait() {
    for (guint id : subscriptions_) g_dbus_connection_signal_unsubscribe(bus_, id);
    // The handlers are let go on this context.
    while (g_main_context_iteration(context_, FALSE)) {
    }
    if (bus_) g_object_unref(bus_);
    g_main_context_unref(context_);
}

guint SignalWait::Subscribe(GDBusConnection* bus, const char* sender, const char* iface, const char* member,
                            const char* path, const char* arg0, SignalHandler handler) {
    if (!bus_) bus_ = G_DBUS_CONNECTION(g_object_ref(bus));
    g_main_context_push_thread_default(context_);
    const guint id = phone::Subscribe(bus, sender, iface, member, path, arg0, std::move(handler));
    g_main_context_pop_thread_default(context_);
    subscriptions_.push_back(id);
    return id;
}

bool SignalWait::Until(const std::function<bool()>& done, int timeoutMs) {
    bool late = false;
    GSource* t = g_timeout_source_new(static_cast<guint>(timeoutMs > 0 ? timeoutMs : 0));
    g_source_set_callback(
        t,
        [](gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &late, nullptr);
    g_source_attach(t, context_);
    while (!done() && !late) g_main_context_iteration(context_, TRUE);
    g_source_destroy(t);
    g_source_unref(t);
    return done();
}

BusWorker::BusWorker() {
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    std::promise<void> started;
    auto ready = started.get_future();
    thread_ = std::thread([this, &started] {
        g_main_context_push_thread_default(context_);
        started.set_value();
        g_main_loop_run(loop_);
        // Connections made here go here: their last messages and signal
        // subscriptions belong to this context.
        for (GDBusConnection** c : {&system_, &session_}) {
            if (!*c) continue;
            g_dbus_connection_flush_sync(*c, nullptr, nullptr);
            g_dbus_connection_close_sync(*c, nullptr, nullptr);
            g_object_unref(*c);
            *c = nullptr;
        }
        // Runs what closing left ready, without waiting for more, while the context is still the
        // thread default.
        while (g_main_context_iteration(context_, FALSE)) {
        }
        g_main_context_pop_thread_default(context_);
    });
    ready.wait();
}

BusWorker::~BusWorker() {
    // The quit goes through the queue, so it can only run inside the loop; called directly it
    // could come before g_main_loop_run and be lost.
    Run([this] { g_main_loop_quit(loop_); });
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
}

// A call from the worker thread itself runs the job at once instead of queueing it.
void BusWorker::Run(std::function<void()> job) {
    g_main_context_invoke_full(context_, G_PRIORITY_DEFAULT, RunJob, new std::function<void()>(std::move(job)),
                               DropJob);
}

GDBusConnection* BusWorker::System(std::string& error) { return Connect(true, system_, error); }

GDBusConnection* BusWorker::Session(std::string& error) { return Connect(false, session_, error); }

GDBusConnection* BusWorker::Connect(bool system, GDBusConnection*& slot, std::string& error) {
    if (slot && !g_dbus_connection_is_closed(slot)) return slot;
    if (slot) {
        g_object_unref(slot);
        slot = nullptr;
    }
    GError* e = nullptr;
    // A connection of our own, not GIO's shared one: it ends with the worker.
    gchar* address = g_dbus_address_get_for_bus_sync(system ? G_BUS_TYPE_SYSTEM : G_BUS_TYPE_SESSION, nullptr, &e);
    if (address) {
        slot = g_dbus_connection_new_for_address_sync(
            address,
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &e);
        g_free(address);
    }
    if (!slot) {
        error = std::string(system ? "system bus: " : "session bus: ") + TakeError(e).Text();
        return nullptr;
    }
    g_dbus_connection_set_exit_on_close(slot, FALSE);
    return slot;
}

}  // namespace kv::phone
