// Names of the response recordings.
#include "RecordFileName.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using Osp::Base::DateTime;
using Osp::Base::String;

namespace {

// Checks how a recording's path is built from its start time, and how a path not yet in use is
// then found. The name tests go through At, which fixes the seconds at 42, so a seconds part would
// show in the compared text. The search tests answer "is this name taken?" from a callback over a
// set, not from the disk.
String At(int year, int month, int day, int hour, int minute) {
    DateTime when;
    when.SetValue(year, month, day, hour, minute, 42);
    return RecordFileName(when);
}

TEST(RecordFileName, DigitsWithoutLeadingZerosOrSeconds) {
    struct Case {
        int y, mo, d, h, mi;
        const char* name;
    };
    // The parts are joined as plain numbers: 2011, 3, 5, 9, 7 reads 20113597. A zero hour or
    // minute still gives one 0, so midnight on 1 January 2012 ends in 1100.
    const Case cases[] = {
        {2011, 3, 5, 9, 7, "/Home/Record/KV_20113597.wav"},
        {2011, 12, 25, 23, 45, "/Home/Record/KV_201112252345.wav"},
        {2012, 1, 1, 0, 0, "/Home/Record/KV_20121100.wav"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(At(c.y, c.mo, c.d, c.h, c.mi).ToUtf8(), c.name);
    }
}

// Without leading zeros 1 November and 11 January read the same; the free
// name picking below is what keeps the two recordings apart.
TEST(RecordFileName, DifferentDaysCanShareAName) {
    // Both sides read 2011111105: 11 then 1, or 1 then 11.
    EXPECT_EQ(At(2011, 11, 1, 10, 5).ToUtf8(), At(2011, 1, 11, 10, 5).ToUtf8());
}

struct FreeCase {
    const char* what;
    std::set<std::string> taken;
    const char* expected;
};

TEST(FirstFreeRecordFileName, NeverPicksATakenName) {
    const String base(L"/Home/Record/KV_20113597.wav");
    const FreeCase cases[] = {
        {"free", {}, "/Home/Record/KV_20113597.wav"},
        {"taken once", {"/Home/Record/KV_20113597.wav"}, "/Home/Record/KV_20113597_2.wav"},
        {"taken twice", {"/Home/Record/KV_20113597.wav", "/Home/Record/KV_20113597_2.wav"},
         "/Home/Record/KV_20113597_3.wav"},
        {"a gap is reused", {"/Home/Record/KV_20113597.wav", "/Home/Record/KV_20113597_3.wav"},
         "/Home/Record/KV_20113597_2.wav"},
        {"only a suffixed one taken", {"/Home/Record/KV_20113597_2.wav"}, "/Home/Record/KV_20113597.wav"},
    };
    for (const FreeCase& c : cases) {
        auto exists = [&](const String& name) { return c.taken.count(name.ToUtf8()) != 0; };
        EXPECT_EQ(FirstFreeRecordFileName(base, exists).ToUtf8(), c.expected) << c.what;
    }
}

TEST(FirstFreeRecordFileName, GivesUpRatherThanOverwrite) {
    int asked = 0;
    auto everythingTaken = [&](const String&) {
        ++asked;
        return true;
    };
    // An empty name means none was free. More than one question shows that suffixed names were
    // tried too.
    EXPECT_TRUE(FirstFreeRecordFileName(L"/Home/Record/KV_1.wav", everythingTaken).IsEmpty());
    EXPECT_GT(asked, 1);
}

}  // namespace
