/*
 * Runs queued closures one after another on a private thread that spins a GLib main loop, and
 * opens D-Bus connections there on demand. The constructor returns only once that thread has made
 * the context its default, callers hand over work with Run, and the destructor queues a quit
 * behind the earlier jobs and joins. The thread itself closes the cached connections as it ends.
 */
#include "device/phone/BusWorker.h"

#include <gio/gio.h>

#include <future>

namespace kv::phone {

namespace {

gboolean RunJob(gpointer data) {
    (*static_cast<std::function<void()>*>(data))();
    // Each job runs once; GLib then calls DropJob, which frees the closure.
    return G_SOURCE_REMOVE;
}

void DropJob(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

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
    // A connection the bus has closed is dropped and made anew.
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
    // The second call runs only if the first gave an address, so e holds at most one error.
    if (!slot) {
        error = std::string(system ? "system bus: " : "session bus: ") + (e ? e->message : "unknown error");
        if (e) g_error_free(e);
        return nullptr;
    }
    g_dbus_connection_set_exit_on_close(slot, FALSE);
    return slot;
}

}  // namespace kv::phone
