/*
 * Runs posted tasks, due timers and deferred deletions for the main loop and for modal loops
 * nested inside it. Tasks and timers carry the depth they were made for, and a loop runs only
 * those at its own depth_ or deeper, so work of an outer level waits until the modal loop returns.
 * Loop alternates Drain, FireDueTimers and a Pump of the event source, and results from other
 * threads join the posted tasks in Drain.
 */
#include "core/Outside.h"
#include "core/Runtime.h"

#include <utility>

namespace kv {

std::uint64_t EventLoop::AddTimer(std::int64_t delayMs, Task task) { return AddTimerAt(depth_, delayMs, std::move(task)); }

std::uint64_t EventLoop::AddTimerAt(int depth, std::int64_t delayMs, Task task) {
    std::uint64_t handle = nextHandle_++;
    // Due times are absolute: at Now() 1000 a delay of 50 gives 1050, and a negative delay gives
    // 1000.
    timers_[handle] = TimerEntry{Now() + (delayMs > 0 ? delayMs : 0), handle, depth, std::move(task)};
    return handle;
}

void EventLoop::CancelTimer(std::uint64_t handle) { timers_.erase(handle); }

bool EventLoop::IsTimerPending(std::uint64_t handle) const { return timers_.count(handle) != 0; }

void EventLoop::Post(Task task) { PostAt(depth_, std::move(task)); }

void EventLoop::PostAt(int depth, Task task) { posted_.push_back(PostedTask{depth, std::move(task)}); }

void EventLoop::DeferDelete(Task destroy) {
    if (destroy) deferred_.push_back(std::move(destroy));
}

std::int64_t EventLoop::NextDue() const {
    std::int64_t best = -1;
    for (const auto& [handle, t] : timers_) {
        if (t.depth < depth_) continue;
        if (best < 0 || t.due < best) best = t.due;
    }
    return best;
}

// The slack counts from the earliest timer, not from one timer to the next: dues of 100, 108 and
// 115 with a slack of 10 give 108.
std::int64_t EventLoop::NextDueWithin(std::int64_t slackMs) const {
    const std::int64_t first = NextDue();
    if (first < 0) return -1;
    std::int64_t last = first;
    for (const auto& [handle, t] : timers_)
        if (t.depth >= depth_ && t.due <= first + slackMs && t.due > last) last = t.due;
    return last;
}

void EventLoop::FireDueTimers() {
    while (!quit_) {
        const std::int64_t now = Now();
        auto best = timers_.end();
        for (auto it = timers_.begin(); it != timers_.end(); ++it) {
            const TimerEntry& t = it->second;
            if (t.depth < depth_ || t.due > now) continue;
            // Handles grow with each start, so the map order breaks ties.
            if (best == timers_.end() || t.due < best->second.due) best = it;
        }
        if (best == timers_.end()) return;
        // The entry goes before the task runs, so the task may add or cancel timers freely; the
        // search then starts afresh.
        Task task = std::move(best->second.task);
        timers_.erase(best);
        task();
        Drain();
    }
}

bool EventLoop::RunOnePosted() {
    for (auto it = posted_.begin(); it != posted_.end(); ++it) {
        if (it->depth < depth_) continue;
        // Moved out and erased first, because the task may post more and so invalidate the
        // iterator.
        Task task = std::move(it->task);
        posted_.erase(it);
        task();
        return true;
    }
    return false;
}

void EventLoop::DeleteDeferred() {
    while (!deferred_.empty()) {
        // A destroy task may defer further deletions; they land in the emptied deferred_ and form
        // the next batch.
        std::vector<Task> batch;
        batch.swap(deferred_);
        for (Task& destroy : batch) destroy();
    }
}

void EventLoop::Drain() {
    for (;;) {
        outside::TakeInto([this](Task t) { Post(std::move(t)); });
        while (RunOnePosted()) {
        }
        // A modal loop runs inside an outer callback that may still be using the object, so
        // deletions wait for depth 0.
        if (depth_ == 0) DeleteDeferred();
        if (renderPending_ && renderHook) {
            // Cleared before the hook, so that a request made while drawing survives.
            renderPending_ = false;
            renderHook();
            // A draw may post work; a draw that only asks for another draw
            // waits for the next turn of the loop.
            bool more = false;
            for (const auto& p : posted_) more = more || p.depth >= depth_;
            if (more) continue;
        }
        return;
    }
}

void EventLoop::Loop(IEventSource& source, const std::function<bool()>& done) {
    for (;;) {
        Drain();
        if (quit_ || (done && done())) return;
        FireDueTimers();
        // A timer may just have met the condition; without this check Pump could wait for an event
        // nobody needs.
        if (quit_ || (done && done())) return;
        if (!source.Pump(*this, NextDue())) {
            quit_ = true;
            return;
        }
        FireDueTimers();
    }
}

void EventLoop::Run(IEventSource& source) {
    Loop(source, {});
    // Whatever the last callbacks left behind.
    const int saved = depth_;
    // At depth 0 the leftover tasks of deeper levels qualify too.
    depth_ = 0;
    while (RunOnePosted()) {
    }
    DeleteDeferred();
    depth_ = saved;
}

void EventLoop::RunModal(IEventSource& source, const std::function<void()>& setup,
                         const std::function<bool()>& done) {
    // Raised before setup, so that what setup posts or starts belongs to the modal level.
    ++depth_;
    if (setup) setup();
    Loop(source, done);
    // Work of the closed level that never ran is dropped with it.
    for (auto it = timers_.begin(); it != timers_.end();) {
        if (it->second.depth >= depth_) it = timers_.erase(it);
        else ++it;
    }
    --depth_;
    RequestRender();
}

void EventLoop::FlushDeferredDeletes() { DeleteDeferred(); }

}  // namespace kv
