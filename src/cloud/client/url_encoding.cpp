// The five percent-encoders: each one's character set, code unit and hexadecimal form is
// part of its contract, so they are not interchangeable.
#include "cloud/client/service_client.h"
#include "common/text.h"

namespace brenvik {
namespace {

// Upper-case digits, so every escape written in this file uses capital letters: byte 0x2F becomes
// "%2F", not "%2f".
constexpr char kHex[] = "0123456789ABCDEF";

bool alnum(unsigned c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
// "~" is not in this set, so URLEncode escapes it as "%7E", while URLEncodeTilde adds it back by
// hand.
bool unreserved(unsigned c) { return alnum(c) || c == '-' || c == '.' || c == '_'; }

// Only the low eight bits of b are written, as exactly two digits.
template <typename Str>
void escape_byte(Str& out, unsigned b) {
    out.push_back('%');
    out.push_back(kHex[(b >> 4) & 0xF]);
    out.push_back(kHex[b & 0xF]);
}

}  // namespace

// Only spaces change, each to "%20". Every other character, "%" included, is copied as it is.
std::u16string TServiceClient::SpaceEncode(const std::u16string& url) const {
    std::u16string out;
    out.reserve(url.size());
    for (char16_t c : url) {
        if (c == u' ')
            out += u"%20";
        else
            out.push_back(c);
    }
    return out;
}

// Works on raw bytes: a space becomes "+", and the listed punctuation and alphanumerics pass
// through. For example, "a b&" gives "a+b%26". The reserve covers the worst case of every byte
// escaped.
std::string TServiceClient::HTTPEncode(const std::string& AStr) {
    std::string out;
    out.reserve(AStr.size() * 3);
    for (char ch : AStr) {
        const unsigned b = static_cast<unsigned char>(ch);
        if (b == 0) break;  // the walk ends at the first zero byte
        if (alnum(b) || b == '!' || b == '$' || b == '\'' || b == '(' || b == ')' || b == '*' || b == '-' || b == '.' ||
            b == '@' || b == '_')
            out.push_back(ch);
        else if (b == ' ')
            out.push_back('+');
        else
            escape_byte(out, b);
    }
    return out;
}

std::u16string TServiceClient::URLEncode(const std::u16string& url) {
    std::u16string out;
    // The text goes through UTF-8 first, so "é" (U+00E9, bytes C3 A9) becomes "%C3%A9".
    for (char ch : u16_to_utf8(url)) {
        const unsigned b = static_cast<unsigned char>(ch);
        if (unreserved(b))
            out.push_back(static_cast<char16_t>(b));
        else
            escape_byte(out, b);
    }
    return out;
}

std::u16string TServiceClient::URLEncodeTilde(const std::u16string& url) {
    std::u16string out;
    // Escapes UTF-16 code units directly, not UTF-8 bytes: U+00E9 gives "%E9", U+0100 gives "%100"
    // and U+20AC gives "%20AC".
    for (char16_t c : url) {
        if (unreserved(c) || c == u'~') {
            out.push_back(c);
            continue;
        }
        // At least two hexadecimal digits: two up to 0xFF, three up to 0xFFF, four above.
        const int digits = c <= 0xFF ? 2 : c <= 0xFFF ? 3 : 4;
        out.push_back(u'%');
        for (int d = digits - 1; d >= 0; --d) out.push_back(static_cast<char16_t>(kHex[(c >> (4 * d)) & 0xF]));
    }
    return out;
}

std::u16string TServiceClient::URLEncodeRFC3986(const std::u16string& url) {
    // A URLEncode result holds neither "+" nor a space, so nothing more is substituted.
    return URLEncode(url);
}

std::u16string TServiceClient::RequestParamText() const {
    std::u16string out;
    // Entries are joined with "&" exactly as stored, with no encoding and no leading separator.
    for (int i = 0; i < FRequestParams->Count(); ++i) {
        if (i > 0) out += u'&';
        out += (*FRequestParams)[i];
    }
    return out;
}

std::u16string TServiceClient::ScopeParamText(const std::u16string& Delimiter, bool Encode) const {
    std::u16string out;
    for (const std::u16string& scope : FScopes->Lines()) {
        const std::u16string item = Encode ? URLEncode(scope) : scope;
        // An empty first item leaves out empty, so the next item gets no delimiter before it.
        out = out.empty() ? item : out + Delimiter + item;
    }
    return out;
}

std::u16string TServiceClient::SignURL(const std::u16string& url) const {
    std::u16string out = url;
    for (int i = 0; i < FRequestParams->Count(); ++i) {
        // The first parameter follows "?" and the rest follow "&". With no parameters, url comes
        // back unchanged.
        out += i == 0 ? u'?' : u'&';
        out += (*FRequestParams)[i];
    }
    return out;
}

}  // namespace brenvik
