/*
 * Reads the Windows time zone, copying its three biases and mapping the query's result to a mode.
 * Any other answer, failure included, becomes Unknown, and the ticks come from GetTickCount.
 */
#include <windows.h>

#include "cloud/client/system_clock.h"

namespace brenvik {

TimeZoneState QueryTimeZone() {
    TIME_ZONE_INFORMATION tzi{};
    const DWORD id = GetTimeZoneInformation(&tzi);
    TimeZoneState s;
    s.Bias = tzi.Bias;
    s.StandardBias = tzi.StandardBias;
    s.DaylightBias = tzi.DaylightBias;
    s.Mode = id == TIME_ZONE_ID_STANDARD   ? ZoneMode::Standard
             : id == TIME_ZONE_ID_DAYLIGHT ? ZoneMode::Daylight
                                           : ZoneMode::Unknown;
    return s;
}

uint32_t QueryTickCount() { return GetTickCount(); }

}  // namespace brenvik
