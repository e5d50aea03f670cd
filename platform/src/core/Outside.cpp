/*
 * Carries results from worker threads to the event loop through one mutex-guarded inbox. Begin
 * counts a call, Post queues its task and may end the count, and TakeInto empties the queue on
 * behalf of the loop. Settle sleeps on the count, not on the queue. Foreign callbacks run after
 * the lock is released, since they may call back in and the mutex is not recursive.
 */
#include "core/Outside.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace kv::outside {

namespace {

struct Inbox {
    std::mutex mutex;
    std::condition_variable settled;
    std::vector<Task> tasks;
    int pending = 0;
    std::function<void()> wake;
};

Inbox& TheInbox() {
    static Inbox* inbox = new Inbox();  // outlives every thread that may post
    return *inbox;
}

}  // namespace

void Begin() {
    Inbox& in = TheInbox();
    std::lock_guard<std::mutex> lock(in.mutex);
    ++in.pending;
}

void Post(Task task, bool finished) {
    Inbox& in = TheInbox();
    std::function<void()> wake;
    {
        std::lock_guard<std::mutex> lock(in.mutex);
        in.tasks.push_back(std::move(task));
        // Reset may have zeroed the count while a call was running; going below zero would keep
        // Settle from seeing 0.
        if (finished && in.pending > 0) --in.pending;
        wake = in.wake;
    }
    in.settled.notify_all();
    if (wake) wake();
}

bool Settle(int maxMs) {
    Inbox& in = TheInbox();
    std::unique_lock<std::mutex> lock(in.mutex);
    // Noted before the wait, which normally brings the count to 0. A timeout also returns true.
    const bool waited = in.pending > 0;
    in.settled.wait_for(lock, std::chrono::milliseconds(maxMs), [&] { return in.pending == 0; });
    return waited || !in.tasks.empty();
}

void TakeInto(const std::function<void(Task)>& post) {
    Inbox& in = TheInbox();
    std::vector<Task> tasks;
    {
        std::lock_guard<std::mutex> lock(in.mutex);
        if (in.tasks.empty()) return;
        tasks.swap(in.tasks);
    }
    for (Task& t : tasks) post(std::move(t));
}

void SetWake(std::function<void()> wake) {
    Inbox& in = TheInbox();
    std::lock_guard<std::mutex> lock(in.mutex);
    in.wake = std::move(wake);
}

void Reset() {
    Inbox& in = TheInbox();
    // Declared outside the locked block, so the dropped tasks are destroyed after the mutex is
    // released.
    std::vector<Task> dropped;
    {
        std::lock_guard<std::mutex> lock(in.mutex);
        dropped.swap(in.tasks);
        in.pending = 0;
        in.wake = nullptr;
    }
}

}  // namespace kv::outside
