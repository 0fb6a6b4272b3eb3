#pragma once
// TDateTime: days since 30 December 1899 as a double; the fraction is the time of day.
#include <cstdint>

namespace brenvik {

using TDateTime = double;
constexpr TDateTime kUnixEpochDays = 25569.0;  // 1 January 1970 00:00

struct DateTimeParts {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
};

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

// False when the parts do not form a valid date (month 1..12, day in month, year 1..9999)
// or time (hour 0..23, minute and second 0..59, msec 0..999).
bool TryEncodeDate(int year, int month, int day, TDateTime& out);
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& out);
// Throw brenvik::Error with a conversion message when invalid.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int msec);

// Millisecond rounded to the nearest millisecond; the other fields follow from it.
DateTimeParts DecodeDateTime(TDateTime dt);

// The current local date and time (platform seam: GetLocalTime in the DLL, localtime natively).
TDateTime NowLocal();

}  // namespace brenvik
