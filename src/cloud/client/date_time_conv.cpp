// Date-time values to and from the text forms of web services.
#include <cmath>

#include "cloud/client/int_parse.h"
#include "cloud/client/service_client.h"
#include "common/error.h"
#include "common/text.h"
#include "common/text_helpers.h"

namespace brenvik {
namespace {

std::u16string ZeroPad(int64_t n, size_t width) {
    std::u16string s = int_to_u16(n);
    if (s.size() < width) s.insert(0, width - s.size(), u'0');
    return s;
}

// The characters at positions from..from+len-1 (counted from 1); missing ones are left out.
std::u16string part(const std::u16string& s, size_t from, size_t len) {
    // substr cuts len at the end of the text, so part(u"2024-1", 6, 2) is u"1" and a start beyond
    // the end gives the empty text.
    return from - 1 < s.size() ? s.substr(from - 1, len) : std::u16string();
}

// The number formed by the leading digits; 0 when there are none.
int leading_number(const std::u16string& s) {
    int v = 0;
    for (char16_t c : s) {
        if (c < u'0' || c > u'9') break;
        v = v * 10 + (c - u'0');
    }
    return v;
}

// A missing or non-numeric date field reads as 0 and becomes 1, so u"2024" alone reads as the
// first of January of that year.
int at_least_one(int v) { return v == 0 ? 1 : v; }

// hh:nn:ss with ":" whatever the locale says; one or two digits per field.
TDateTime time_of(const std::u16string& text) {
    const std::u16string t = trimmed(text);
    int fields[3] = {0, 0, 0};
    size_t i = 0;
    bool ok = true;
    for (int f = 0; f < 3 && ok; ++f) {
        size_t digits = 0;
        // At most two digits per field, so a third digit is left over and then fails the colon
        // check or the check for trailing text: "12:345:00" raises.
        while (i < t.size() && t[i] >= u'0' && t[i] <= u'9' && digits < 2) {
            fields[f] = fields[f] * 10 + (t[i] - u'0');
            ++i;
            ++digits;
        }
        if (digits == 0) ok = false;
        if (f < 2) {
            if (i < t.size() && t[i] == u':')
                ++i;
            else
                ok = false;
        }
    }
    TDateTime result = 0;
    // Trailing text after the seconds, such as a zone in "12:00:00Z", leaves i short of the end
    // and raises. Field ranges are left to TryEncodeTime.
    if (!ok || i != t.size() || !TryEncodeTime(fields[0], fields[1], fields[2], 0, result)) {
        throw Error("'" + u16_to_ascii(text) + "' is not a valid time");
    }
    return result;
}

}  // namespace

std::u16string TServiceClient::DateTimeToIso(TDateTime dt) const {
    const DateTimeParts p = DecodeDateTime(dt);
    // The compact form has no separators and an unpadded year: year 2024, month 3, day 5, 14:07:09
    // gives "20240305T140709".
    return int_to_u16(p.year) + ZeroPad(p.month, 2) + ZeroPad(p.day, 2) + u"T" + ZeroPad(p.hour, 2) +
           ZeroPad(p.minute, 2) + ZeroPad(p.second, 2);
}

std::u16string TServiceClient::DateToWL(TDateTime d) const {
    const DateTimeParts p = DecodeDateTime(d);
    // The time part of d is ignored and always written as midnight with a Z suffix.
    return int_to_u16(p.year) + u"-" + ZeroPad(p.month, 2) + u"-" + ZeroPad(p.day, 2) + u"T00:00:00Z";
}

std::u16string TServiceClient::DateTimeToWL(TDateTime dt) const {
    const DateTimeParts p = DecodeDateTime(dt);
    std::u16string s = int_to_u16(p.year) + u"-" + ZeroPad(p.month, 2) + u"-" + ZeroPad(p.day, 2) + u"T" +
                       ZeroPad(p.hour, 2) + u":" + ZeroPad(p.minute, 2) + u":" + ZeroPad(p.second, 2);
    // The zone state now, not at dt.
    const TimeZoneState tz = FClock->TimeZone();
    // Both biases are in minutes, and a positive Bias means west of UTC, which is written with a
    // minus sign.
    const int64_t B = tz.Bias, D = tz.DaylightBias;
    if (tz.Mode == ZoneMode::Unknown) {
        s += u"+00:00";
    } else {
        // The sign follows the bias alone; in daylight time the hours include the daylight bias.
        const bool west = B > 0;
        // Traced: Bias 300 in standard time gives 300 minutes and "-05:00"; with DaylightBias -60
        // in daylight time it gives 240 and "-04:00"; Bias -60 with DaylightBias -60 in daylight
        // time gives -(-60)-(-60) = 120 and "+02:00".
        const int64_t minutes = tz.Mode == ZoneMode::Standard ? (west ? B : -B) : (west ? B + D : -B - D);
        s += west ? u'-' : u'+';
        s += ZeroPad(minutes / 60, 2);
        s += u":00";
    }
    return s;
}

TDateTime TServiceClient::IsoToDateTime(const std::u16string& s) {
    // Fields are read at fixed positions of "YYYY-MM-DDTHH:NN:SS" and separators are never
    // checked. A date field without digits becomes 1, and a time field without digits becomes 0.
    const int year = at_least_one(leading_number(part(s, 1, 4)));
    const int month = at_least_one(leading_number(part(s, 6, 2)));
    const int day = at_least_one(leading_number(part(s, 9, 2)));
    const int hour = leading_number(part(s, 12, 2));
    const int minute = leading_number(part(s, 15, 2));
    const int second = leading_number(part(s, 18, 2));
    return EncodeDate(year, month, day) + EncodeTime(hour, minute, second, 0);
}

TDateTime TServiceClient::IsoToDate(const std::u16string& s) {
    return EncodeDate(at_least_one(leading_number(part(s, 1, 4))), at_least_one(leading_number(part(s, 6, 2))),
                      at_least_one(leading_number(part(s, 9, 2))));
}

// Expects the form "Www Mmm dd hh:nn:ss ... yyyy", for example "Tue Mar 05 14:07:09 +0000 2024":
// the weekday and the month name are dropped, and the year is taken from the last four characters.
TDateTime TServiceClient::LongDateStrToDateTime(const std::u16string& s) {
    static const char16_t* const kMonths[12] = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                                u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
    std::u16string rest = s.size() > 4 ? s.substr(4) : std::u16string();  // the weekday and its blank
    const std::u16string month_name = rest.substr(0, 3);
    int month = 1;
    for (int m = 0; m < 12; ++m) {
        // The comparison is exact and case-sensitive, and an unknown month name leaves January.
        if (month_name == kMonths[m]) {
            month = m + 1;
            break;
        }
    }
    const std::u16string year_text = rest.size() > 4 ? rest.substr(rest.size() - 4) : rest;
    rest = rest.size() > 4 ? rest.substr(4) : std::u16string();  // the month and its blank
    // Taking two characters and trimming them also accepts a one-digit day: "5 14:07:09" gives "5"
    // after trimming. StrToInt raises when the day or the year is not a number.
    const int day = StrToInt(trimmed(rest.substr(0, 2)));
    const size_t blank = rest.find(u' ');
    // Skips past the first blank after the day, so that rest starts with the time of day.
    if (blank != std::u16string::npos) rest.erase(0, blank + 1);
    const TDateTime time = time_of(rest.substr(0, 8));
    const int year = StrToInt(year_text);
    return EncodeDate(year, month, day) + time;
}

TDateTime TServiceClient::EpochToTime(const std::u16string& s) {
    const int64_t seconds = StrToInt(s);
    // Seconds since 1970 become days: "86400" gives kUnixEpochDays + 1. StrToInt parses 32 bits,
    // so larger counts raise.
    return kUnixEpochDays + static_cast<double>(seconds * 1000) / 86400000.0;
}

TDateTime TServiceClient::MSecToTime(int64_t mSec) {
    // Milliseconds become days, so 86400000 lands one day after kUnixEpochDays.
    return static_cast<double>(mSec) / 1000.0 / 86400.0 + kUnixEpochDays;
}

}  // namespace brenvik
