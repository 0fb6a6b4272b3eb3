/*
 * Integer texts are read in one pass by scan, which records the sign, the base, the magnitude, the
 * digits taken and where it stopped. whole then checks that the pass took the entire text without
 * overflow. The 32- and 64-bit entry points range-check the magnitude for their width: the Try
 * forms return false, StrToInt and StrToInt64 raise, and the TServiceClient T variants fall back
 * to 0 or to whatever leading number was read.
 */
#include "cloud/client/int_parse.h"

#include "cloud/client/service_client.h"
#include "common/error.h"
#include "common/text.h"
#include "common/text_helpers.h"

namespace brenvik {
namespace {

struct Scan {
    bool negative = false;
    bool hex = false;
    uint64_t magnitude = 0;
    size_t digits = 0;      // digits taken
    size_t end = 0;         // index after the last character taken
    bool overflow = false;  // a further digit would not fit 64 bits
};

// Reads the longest leading number whose magnitude fits 64 bits.
Scan scan(const std::u16string& s) {
    Scan r;
    size_t i = 0;
    while (i < s.size() && s[i] == u' ') ++i;
    // Only one sign is taken, so "+-5" stops at '-' with no digits and fails.
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) r.negative = s[i++] == u'-';
    if (i < s.size() && s[i] == u'$') {
        r.hex = true;
        ++i;
    } else if (i + 1 < s.size() && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X') && i + 2 < s.size() &&
               hex_digit_value(s[i + 2]) >= 0) {
        r.hex = true;
        i += 2;
    }
    const uint64_t base = r.hex ? 16 : 10;
    for (; i < s.size(); ++i) {
        const int d = r.hex ? hex_digit_value(s[i]) : (s[i] >= u'0' && s[i] <= u'9' ? s[i] - u'0' : -1);
        if (d < 0) break;
        // magnitude * base + d fits exactly when magnitude <= (UINT64_MAX - d) / base. A digit
        // that fails the test is not taken, and overflow makes whole fail.
        if (r.magnitude > (UINT64_MAX - static_cast<uint64_t>(d)) / base) {
            r.overflow = true;
            break;
        }
        r.magnitude = r.magnitude * base + static_cast<uint64_t>(d);
        ++r.digits;
    }
    r.end = i;
    return r;
}

// Trailing blanks count as leftover text, so "12 " is rejected.
bool whole(const Scan& r, const std::u16string& s) { return r.digits > 0 && !r.overflow && r.end == s.size(); }

// Appended step by step: GCC 12 warns falsely (-Wrestrict) on "'" + std::string&&.
std::string quoted(const std::u16string& s) {
    std::string text(1, '\'');
    text += u16_to_ascii(s);
    text += "' is not a valid integer value";
    return text;
}

}  // namespace

bool TryStrToInt64(const std::u16string& s, int64_t& out) {
    const Scan r = scan(s);
    if (!whole(r, s)) return false;
    if (r.hex) {
        // Up to 16 digits, two's complement.
        const uint64_t v = r.negative ? 0 - r.magnitude : r.magnitude;
        out = static_cast<int64_t>(v);
        return true;
    }
    if (r.negative) {
        // A decimal magnitude of 2^63 is allowed only when negative, which yields INT64_MIN.
        if (r.magnitude > static_cast<uint64_t>(INT64_MAX) + 1) return false;
        out = static_cast<int64_t>(0 - r.magnitude);
    } else {
        if (r.magnitude > static_cast<uint64_t>(INT64_MAX)) return false;
        out = static_cast<int64_t>(r.magnitude);
    }
    return true;
}

bool TryStrToInt(const std::u16string& s, int32_t& out) {
    const Scan r = scan(s);
    if (!whole(r, s)) return false;
    if (r.hex) {
        // At most 32 bits of hex: "$FFFFFFFF" gives -1, while "$100000000" is rejected.
        if (r.magnitude > UINT32_MAX) return false;
        const uint32_t v = static_cast<uint32_t>(r.magnitude);
        out = static_cast<int32_t>(r.negative ? 0u - v : v);
        return true;
    }
    // The 32-bit range is asymmetric, so "-2147483648" is accepted and "2147483648" is not.
    if (r.negative ? r.magnitude > 2147483648ull : r.magnitude > 2147483647ull) return false;
    out = static_cast<int32_t>(r.negative ? -static_cast<int64_t>(r.magnitude) : static_cast<int64_t>(r.magnitude));
    return true;
}

int32_t StrToInt(const std::u16string& s) {
    int32_t v = 0;
    if (!TryStrToInt(s, v)) throw Error(quoted(s));
    return v;
}

int64_t StrToInt64(const std::u16string& s) {
    int64_t v = 0;
    if (!TryStrToInt64(s, v)) throw Error(quoted(s));
    return v;
}

int32_t TServiceClient::StrToIntT(const std::u16string& s) {
    int32_t v = 0;
    return TryStrToInt(s, v) ? v : 0;
}

// whole is not checked here: "12abc" gives 12 and "abc" gives 0. At overflow the digits read so
// far are kept, and a negative value wraps, so "-1" gives UINT64_MAX.
uint64_t TServiceClient::StrToInt64T(const std::u16string& s) {
    const Scan r = scan(s);
    return r.negative ? 0 - r.magnitude : r.magnitude;
}

}  // namespace brenvik
