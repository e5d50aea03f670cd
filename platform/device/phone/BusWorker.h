// A thread of its own for the phone's D-Bus calls, so that no blocking call
// ever runs on the event loop. Jobs run one at a time, in order, with the
// worker's GLib main context as the thread default (signal handlers run there
// too); results go back to the loop through kv::outside.
#pragma once

#include <functional>
#include <string>
#include <thread>

typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;
typedef struct _GDBusConnection GDBusConnection;

namespace kv::phone {

class BusWorker {
public:
    BusWorker();
    // Runs every job already queued, then stops.
    ~BusWorker();
    BusWorker(const BusWorker&) = delete;
    BusWorker& operator=(const BusWorker&) = delete;

    void Run(std::function<void()> job);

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
