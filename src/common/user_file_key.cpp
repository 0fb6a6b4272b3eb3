/*
 * Builds the per-user name part one UTF-16 unit at a time.
 */
#include "common/user_file_key.h"

#include <cstdio>

#include "common/text.h"

namespace brenvik {

std::u16string UserFileKey(const std::u16string& user_section) {
    std::u16string key;
    for (char16_t c : user_section) {
        if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-' ||
            c == u'_') {
            key += c;
        } else {
            char hex[8];
            // Always gives '%' and exactly four uppercase hex digits, since a unit never exceeds
            // FFFF; the five characters and the terminator fit in hex.
            std::snprintf(hex, sizeof hex, "%%%04X", static_cast<unsigned>(c));
            key += ascii_to_u16(hex);
        }
    }
    return key;
}

}  // namespace brenvik
