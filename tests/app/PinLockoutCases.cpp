// The wait after wrong PINs, by table.
#include "PinLockout.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The wait is 30000 ms doubled for each further five, so 25 gives 480000; 30 would give 960000 and
// is cut to 900000. 2147483645 is also a multiple of five, so the doubling must not overflow on
// huge counts, and -5 must not pass for one.
TEST(PinLockout, EveryFifthWrongPinWaitsTwiceAsLongAsTheOneBeforeUpToAQuarterHour) {
    const struct {
        int wrong;
        long long waitMs;
    } cases[] = {
        {0, 0},         {1, 0},         {4, 0},          {5, 30000},      {6, 0},
        {9, 0},         {10, 60000},    {15, 120000},    {20, 240000},    {25, 480000},
        {30, 900000},   {35, 900000},   {1000, 900000},  {2147483645, 900000}, {-5, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(PinLockout::WaitAfter(c.wrong), c.waitMs) << c.wrong << " wrong";
}

TEST(PinLockout, AWaitStartsAtTheFifthWrongPinAndEndsOnTime) {
    PinLockout lockout;
    for (int i = 1; i <= 4; ++i) EXPECT_FALSE(lockout.Wrong(i * 1000));
    EXPECT_FALSE(lockout.Waiting(4000));
    EXPECT_TRUE(lockout.Wrong(5000));
    EXPECT_TRUE(lockout.Waiting(5000));
    // The wait ends at 5000 + 30000 = 35000, and that millisecond is already outside it.
    EXPECT_EQ(lockout.RemainingMs(5000), 30000);
    EXPECT_EQ(lockout.RemainingMs(34999), 1);
    EXPECT_FALSE(lockout.Waiting(35000));
    EXPECT_EQ(lockout.RemainingMs(35000), 0);
    // A wait running out leaves the count alone; only that lets the next one come at ten and be
    // longer.
    EXPECT_EQ(lockout.WrongInARow(), 5);
    // Four more go by without a wait, the tenth waits twice as long.
    for (int i = 6; i <= 9; ++i) EXPECT_FALSE(lockout.Wrong(35000 + i));
    EXPECT_TRUE(lockout.Wrong(40000));
    EXPECT_EQ(lockout.WaitEndMs(), 100000);
    // The wait would have run to 100000, so the right PIN has to clear the end time along with the
    // count.
    lockout.Right();
    EXPECT_EQ(lockout.WrongInARow(), 0);
    EXPECT_FALSE(lockout.Waiting(40001));
}

TEST(PinLockout, WhatWasKeptBetweenRunsGoesOnAndAClockSetBackWaitsNoLonger) {
    const struct {
        const char* name;
        int wrong;
        long long endMs, nowMs;
        long long remainingMs;
    } cases[] = {
        {"the rest of a wait", 5, 100000, 90000, 10000},
        {"a wait that is over", 5, 100000, 100000, 0},
        {"no wait at four wrong", 4, 100000, 90000, 0},
        {"after the tenth: a minute at most", 12, 10000000, 0, 60000},
        {"the clock set back an hour", 5, 3700000, 100000, 30000},
        {"nothing kept", 0, 0, 5000, 0},
        {"a negative count", -3, 100000, 0, 0},
    };
    // What remains is capped by the wait of the last multiple of five reached: 12 wrong allows the
    // tenth's 60000, and 3600000 left after five is cut to 30000. Below five the kept end counts
    // for nothing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PinLockout lockout(c.wrong, c.endMs, c.nowMs);
        EXPECT_EQ(lockout.RemainingMs(c.nowMs), c.remainingMs);
        EXPECT_EQ(lockout.WrongInARow(), c.wrong < 0 ? 0 : c.wrong);
    }
}

TEST(PinLockout, TheTimeLeftIsRoundedUpToWholeSeconds) {
    const struct {
        long long ms;
        const char* text;
    } cases[] = {{30000, "0:30"}, {29001, "0:30"}, {1, "0:01"}, {0, "0:00"}, {-7, "0:00"},
                 {900000, "15:00"}, {899999, "15:00"}, {61000, "1:01"}};
    // Rounding up keeps 0:00 for a wait that is over: 1 ms still reads 0:01.
    for (const auto& c : cases) {
        char text[16];
        FormatTimeLeft(c.ms, text);
        EXPECT_EQ(std::string(text), c.text) << c.ms;
    }
}

}  // namespace
