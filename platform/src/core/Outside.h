// Work that runs off the event loop (a D-Bus call on its worker thread)
// hands its result back through here; the loop runs it as posted work. This
// is the one way off-loop work is settled: every call that will answer
// later is counted from Begin to its end, and device time waits for it (on
// the headless device) only as long as its hold allows. The one lock of the
// platform lives here.
#pragma once

#include <cstdint>
#include <functional>

namespace kv::outside {

using Task = std::function<void()>;
using Call = std::uint64_t;

// Real time a call holds device time back unless it says otherwise.
inline constexpr int kDefaultHoldMs = 30000;

// A call has started elsewhere; its result will come through End(call).
// On the headless device time does not pass while it is pending, for at most
// `holdMs` of real time (a peer that never answers does not stop time).
Call Begin(int holdMs);
// From any thread: runs `task` on the event loop (news no call waits for).
void Post(Task task);
// From any thread: ends `call`, and runs `task` (when given) on the loop.
// Ending a call twice, or one that Reset dropped, does nothing: its task is
// dropped.
void End(Call call, Task task = nullptr);
// Blocks until no pending call still holds time back (each has ended or
// outlived its hold), or `maxMs` of real time has passed. True when it had
// to wait or a result is waiting to be taken.
bool Settle(int maxMs = kDefaultHoldMs);
// The loop takes what has arrived (in arrival order).
void TakeInto(const std::function<void(Task)>& post);
// Called after each Post, from the posting thread: the window device wakes
// its event wait.
void SetWake(std::function<void()> wake);
// Drops what a finished device left behind.
void Reset();

}  // namespace kv::outside
