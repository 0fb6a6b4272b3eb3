/*
 * Gives the component the platform's clock: one shared Platform instance that forwards the local
 * time, the time-zone state and the tick count to the platform seams.
 */
#include "cloud/client/system_clock.h"

namespace brenvik {
namespace {
class Platform final : public SystemClock {
public:
    TDateTime Now() const override { return NowLocal(); }
    TimeZoneState TimeZone() const override { return QueryTimeZone(); }
    uint32_t TickCount() const override { return QueryTickCount(); }
};
}  // namespace

const SystemClock& PlatformClock() {
    static const Platform clock;
    return clock;
}

}  // namespace brenvik
