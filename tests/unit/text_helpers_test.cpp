/*
 * Checks the text helpers against fixed tables: decimal text for integers of several widths, hex
 * digit values, trimming of blanks and control characters, and narrowing UTF-16 to ASCII.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "common/text.h"
#include "common/text_helpers.h"

namespace brenvik {
namespace {

// The minimum values show that the sign is handled without overflow. The uint8_t case shows that a
// byte prints as a number, not as a character.
TEST(TextHelpers, IntegersAsDecimalText) {
    EXPECT_EQ(int_to_u16(0), u"0");
    EXPECT_EQ(int_to_u16(-1), u"-1");
    EXPECT_EQ(int_to_u16(std::numeric_limits<int32_t>::min()), u"-2147483648");
    EXPECT_EQ(int_to_u16(std::numeric_limits<int64_t>::min()), u"-9223372036854775808");
    EXPECT_EQ(int_to_u16(std::numeric_limits<uint64_t>::max()), u"18446744073709551615");
    EXPECT_EQ(int_to_u16(static_cast<uint32_t>(0xFFFFFFFFu)), u"4294967295");
    EXPECT_EQ(int_to_u16(static_cast<uint8_t>(200)), u"200");
}

TEST(TextHelpers, HexDigitValues) {
    const std::pair<char16_t, int> cases[] = {
        {u'0', 0},  {u'9', 9},  {u'a', 10}, {u'f', 15}, {u'A', 10}, {u'F', 15},
        // The neighbours of each range, and digits that are not ASCII.
        {u'/', -1}, {u':', -1}, {u'`', -1}, {u'g', -1}, {u'@', -1}, {u'G', -1},
        {u'\0', -1}, {u'\uFF10', -1}, {u'\u0660', -1},
    };
    // The unit is streamed as an int so that a failure names the character that failed.
    for (const auto& [c, value] : cases) EXPECT_EQ(hex_digit_value(c), value) << static_cast<int>(c);
}

// trimmed cuts every unit up to U+0020, NUL included, at both ends. Inner runs are left as they
// are.
TEST(TextHelpers, TrimmedDropsBlanksAndControlsAtBothEnds) {
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u" localhost:9002 ", u"localhost:9002"},
        {u"\t\r\n 12:30:00\r\n", u"12:30:00"},
        {u"\x01\x1f" u"a b\x0b\x0c", u"a b"},
        {u"a  b", u"a  b"},
        // DEL and the no-break space are not blanks.
        {u"\x7f" u"x\u00a0", u"\x7f" u"x\u00a0"},
        {u"   ", u""},
        {u"", u""},
        {std::u16string(u"\0x\0", 3), u"x"},
    };
    // The last case uses the length-3 constructor so that the NULs stay in the string; a plain
    // literal would end at the first one.
    for (const auto& [in, out] : cases) EXPECT_EQ(trimmed(in), out);
}

// Each unit above 0x7F becomes one '?', so a surrogate pair gives two. NUL passes through
// unchanged.
TEST(TextHelpers, AsciiNarrowingMarksEveryOtherUnit) {
    const std::pair<std::u16string, std::string> cases[] = {
        {u"'12x' is", "'12x' is"},
        {u"\u00e4\u20ac", "??"},
        {u"\x7f\x80", "\x7f?"},
        {u"a\U0001F600b", "a??b"},  // a surrogate pair is two units
        {std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
        {u"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(u16_to_ascii(in), out);
}

}  // namespace
}  // namespace brenvik
