#pragma once
// The member id under which the plug-in registers a user: a new GUID in the 38-character
// form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case hexadecimal.
#include <cstdint>
#include <string>

namespace brenvik {

struct GuidValue {
    uint32_t Data1 = 0;
    uint16_t Data2 = 0, Data3 = 0;
    uint8_t Data4[8] = {};
};

std::string FormatGuid(const GuidValue& g);
// A new GUID (platform seam: CoCreateGuid in the DLL, a random one natively).
std::string NewMemberId();

}  // namespace brenvik
