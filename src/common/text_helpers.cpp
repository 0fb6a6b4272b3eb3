/*
 * Locale-free helpers for UTF-16 text: hex digit values and blank trimming.
 */
#include "common/text_helpers.h"

namespace brenvik {

int hex_digit_value(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

std::u16string trimmed(std::u16string_view text) {
    // For u" ab\t", b stops at 1 and e at 3, giving "ab"; all-blank text gives an empty string.
    size_t b = 0, e = text.size();
    while (b < e && text[b] <= u' ') ++b;
    while (e > b && text[e - 1] <= u' ') --e;
    return std::u16string(text.substr(b, e - b));
}

}  // namespace brenvik
