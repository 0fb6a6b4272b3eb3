// Native stand-in: the C library's idea of the local zone, in the platform's terms.
#include <time.h>

#include "cloud/client/system_clock.h"

namespace brenvik {

TimeZoneState QueryTimeZone() {
    tzset();
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    TimeZoneState s;
    const int32_t offset_min = static_cast<int32_t>(local.tm_gmtoff / 60);  // local = UTC + offset
    if (!daylight) {
        s.Bias = -offset_min;
        return s;  // no daylight-saving rules: neither state
    }
    s.DaylightBias = -60;
    if (local.tm_isdst > 0) {
        s.Bias = -offset_min + 60;
        s.Mode = ZoneMode::Daylight;
    } else {
        s.Bias = -offset_min;
        s.Mode = ZoneMode::Standard;
    }
    return s;
}

uint32_t QueryTickCount() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u +
                                 static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

}  // namespace brenvik
