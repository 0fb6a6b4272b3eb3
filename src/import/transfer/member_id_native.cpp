/*
 * Fills a GUID from two draws of a generator seeded once per process, then marks it as a random
 * GUID.
 */
#include <random>

#include "import/transfer/member_id.h"

namespace brenvik {

std::string NewMemberId() {
    static std::mt19937_64 rng{std::random_device{}()};
    GuidValue g;
    const uint64_t a = rng(), b = rng();
    g.Data1 = static_cast<uint32_t>(a);
    g.Data2 = static_cast<uint16_t>(a >> 32);
    // Data3's top nibble becomes 4, and Data4[0]'s top two bits become 10.
    g.Data3 = static_cast<uint16_t>((a >> 48 & 0x0FFF) | 0x4000);
    for (int i = 0; i < 8; ++i) g.Data4[i] = static_cast<uint8_t>(b >> (8 * i));
    g.Data4[0] = static_cast<uint8_t>((g.Data4[0] & 0x3F) | 0x80);
    return FormatGuid(g);
}

}  // namespace brenvik
