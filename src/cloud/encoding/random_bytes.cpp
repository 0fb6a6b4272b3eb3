/*
 * Turns count system random bytes into lower-case hexadecimal, two characters per byte.
 */
#include "cloud/encoding/random_bytes.h"

namespace brenvik {

std::string RandomHex(size_t count) {
    static constexpr char kDigits[] = "0123456789abcdef";
    const std::string bytes = SystemRandomBytes(count);
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char b : bytes) {
        const auto v = static_cast<unsigned char>(b);
        // The high nibble comes first: byte 0x3F gives "3f".
        out += kDigits[v >> 4];
        out += kDigits[v & 0xF];
    }
    return out;
}

}  // namespace brenvik
