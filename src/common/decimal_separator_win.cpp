/*
 * Reads the user's decimal separator from the Windows locale settings.
 */
#include <windows.h>

#include "common/decimal_separator.h"

namespace brenvik {

char16_t UserDecimalSeparator() {
    wchar_t buf[8] = {};
    // The count includes the terminator, so a result of 1 means an empty separator, which also
    // falls back to a point.
    if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, buf, 8) <= 1) return u'.';
    return static_cast<char16_t>(buf[0]);
}

}  // namespace brenvik
