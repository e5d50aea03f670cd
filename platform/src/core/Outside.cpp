/*
 * Passes tasks from other threads to the event loop and tracks calls still under way, with all
 * state in one Inbox behind its mutex. Begin records a call and how long it may hold time back,
 * End removes it and queues its result, and TakeInto empties the queue for the loop. Wake and post
 * functions run only after the lock is released, so they may call back into these functions.
 */
#include "core/Outside.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace kv::outside {

namespace {

using Clock = std::chrono::steady_clock;

struct Pending {
    Call id;
    // Past this moment Settle ignores the call, but the entry stays, so a late End still delivers
    // its task.
    Clock::time_point holdsUntil;
};

struct Inbox {
    std::mutex mutex;
    std::condition_variable settled;
    std::vector<Task> tasks;
    std::vector<Pending> pending;  // in the order begun
    Call next = 0;
    std::function<void()> wake;
};

Inbox& TheInbox() {
    static Inbox* inbox = new Inbox();  // outlives every thread that may post
    return *inbox;
}

// Caller holds the lock.
void Deliver(Inbox& in, Task task, std::function<void()>& wake) {
    if (task) in.tasks.push_back(std::move(task));
    // Copied under the lock, since SetWake may replace it at the same time.
    wake = in.wake;
}

void Notify(Inbox& in, const std::function<void()>& wake, bool posted) {
    // Signalled even without a task, as ending a call may be all that Settle is waiting for.
    in.settled.notify_all();
    if (posted && wake) wake();
}

}  // namespace

Call Begin(int holdMs) {
    Inbox& in = TheInbox();
    std::lock_guard<std::mutex> lock(in.mutex);
    const Call id = ++in.next;
    // A negative hold counts as 0, which never makes Settle wait.
    in.pending.push_back({id, Clock::now() + std::chrono::milliseconds(holdMs < 0 ? 0 : holdMs)});
    return id;
}

void Post(Task task) {
    Inbox& in = TheInbox();
    std::function<void()> wake;
    {
        std::lock_guard<std::mutex> lock(in.mutex);
        Deliver(in, std::move(task), wake);
    }
    Notify(in, wake, true);
}

void End(Call call, Task task) {
    Inbox& in = TheInbox();
    std::function<void()> wake;
    // Noted now, because the task is moved away before Notify needs the answer.
    const bool posted = static_cast<bool>(task);
    {
        std::lock_guard<std::mutex> lock(in.mutex);
        auto it = std::find_if(in.pending.begin(), in.pending.end(), [call](const Pending& p) { return p.id == call; });
        // A result for a device that has gone (Reset) must not reach the next one.
        if (it == in.pending.end()) return;
        // Removal and queuing share one lock, so Settle cannot see the call gone before its result
        // is there.
        in.pending.erase(it);
        Deliver(in, std::move(task), wake);
    }
    Notify(in, wake, posted);
}

bool Settle(int maxMs) {
    Inbox& in = TheInbox();
    std::unique_lock<std::mutex> lock(in.mutex);
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(maxMs);
    bool waited = false;
    for (;;) {
        const Clock::time_point now = Clock::now();
        // Sleeps until the nearest deadline, then looks again: with holds of 200 and 500 ms and
        // maxMs 300, it wakes at 200, finds the second call still holding, and gives up at 300.
        Clock::time_point next = until;
        bool holding = false;
        for (const Pending& p : in.pending)
            if (p.holdsUntil > now) {
                holding = true;
                next = std::min(next, p.holdsUntil);
            }
        if (!holding || now >= until) break;
        waited = true;
        in.settled.wait_until(lock, next);
    }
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
    // Tasks arriving during this loop wait for the next TakeInto.
    for (Task& t : tasks) post(std::move(t));
}

void SetWake(std::function<void()> wake) {
    Inbox& in = TheInbox();
    std::lock_guard<std::mutex> lock(in.mutex);
    in.wake = std::move(wake);
}

void Reset() {
    Inbox& in = TheInbox();
    // Declared outside the locked block, so the dropped tasks and whatever they captured are
    // destroyed after the lock is released.
    std::vector<Task> dropped;
    {
        std::lock_guard<std::mutex> lock(in.mutex);
        dropped.swap(in.tasks);
        // The call counter is not reset, so a late End cannot match a newer call.
        in.pending.clear();
        in.wake = nullptr;
    }
}

}  // namespace kv::outside
