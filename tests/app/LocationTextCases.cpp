// The location texts the emergency contacts get, and when a move is news.
#include "LocationText.h"

#include <gtest/gtest.h>

#include <string>

using Osp::Base::String;

namespace {

// Sets only the coordinate half of a report; the cell fields keep what PlaceReport{} gives them.
// With ageMs left at 0, a case expects no age after the time.
PlaceReport At(double lat, double lon, double accuracy, int hour, int minute, long long ageMs = 0) {
    PlaceReport r;
    r.hasCoordinates = true;
    r.latitude = lat;
    r.longitude = lon;
    r.accuracyM = accuracy;
    r.hour = hour;
    r.minute = minute;
    r.ageMs = ageMs;
    return r;
}

// Leaves hasCoordinates as PlaceReport{} has it, so the text has to come from the cell codes. The
// time is fixed, which is why each cell case expects "at 23:05". The codes are UTF-8, so a case
// can pass a non-ASCII letter.
PlaceReport Cell(const char* mcc, const char* mnc, const char* lac, const char* id, long long ageMs = 0) {
    PlaceReport r;
    r.hasCell = true;
    r.mcc = String::FromUtf8(mcc);
    r.mnc = String::FromUtf8(mnc);
    r.lac = String::FromUtf8(lac);
    r.cellId = String::FromUtf8(id);
    r.hour = 23;
    r.minute = 5;
    r.ageMs = ageMs;
    return r;
}

// The GSM 7-bit default alphabet's printable ASCII (no escape needed): not
// ` ^ { } [ ] ~ \ |, which take two septets or none.
bool PlainGsm7(const std::string& s) {
    for (unsigned char c : s) {
        // Each byte of a multi-byte UTF-8 character is 0x80 or more, so it fails here. A text that
        // passes has one septet per byte.
        if (c < 0x20 || c > 0x7e) return false;
        if (std::string("`^{}[]~\\|").find(char(c)) != std::string::npos) return false;
    }
    return true;
}

// In milliseconds, and long long because the ages below outgrow 32 bits: 4000 days is
// 345,600,000,000 ms.
constexpr long long MIN = 60 * 1000;

TEST(LocationText, WhatTheContactsRead) {
    struct Case {
        const char* what;
        PlaceReport report;
        const char* text;
    };
    // Cases sit on the edges of the wording: 600,000 ms gives no age but 600,001 gives "10 min
    // ago", and 185 minutes count as 3 whole hours. At five decimals -0.000001 would otherwise
    // print as -0.00000. In the odd cell, the é and the braces are dropped, the empty code becomes
    // "?", and fourteen digits are cut to ten.
    const Case cases[] = {
        {"a fresh fix, five decimals", At(52.52, 13.405, 25, 9, 7),
         "Kelvora: the phone is near https://www.openstreetmap.org/?mlat=52.52000&mlon=13.40500#map=17/52.52000/13.40500"
         " (accuracy 25 m, at 09:07)"},
        {"south and west, rounded", At(-33.8688197, -151.2092955, 7.6, 23, 59),
         "Kelvora: the phone is near https://www.openstreetmap.org/?mlat=-33.86882&mlon=-151.20930#map=17/-33.86882/"
         "-151.20930 (accuracy 8 m, at 23:59)"},
        {"just under zero has no sign", At(-0.000001, 0, 3, 0, 0),
         "Kelvora: the phone is near https://www.openstreetmap.org/?mlat=0.00000&mlon=0.00000#map=17/0.00000/0.00000"
         " (accuracy 3 m, at 00:00)"},
        {"ten minutes old is not old yet", At(1, 2, 10, 8, 0, 10 * MIN),
         "Kelvora: the phone is near https://www.openstreetmap.org/?mlat=1.00000&mlon=2.00000#map=17/1.00000/2.00000"
         " (accuracy 10 m, at 08:00)"},
        {"older says its age", At(1, 2, 10, 8, 0, 10 * MIN + 1),
         "Kelvora: the phone is near https://www.openstreetmap.org/?mlat=1.00000&mlon=2.00000#map=17/1.00000/2.00000"
         " (accuracy 10 m, at 08:00, 10 min ago)"},
        {"hours", At(1, 2, 10, 8, 0, 185 * MIN),
         "Kelvora: the phone is near https://www.openstreetmap.org/?mlat=1.00000&mlon=2.00000#map=17/1.00000/2.00000"
         " (accuracy 10 m, at 08:00, 3 h ago)"},
        {"days", At(1, 2, 10, 8, 0, 3 * 24 * 60 * MIN),
         "Kelvora: the phone is near https://www.openstreetmap.org/?mlat=1.00000&mlon=2.00000#map=17/1.00000/2.00000"
         " (accuracy 10 m, at 08:00, 3 days ago)"},
        {"a vague fix in kilometres", At(1, 2, 25400, 8, 0),
         "Kelvora: the phone is near https://www.openstreetmap.org/?mlat=1.00000&mlon=2.00000#map=17/1.00000/2.00000"
         " (accuracy 25 km, at 08:00)"},
        {"only the cell", Cell("262", "01", "1A2B", "1C3D4"),
         "Kelvora: the phone is near the mobile cell MCC 262, MNC 01, LAC 1A2B, cell 1C3D4 (no GPS fix, at 23:05)"},
        {"an old cell", Cell("262", "01", "1A2B", "1C3D4", 30 * MIN),
         "Kelvora: the phone is near the mobile cell MCC 262, MNC 01, LAC 1A2B, cell 1C3D4 (no GPS fix, at 23:05, "
         "30 min ago)"},
        {"a modem's odd codes stay plain", Cell("2" "\xc3\xa9" "62", "", "1A{2B}", "12345678901234"),
         "Kelvora: the phone is near the mobile cell MCC 262, MNC ?, LAC 1A2B, cell 1234567890 (no GPS fix, at 23:05)"},
        {"nothing", PlaceReport{}, "Kelvora could not find where the phone is."},
    };
    for (const Case& c : cases) {
        const std::string text = LocationText(c.report).ToUtf8();
        EXPECT_EQ(text, c.text) << c.what;
        // Also guards the table itself: a bracket added to both the wording and its expected text
        // would pass the comparison above but fail here.
        EXPECT_TRUE(PlainGsm7(text)) << c.what;
    }
}

// The longest each kind can be still goes as one message.
TEST(LocationText, OneMessageAtTheLongest) {
    // Coordinates keep their minus sign and all digits after rounding. In the wording tested
    // above, the second row fills the limit exactly: 116 characters up to the end of the link,
    // then 44 for " (accuracy 20015 km, at 23:59, 999 days ago)". One more character in the fixed
    // wording would break it.
    const PlaceReport longest[] = {
        At(-89.999994, -179.999994, 9999, 23, 59, 119 * MIN),
        At(-89.999994, -179.999994, 20015000, 23, 59, 999LL * 24 * 60 * MIN),
        At(-89.999994, -179.999994, 9999.4, 23, 59, 4000LL * 24 * 60 * MIN),
        Cell("12345678901", "12345678901", "12345678901", "12345678901", 999LL * 24 * 60 * MIN),
    };
    for (const PlaceReport& r : longest) {
        const std::string text = LocationText(r).ToUtf8();
        // 160 septets is the most a single GSM 7-bit message holds. size() counts bytes, which
        // equal septets only while the next check holds.
        EXPECT_LE(text.size(), 160u) << text;
        EXPECT_TRUE(PlainGsm7(text)) << text;
    }
}

TEST(LocationText, AMoveIsNewsBeyondAHundredMetres) {
    struct Case {
        const char* what;
        double lat1, lon1, lat2, lon2;
        double metres;  // to within a metre
        bool far;
    };
    // One degree of latitude is about 111,195 m, so 0.00089 degrees is 99 m and 0.000908 is 101 m,
    // either side of the limit. Going east, the 0.004427 degrees must shrink by cos(52.52), from
    // 492 m to 300 m. Across the date line the longitudes differ by 359.999 on paper but by 0.001
    // on the ground.
    const Case cases[] = {
        {"standing still", 52.52, 13.405, 52.52, 13.405, 0, false},
        {"20 m north", 52.52, 13.405, 52.52018, 13.405, 20, false},
        {"99 m north", 52.52, 13.405, 52.520890, 13.405, 99, false},
        {"101 m north", 52.52, 13.405, 52.520908, 13.405, 101, true},
        {"300 m east at 52 degrees", 52.52, 13.405, 52.52, 13.409427, 300, true},
        {"across the date line", 0, 179.9995, 0, -179.9995, 111, true},
        {"a degree of latitude", 10, 20, 11, 20, 111195, true},
    };
    for (const Case& c : cases) {
        // Over the whole degree, a one-metre tolerance also pins the earth radius used, close to
        // 6371 km.
        EXPECT_NEAR(DistanceMetres(c.lat1, c.lon1, c.lat2, c.lon2), c.metres, 1.0) << c.what;
        EXPECT_EQ(MovedFar(c.lat1, c.lon1, c.lat2, c.lon2), c.far) << c.what;
    }
}

}  // namespace
