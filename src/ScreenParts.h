// Small pieces the screens share when they build and take down their popups.
#pragma once

#include <osp/base.h>
#include <osp/controls.h>
#include <osp/graphics.h>
#include <osp/ui.h>

// Deletes what `p` owns and leaves it null, so a second release is harmless.
template <typename T>
void DeleteAndClear(T*& p) {
    delete p;
    p = nullptr;
}

// A text button that reports `actionId` to `listener`; the caller adds it to
// a container, which then owns it.
Osp::Ui::Controls::Button* MakeButton(const Osp::Graphics::Rectangle& rect, const wchar_t* text, int actionId,
                                      const Osp::Ui::IActionEventListener& listener);

// Stops `timer` if it is counting, deletes it and leaves it null.
void CancelAndDelete(Osp::Base::Runtime::Timer*& timer);

// A fresh timer for `listener` in place of the old one, already counting `ms`.
void Restart(Osp::Base::Runtime::Timer*& timer, Osp::Base::Runtime::ITimerEventListener& listener, int ms);
