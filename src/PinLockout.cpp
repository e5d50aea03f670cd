#include "PinLockout.h"

#include <climits>
#include <cstdio>

long long PinLockout::WaitAfter(int wrongInARow) {
    if (wrongInARow < WRONG_PER_WAIT || wrongInARow % WRONG_PER_WAIT != 0) return 0;
    long long wait = FIRST_WAIT_MS;
    for (int n = wrongInARow / WRONG_PER_WAIT; n > 1 && wait < LONGEST_WAIT_MS; --n) wait *= 2;
    return wait < LONGEST_WAIT_MS ? wait : LONGEST_WAIT_MS;
}

PinLockout::PinLockout(int wrongInARow, long long waitEndMs, long long nowMs)
    : wrong(wrongInARow < 0 ? 0 : wrongInARow) {
    // The longest wait this count can be in: the one its last fifth started.
    const long long longest = WaitAfter(wrong - wrong % WRONG_PER_WAIT);
    if (longest == 0 || waitEndMs <= nowMs) return;
    waitEnd = waitEndMs - nowMs > longest ? nowMs + longest : waitEndMs;
}

bool PinLockout::Wrong(long long nowMs) {
    if (wrong < INT_MAX) ++wrong;
    const long long wait = WaitAfter(wrong);
    if (wait == 0) return false;
    waitEnd = nowMs + wait;
    return true;
}

void PinLockout::Right() {
    wrong = 0;
    waitEnd = 0;
}

void FormatTimeLeft(long long remainingMs, char (&text)[16]) {
    // No wait is longer than a quarter hour; the clamp only keeps the text short.
    constexpr long long kMostSeconds = 999 * 60 + 59;
    long long seconds = remainingMs <= 0 ? 0 : (remainingMs + 999) / 1000;
    if (seconds > kMostSeconds) seconds = kMostSeconds;
    std::snprintf(text, sizeof text, "%d:%02d", static_cast<int>(seconds / 60), static_cast<int>(seconds % 60));
}
