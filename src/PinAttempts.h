// The wrong PINs in a row that both PIN screens count, and the wait they
// impose (PinLockout): kept in the settings store as they happen, so that
// leaving the screen or restarting the application changes nothing. While a
// wait lasts the keypad's asterisk row shows the time left instead, redrawn
// each second by a timer of its own, and the keys rest dimmed.
#pragma once

#include <osp/base.h>
#include <osp/graphics.h>
#include <osp/ui.h>

#include <memory>

#include "PinLockout.h"
#include "SettingsStore.h"

class PinAttempts {
public:
    explicit PinAttempts(const SettingsStore& store);
    ~PinAttempts();
    PinAttempts(const PinAttempts&) = delete;
    PinAttempts& operator=(const PinAttempts&) = delete;

    // Takes up what is kept; `screen` is redrawn as the time left changes.
    void Load(Osp::Ui::Control& screen, Osp::Base::Runtime::ITimerEventListener& listener);
    // Digits typed now are not checked. A count unread so far is read first.
    bool Waiting();
    // A PIN that was checked and is wrong: counted, kept, maybe a wait.
    void Wrong();
    // The right PIN: the count starts over.
    void Right();
    // The screen's timer expiry: true when it was this one's.
    bool OnTimer(Osp::Base::Runtime::Timer& timer);
    // While waiting, over the asterisk row: how long until digits count again.
    void Draw(Osp::Graphics::Canvas& canvas) const;
    void Release();

    // Where the time left is drawn: over the row of PIN boxes.
    static const Osp::Graphics::Rectangle TIME_LEFT_RECT;

private:
    long long Now() const;
    // Takes up the kept count and wait; false when the store could not say.
    bool Read();
    void ReadIfUnread();
    // False when the store did not take it.
    bool Keep() const;
    void Tick();

    const SettingsStore& store;
    PinLockout lockout;
    // The kept count was read. Until it is, nothing is written over it: a
    // count started over on a busy moment would undo the waits.
    bool known = false;
    // The wall clock less the device ticks, taken once: times are kept on
    // the wall clock and measured on the ticks.
    long long wallOffsetMs = 0;
    Osp::Ui::Control* pScreen = nullptr;
    std::unique_ptr<Osp::Base::Runtime::Timer> pTickTimer;
};
