#include "common/ini_values.h"

#include "common/text_helpers.h"

#include <limits>

namespace brenvik {

int32_t ParseIniInteger(const std::u16string& text, int32_t def) {
    // Hexadecimal is a 32-bit pattern (0xFFFFFFFF is -1); more than 32 bits is no integer.
    if (text.size() >= 3 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) {
        uint64_t v = 0;
        for (size_t i = 2; i < text.size(); ++i) {
            const int d = hex_digit_value(text[i]);
            if (d < 0) return def;
            v = v * 16 + static_cast<uint64_t>(d);
            if (v > 0xFFFFFFFFull) return def;
        }
        return static_cast<int32_t>(static_cast<uint32_t>(v));
    }
    size_t i = 0;
    while (i < text.size() && text[i] == u' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    if (i == text.size()) return def;
    // Accumulate the magnitude; beyond the 32-bit range the text reads as the default.
    const int64_t limit =
        negative ? -static_cast<int64_t>(std::numeric_limits<int32_t>::min()) : std::numeric_limits<int32_t>::max();
    int64_t v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9') return def;
        v = v * 10 + (text[i] - u'0');
        if (v > limit) return def;
    }
    return static_cast<int32_t>(negative ? -v : v);
}

bool ParseIniBool(const std::u16string& text, bool def) { return ParseIniInteger(text, def ? 1 : 0) != 0; }

}  // namespace brenvik
