// What the emergency contacts are told of where the phone is: the texts and
// the rule for when a move is worth a follow-up. Pure: plain values in, the
// text out, so any sender (an alarm, the help text, a last word before the
// phone goes off) words it the same way.
#pragma once

#include <osp/base.h>

// Where a fix put the phone, and when.
struct PlaceReport {
    bool hasCoordinates = false;
    double latitude = 0, longitude = 0;  // degrees
    double accuracyM = 0;
    // The serving cell, when that is all there is (codes as the network gives them).
    bool hasCell = false;
    Osp::Base::String mcc, mnc, lac, cellId;
    int hour = 0, minute = 0;  // the device's wall clock when it was measured
    long long ageMs = 0;       // how long ago that was
};

// A fix older than this says how old it is.
inline constexpr long long OLD_FIX_MS = 10LL * 60 * 1000;
// A follow-up goes when the phone is farther than this from the last fix sent.
inline constexpr double FOLLOW_UP_DISTANCE_M = 100.0;

inline constexpr const wchar_t* NO_LOCATION_TEXT = L"Kelvora could not find where the phone is.";
// Added to a location text once another SIM came in after one was pulled:
// the contacts get it from a number they do not know.
inline constexpr const wchar_t* NEW_SIM_TEXT = L"A new SIM card is in the phone: this text comes from it.";

// "Kelvora: the phone is near https://www.openstreetmap.org/?mlat=..." with
// five decimals, or the cell's codes and "no GPS fix"; NO_LOCATION_TEXT when
// the report has neither. Plain GSM-7 characters, one message (160) long at most.
Osp::Base::String LocationText(const PlaceReport& report);

// The great-circle distance in metres between two points (degrees).
double DistanceMetres(double lat1, double lon1, double lat2, double lon2);
// A move that is news: farther than FOLLOW_UP_DISTANCE_M.
bool MovedFar(double lat1, double lon1, double lat2, double lon2);
