// How long the PIN keypad rests after wrong PINs, so that the 10 000 PINs
// cannot be tried one a second: after every fifth wrong PIN in a row it takes
// no digits for a while, 30 s the first time, twice as long each time after,
// at most 15 minutes. The right PIN starts the count over.
#pragma once

class PinLockout {
public:
    static constexpr int WRONG_PER_WAIT = 5;
    static constexpr long long FIRST_WAIT_MS = 30 * 1000;
    static constexpr long long LONGEST_WAIT_MS = 15 * 60 * 1000;

    // The wait the n-th wrong PIN in a row starts (0: none).
    static long long WaitAfter(int wrongInARow);

    PinLockout() = default;
    // As kept between runs: the wrong PINs in a row and when (ms on the
    // clock `now` is read from) the wait they started ends. An end further
    // off than that wait can last (a clock set back) counts from `now`.
    PinLockout(int wrongInARow, long long waitEndMs, long long nowMs);

    bool Waiting(long long nowMs) const { return nowMs < waitEnd; }
    // 0 when not waiting.
    long long RemainingMs(long long nowMs) const { return Waiting(nowMs) ? waitEnd - nowMs : 0; }
    // A wrong PIN, checked at `nowMs`; true when it starts a wait.
    bool Wrong(long long nowMs);
    void Right();

    int WrongInARow() const { return wrong; }
    long long WaitEndMs() const { return waitEnd; }

private:
    int wrong = 0;
    long long waitEnd = 0;
};

// The time left as the keypad shows it: whole minutes and seconds, rounded
// up, so "0:01" stays until the wait is over ("14:59", "0:30").
void FormatTimeLeft(long long remainingMs, char (&text)[16]);
