/*
 * Holds a calendar date and time that SetValue replaces only as a whole, after every field has
 * passed its check.
 */
#include <osp/base.h>

namespace Osp::Base {

namespace {

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The year 2000 divides by 400 and gets 29 days; 1900 divides only by 100 and gets 28.
    return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

}  // namespace

DateTime::DateTime() = default;

result DateTime::SetValue(int year, int month, int day, int hour, int minute, int second) {
    // The month is tested before DaysInMonth uses it as an index.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month) || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 59)
        return E_OUT_OF_RANGE;
    year_ = year;
    month_ = month;
    day_ = day;
    hour_ = hour;
    minute_ = minute;
    second_ = second;
    return E_SUCCESS;
}

bool DateTime::Equals(const Object& other) const {
    const auto* o = dynamic_cast<const DateTime*>(&other);
    return o != nullptr && o->year_ == year_ && o->month_ == month_ && o->day_ == day_ &&
           o->hour_ == hour_ && o->minute_ == minute_ && o->second_ == second_;
}

}  // namespace Osp::Base
