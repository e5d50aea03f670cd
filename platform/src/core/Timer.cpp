/*
 * Puts a one-shot listener timer on top of the event loop. Construct must come before Start; the
 * listener is not owned and has to outlive a pending expiry.
 */
#include "core/Runtime.h"

#include <osp/base.h>

namespace Osp::Base::Runtime {

ITimerEventListener::~ITimerEventListener() = default;

Timer::Timer() = default;

// The queued task captures this, so it must not outlive the timer.
Timer::~Timer() { Cancel(); }

result Timer::Construct(const ITimerEventListener& listener) {
    if (listener_) return E_INVALID_STATE;
    listener_ = const_cast<ITimerEventListener*>(&listener);
    return E_SUCCESS;
}

result Timer::Start(int timeout) {
    kv::EventLoop* loop = kv::Runtime::Get().loop;
    if (!listener_ || !loop) return E_INVALID_STATE;
    if (timeout < 0) return E_INVALID_ARG;
    // A running timer is not restarted: each Start gives exactly one expiry.
    if (pending_ && loop->IsTimerPending(pending_)) return E_INVALID_STATE;
    pending_ = loop->AddTimer(timeout, [this] {
        // Cleared first, so the listener can call Start again from its callback.
        pending_ = 0;
        listener_->OnTimerExpired(*this);
    });
    return E_SUCCESS;
}

result Timer::Cancel() {
    kv::EventLoop* loop = kv::Runtime::Get().loop;
    if (pending_ && loop) loop->CancelTimer(pending_);
    pending_ = 0;
    return E_SUCCESS;
}

}  // namespace Osp::Base::Runtime
