// Work that runs off the event loop (a D-Bus call on its worker thread)
// hands its result back through here; the loop runs it as posted work. The
// one lock of the platform lives here.
#pragma once

#include <functional>

namespace kv::outside {

using Task = std::function<void()>;

// A call has started elsewhere; its result will come through Post. On the
// headless device time does not pass while one is pending (see Settle).
void Begin();
// From any thread: runs `task` on the event loop. `finished` ends a call
// counted by Begin.
void Post(Task task, bool finished = false);
// Blocks until every pending call has posted its result (or `maxMs` of real
// time has passed: a peer that never answers does not hang the device).
// True when it had to wait or a result is waiting to be taken.
bool Settle(int maxMs = 30000);
// The loop takes what has arrived (in arrival order).
void TakeInto(const std::function<void(Task)>& post);
// Called after each Post, from the posting thread: the window device wakes
// its event wait.
void SetWake(std::function<void()> wake);
// Drops what a finished device left behind.
void Reset();

}  // namespace kv::outside
