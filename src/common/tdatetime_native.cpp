/*
 * Reads the local time through gettimeofday and localtime_r, taking milliseconds from
 * microseconds.
 */
#include <sys/time.h>

#include <ctime>

#include "common/tdatetime.h"

namespace brenvik {

TDateTime NowLocal() {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    std::tm tm{};
    const time_t secs = tv.tv_sec;
    localtime_r(&secs, &tm);
    // A leap second of 60 is held at 59, which EncodeTime would otherwise reject by throwing.
    return EncodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday) +
           EncodeTime(tm.tm_hour, tm.tm_min, tm.tm_sec > 59 ? 59 : tm.tm_sec, static_cast<int>(tv.tv_usec / 1000));
}

}  // namespace brenvik
