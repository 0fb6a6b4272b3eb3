/*
 * Takes the local date and time from GetLocalTime and encodes them with milliseconds.
 */
#include <windows.h>

#include "common/tdatetime.h"

namespace brenvik {

TDateTime NowLocal() {
    SYSTEMTIME st{};
    GetLocalTime(&st);
    return EncodeDate(st.wYear, st.wMonth, st.wDay) + EncodeTime(st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
}

}  // namespace brenvik
