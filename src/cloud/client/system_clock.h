#pragma once
// The clock, the time-zone state and the tick count as the component reads them. The
// platform's answers come from PlatformClock(); tests hand the component a clock of their own.
#include <cstdint>

#include "common/tdatetime.h"

namespace brenvik {

// The answer of the platform's time-zone query: standard time, daylight time, or neither
// (the zone has no daylight-saving rules, or the state cannot be told).
enum class ZoneMode { Unknown, Standard, Daylight };

struct TimeZoneState {
    int32_t Bias = 0;          // minutes: UTC = local time + Bias
    int32_t StandardBias = 0;  // minutes
    int32_t DaylightBias = 0;  // minutes, usually -60
    ZoneMode Mode = ZoneMode::Unknown;
};

class SystemClock {
public:
    virtual ~SystemClock() = default;
    virtual TDateTime Now() const = 0;           // local date and time
    virtual TimeZoneState TimeZone() const = 0;  // the state now
    virtual uint32_t TickCount() const = 0;      // milliseconds since system start
};

const SystemClock& PlatformClock();

// Platform seams behind PlatformClock (GetTimeZoneInformation and GetTickCount in the DLL).
TimeZoneState QueryTimeZone();
uint32_t QueryTickCount();

}  // namespace brenvik
