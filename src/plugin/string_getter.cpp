/*
 * Copies a string into a host's char buffer, truncated and zero-terminated.
 */
#include "plugin/string_getter.h"

#include <algorithm>
#include <cstring>

namespace brenvik {

void CopyToHostBuffer(char* Buffer, uint32_t MaxLen, std::string_view text) {
    // A MaxLen of 0x10005 counts as 5.
    const size_t limit = MaxLen & 0xFFFFu;
    if (Buffer == nullptr || limit == 0) return;
    const size_t n = std::min(text.size(), limit);
    std::memcpy(Buffer, text.data(), n);
    Buffer[n] = '\0';
}

}  // namespace brenvik
