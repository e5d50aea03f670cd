#include "LocationText.h"

#include <charconv>
#include <cstdio>
#include <cmath>
#include <string>

using namespace Osp::Base;

namespace {

constexpr double EARTH_RADIUS_M = 6371008.8;
constexpr double PI = 3.14159265358979323846;
// Beyond this an accuracy reads better in kilometres, and the text stays one message.
constexpr double KM_FROM_M = 10000.0;
constexpr std::size_t MAX_CODE = 10;

// Five decimals whatever the locale; a value that rounds to nothing has no sign.
std::string Degrees(double v) {
    char buf[32];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 5);
    std::string s = ec == std::errc() ? std::string(buf, p) : "0.00000";
    if (s == "-0.00000") s = "0.00000";
    return s;
}

std::string TwoDigits(int v) {
    char buf[12];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

std::string Accuracy(double m) {
    if (!(m >= 0)) m = 0;
    if (m >= KM_FROM_M) return std::to_string(static_cast<long long>(std::lround(m / 1000))) + " km";
    return std::to_string(static_cast<long long>(std::lround(m))) + " m";
}

// In whole units, rounded down; coarser as it gets older, so the text stays
// one message whatever the fix.
std::string Age(long long ms) {
    const long long minutes = ms / 60000;
    if (minutes < 120) return std::to_string(minutes) + " min ago";
    const long long hours = minutes / 60;
    if (hours < 48) return std::to_string(hours) + " h ago";
    const long long days = hours / 24;
    if (days < 1000) return std::to_string(days) + " days ago";
    return "long ago";
}

// "at hh:mm", and how old when it is old.
std::string When(const PlaceReport& r) {
    std::string s = "at " + TwoDigits(r.hour) + ":" + TwoDigits(r.minute);
    if (r.ageMs > OLD_FIX_MS) s += ", " + Age(r.ageMs);
    return s;
}

// Only the digits and letters a network's codes are made of, so the text
// stays plain GSM-7 whatever a modem hands over.
std::string Code(const String& code) {
    std::string out;
    for (char c : code.ToUtf8()) {
        const bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (plain && out.size() < MAX_CODE) out += c;
    }
    return out.empty() ? "?" : out;
}

double Radians(double degrees) { return degrees * PI / 180.0; }

}  // namespace

String LocationText(const PlaceReport& r) {
    std::string text;
    if (r.hasCoordinates) {
        const std::string lat = Degrees(r.latitude), lon = Degrees(r.longitude);
        text = "Kelvora: the phone is near https://www.openstreetmap.org/?mlat=" + lat + "&mlon=" + lon +
               "#map=17/" + lat + "/" + lon + " (accuracy " + Accuracy(r.accuracyM) + ", " + When(r) + ")";
    } else if (r.hasCell) {
        text = "Kelvora: the phone is near the mobile cell MCC " + Code(r.mcc) + ", MNC " + Code(r.mnc) + ", LAC " +
               Code(r.lac) + ", cell " + Code(r.cellId) + " (no GPS fix, " + When(r) + ")";
    } else {
        return String(NO_LOCATION_TEXT);
    }
    return String::FromUtf8(text);
}

double DistanceMetres(double lat1, double lon1, double lat2, double lon2) {
    const double dLat = Radians(lat2 - lat1), dLon = Radians(lon2 - lon1);
    const double a = std::sin(dLat / 2) * std::sin(dLat / 2) +
                     std::cos(Radians(lat1)) * std::cos(Radians(lat2)) * std::sin(dLon / 2) * std::sin(dLon / 2);
    return 2 * EARTH_RADIUS_M * std::asin(std::sqrt(std::fmin(1.0, a)));
}

bool MovedFar(double lat1, double lon1, double lat2, double lon2) {
    return DistanceMetres(lat1, lon1, lat2, lon2) > FOLLOW_UP_DISTANCE_M;
}
