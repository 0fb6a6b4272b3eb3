#pragma once
// Small pieces of text handling that several layers share, each with one meaning.
#include <string>
#include <string_view>
#include <type_traits>

namespace brenvik {

// The decimal text of an integer, with "-" for a negative one.
template <typename Int, std::enable_if_t<std::is_integral_v<Int> && !std::is_same_v<Int, bool>, int> = 0>
std::u16string int_to_u16(Int value) {
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

// 0 to 15 for the hexadecimal digits 0-9, a-f and A-F; -1 for any other unit.
int hex_digit_value(char16_t c);

// The text without leading and trailing blanks; a blank is any unit up to U+0020, which takes
// in spaces, tabs, line breaks and the other control characters.
std::u16string trimmed(std::u16string_view text);

}  // namespace brenvik
