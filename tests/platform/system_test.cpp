// The device's clock as the application reads it, and the display hold.
#include "MediaFixtures.h"
#include "support/ScopedEnv.h"
#include "support/TestDevice.h"
#include "system/ScreenHold.h"

#include <osp/system.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

using namespace Osp::System;
using namespace Osp::Base;
using kvtest::Bodies;
using kvtest::TestDevice;

namespace {

// The device's convention: local wall time written as if it were UTC.
long long WallAsUtc(int y, int mo, int d, int h, int mi, int s) {
    // std::tm counts years from 1900 and months from 0, so March 2011 is stored as 111 and 2.
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    // timegm reads the fields as UTC whatever TZ says. mktime would shift the result by the
    // machine's zone, which these tests change.
    return timegm(&tm);
}

// Runs with the machine in another time zone, then puts it back.
class MachineZone {
public:
    // The C library keeps the zone it last read, so tzset has to follow each change of TZ.
    explicit MachineZone(const char* tz) {
        tz_.emplace("TZ", tz);
        tzset();
    }
    ~MachineZone() {
        // The old TZ must be back before tzset runs, or the library would go on using the test's
        // zone.
        tz_.reset();
        tzset();
    }

private:
    // Optional so that the destructor can restore TZ in its body; a plain member would be restored
    // only after the body, too late for tzset.
    std::optional<kvtest::ScopedEnv> tz_;
};

// Puts all six fields in one string, so a mismatch shows the whole date and time at once.
std::string Text(const DateTime& t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.GetYear(), t.GetMonth(), t.GetDay(),
                  t.GetHour(), t.GetMinute(), t.GetSecond());
    return buf;
}

}  // namespace

// Part seconds are dropped, not rounded: 61999 ms after 09:07:00 reads 09:08:01. The other cases
// carry over the new year and into 29 February of a leap year.
TEST(SystemTime, WallClockIsTheDevicesStartPlusItsTimeInAnyMachineZone) {
    struct Case {
        long long start;
        long long advanceMs;
        const char* expected;
    } cases[] = {
        {WallAsUtc(2011, 3, 5, 9, 7, 0), 0, "2011-03-05 09:07:00"},
        {WallAsUtc(2011, 3, 5, 9, 7, 0), 61999, "2011-03-05 09:08:01"},
        {WallAsUtc(2011, 12, 31, 23, 59, 30), 45000, "2012-01-01 00:00:15"},
        {WallAsUtc(2012, 2, 28, 23, 0, 0), 3600000, "2012-02-29 00:00:00"},
    };
    // These are POSIX zone rules, which need no zone files. Their sign is reversed: IST-5:30 lies
    // five and a half hours ahead of UTC.
    for (const char* zone : {"UTC0", "EST5EDT,M3.2.0,M11.1.0", "IST-5:30", "<+14>-14"}) {
        MachineZone z(zone);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(zone) + " " + c.expected);
            // A new device for each case, so its time starts again from 0.
            TestDevice dev(c.start);
            dev.Advance(c.advanceMs);
            DateTime now, wall, utc;
            ASSERT_EQ(SystemTime::GetCurrentTime(now), E_SUCCESS);
            ASSERT_EQ(SystemTime::GetCurrentTime(WALL_TIME, wall), E_SUCCESS);
            ASSERT_EQ(SystemTime::GetCurrentTime(UTC_TIME, utc), E_SUCCESS);
            EXPECT_EQ(Text(now), c.expected);
            EXPECT_EQ(Text(wall), c.expected);
            // UTC reads the same as wall time, because the device's start is local time written as
            // UTC and no offset is applied.
            EXPECT_EQ(Text(utc), c.expected);
            long long ticks = -1;
            ASSERT_EQ(SystemTime::GetTicks(ticks), E_SUCCESS);
            // Ticks keep the milliseconds that the date drops, so 61999 comes back whole.
            EXPECT_EQ(ticks, c.advanceMs);
        }
    }
}

// The hold is reached through static functions and belongs to no object here, so the test checks
// that it starts off and turns it off again before it ends.
TEST(PowerManager, ScreenHoldIsKeptLoggedAndShown) {
    TestDevice dev;
    EXPECT_FALSE(kv::system::ScreenHeld());
    ASSERT_EQ(PowerManager::KeepScreenOnState(true, false), E_SUCCESS);
    EXPECT_TRUE(kv::system::ScreenHeld());
    dev.Advance(5000);
    ASSERT_EQ(PowerManager::KeepScreenOnState(false, false), E_SUCCESS);
    EXPECT_FALSE(kv::system::ScreenHeld());
    // The device's observer is told of each change once, in order, and the log has one line for
    // each with the device's time.
    EXPECT_EQ(dev.holds, (std::vector<bool>{true, false}));
    auto lines = dev.LogLines("screen_hold");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "{\"t\":0,\"ev\":\"screen_hold\",\"on\":true}");
    EXPECT_EQ(lines[1], "{\"t\":5000,\"ev\":\"screen_hold\",\"on\":false}");
}
