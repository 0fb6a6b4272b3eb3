/*
 * Converts between calendar parts and TDateTime by counting proleptic Gregorian days from
 * 0001-01-01 and shifting by the distance to 1899-12-30. Encoding checks the parts, then adds
 * whole days and a day fraction. Decoding rounds to milliseconds, then removes year cycles and
 * whole months.
 */
#include "common/tdatetime.h"

#include <cmath>

#include "common/error.h"

namespace brenvik {
namespace {
constexpr int64_t kMsPerDay = 86400000;

// Days from 0001-01-01 to the given date, proleptic Gregorian.
int64_t days_from_civil_1(int y, int m, int d) {
    // Days before each month in a common year; the leap day is added only for dates after
    // February.
    static const int cum[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    const int64_t yy = y - 1;
    int64_t days = yy * 365 + yy / 4 - yy / 100 + yy / 400 + cum[m - 1] + (d - 1);
    if (m > 2 && IsLeapYear(y)) ++days;
    return days;
}
constexpr int64_t kDelta = 693593;  // days from 0001-01-01 to 1899-12-30
}  // namespace

bool IsLeapYear(int year) { return (year % 4 == 0) && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int year, int month) {
    static const int dim[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return dim[month - 1] + ((month == 2 && IsLeapYear(year)) ? 1 : 0);
}

bool TryEncodeDate(int year, int month, int day, TDateTime& out) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return false;
    out = static_cast<double>(days_from_civil_1(year, month, day) - kDelta);
    return true;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& out) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 || msec > 999)
        return false;
    out = static_cast<double>(((hour * 60 + minute) * 60 + second) * 1000 + msec) / kMsPerDay;
    return true;
}

TDateTime EncodeDate(int year, int month, int day) {
    TDateTime r;
    if (!TryEncodeDate(year, month, day, r)) throw Error("Invalid argument to date encode");
    return r;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
    TDateTime r;
    if (!TryEncodeTime(hour, minute, second, msec, r)) throw Error("Invalid argument to time encode");
    return r;
}

DateTimeParts DecodeDateTime(TDateTime dt) {
    // Whole milliseconds since day 0; the time of day is |fraction| for negative dates too.
    int64_t days = static_cast<int64_t>(std::trunc(dt));
    // Rounding can reach a whole day, so 0.9999999999 becomes 86400000 ms and carries into the
    // next day, away from day 0.
    int64_t ms = static_cast<int64_t>(std::llround(std::fabs(dt - static_cast<double>(days)) * kMsPerDay));
    if (ms >= kMsPerDay) {
        ms -= kMsPerDay;
        days += dt < 0 ? -1 : 1;
    }
    DateTimeParts p;
    // Civil from days (0001-01-01 based).
    int64_t n = days + kDelta;
    // With dt 0, n is 693593: 4 cycles of 400 years, 2 of 100, 24 of 4 and 2 single years leave
    // 363, giving 1899-12-30.
    int y = 1;
    const int64_t d400 = 146097, d100 = 36524, d4 = 1461;
    int64_t q400 = n / d400;
    n -= q400 * d400;
    int64_t q100 = n / d100;
    // The last day of a 400-year cycle, such as 2000-12-31, would give q100 4, and a leap year's
    // 31 December gives q1 4; both are held at 3.
    if (q100 == 4) q100 = 3;
    n -= q100 * d100;
    int64_t q4 = n / d4;
    n -= q4 * d4;
    int64_t q1 = n / 365;
    if (q1 == 4) q1 = 3;
    n -= q1 * 365;
    y = static_cast<int>(q400 * 400 + q100 * 100 + q4 * 4 + q1 + 1);
    int m = 1;
    while (n >= DaysInMonth(y, m)) {
        n -= DaysInMonth(y, m);
        ++m;
    }
    p.year = y;
    p.month = m;
    p.day = static_cast<int>(n) + 1;
    p.hour = static_cast<int>(ms / 3600000);
    p.minute = static_cast<int>(ms / 60000 % 60);
    p.second = static_cast<int>(ms / 1000 % 60);
    p.msec = static_cast<int>(ms % 1000);
    return p;
}

}  // namespace brenvik
