/*
 * Formats a GuidValue as a braced, upper-case hexadecimal string: 38 characters plus the
 * terminator, which the 40-byte buffer holds.
 */
#include "import/transfer/member_id.h"

#include <cstdio>

namespace brenvik {

std::string FormatGuid(const GuidValue& g) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return buf;
}

}  // namespace brenvik
