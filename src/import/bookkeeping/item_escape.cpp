/*
 * Converts an id or key to the percent-escaped form and back. Both directions share the Unreserved
 * set, so each raw text has exactly one written form.
 */
#include "import/bookkeeping/item_escape.h"

namespace brenvik {
namespace {

bool Unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;  // only upper case is written
}

}  // namespace

std::string EscapeItem(std::string_view raw) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : raw) {
        const auto c = static_cast<unsigned char>(ch);
        if (Unreserved(c)) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            // High nibble first, then low: a blank (0x20) becomes "%20".
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
        }
    }
    return out;
}

std::optional<std::string> UnescapeItem(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '%') {
            // A '%' needs two hex digits after it, and HexValue takes upper case only.
            if (text.size() - i < 3) return std::nullopt;
            const int hi = HexValue(text[i + 1]), lo = HexValue(text[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            const auto decoded = static_cast<unsigned char>(hi << 4 | lo);
            // Example: "%41" would decode to 'A', which is always written plain, so the text is
            // rejected.
            if (Unreserved(decoded)) return std::nullopt;  // never written escaped: not our form
            out.push_back(static_cast<char>(decoded));
            i += 2;
        } else if (Unreserved(c)) {
            out.push_back(static_cast<char>(c));
        } else {
            return std::nullopt;
        }
    }
    // Only an empty text reaches here with nothing decoded.
    if (out.empty()) return std::nullopt;
    return out;
}

}  // namespace brenvik
