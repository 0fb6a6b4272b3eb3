/*
 * Splits a query string into decoded name-value pairs and provides both percent codings:
 * PercentDecode for what arrives and FormEncode for what is sent. The constructor decodes each
 * part once and keeps every pair in arrival order, and Get returns the first exact name match.
 */
#include "import/answers/query_string.h"

namespace brenvik {
namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string PercentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
                   HexValue(text[i + 2]) >= 0) {
            // Decoding is one pass only: "a%2Bb+c" becomes "a+b c", and "%2541" becomes "%41", not
            // "A"; "%4" and "%zz" stay literal.
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

std::string FormEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        // Only unreserved ASCII stays as it is. A space becomes "%20", never '+', and each byte of
        // a multi-byte character is encoded on its own in upper-case hex.
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '.' || c == '_' || c == '~';
        if (keep) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

QueryString::QueryString(std::string_view query) {
    while (!query.empty()) {
        const size_t amp = query.find('&');
        const std::string_view item = query.substr(0, amp);
        // Empty items from "&&" or a trailing '&' are skipped, an item without '=' gets an empty
        // value, and duplicate names are all kept.
        if (!item.empty()) {
            const size_t eq = item.find('=');
            const std::string_view name = item.substr(0, eq);
            const std::string_view value = eq == std::string_view::npos ? std::string_view() : item.substr(eq + 1);
            params_.emplace_back(PercentDecode(name), PercentDecode(value));
        }
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
}

std::optional<std::string> QueryString::Get(std::string_view name) const {
    for (const auto& [n, v] : params_)
        if (n == name) return v;
    return std::nullopt;
}

}  // namespace brenvik
