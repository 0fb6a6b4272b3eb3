#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "common/number_format.h"
#include "common/text.h"

namespace brenvik {
namespace {

TEST(FormatGeneralNumber, ShortestFormWithFifteenDigits) {
    const struct {
        double value;
        char16_t sep;
        const char* text;
    } cases[] = {
        {0, '.', "0"},
        {-1, '.', "-1"},
        {2.50, '.', "2.5"},
        {45000.75, ',', "45000,75"},
        {0.1 + 0.2, '.', "0.3"},
        {1.0 / 3, '.', "0.333333333333333"},
        {2.0 / 3, '.', "0.666666666666667"},
        {0.0001, '.', "0.0001"},
        {0.00001, '.', "0.00001"},
        {0.000015, '.', "0.000015"},
        {9.9e-6, '.', "9.9E-6"},
        {-1.5e-6, ',', "-1,5E-6"},
        {1e-100, '.', "1E-100"},
        {100, '.', "100"},
        {999999999999999.0, '.', "999999999999999"},
        {123456789012345.6, '.', "123456789012346"},
        {999999999999999.9, '.', "1E15"},  // rounding adds the sixteenth integer digit
        {1234567890123456.0, '.', "1.23456789012346E15"},
        {1e20, '.', "1E20"},
        {-2.5e300, '.', "-2.5E300"},
        {std::numeric_limits<double>::infinity(), '.', "INF"},
        {std::nan(""), '.', "NAN"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatGeneralNumber(c.value, c.sep), ascii_to_u16(c.text)) << c.text;
    }
}

TEST(ParseGeneralNumber, AcceptsTheFormatWithItsSeparator) {
    const struct {
        const char* text;
        char16_t sep;
        bool ok;
        double value;
    } cases[] = {
        {"45000.5", '.', true, 45000.5},
        {"45000,5", ',', true, 45000.5},
        {"  12  ", '.', true, 12},
        {"-2.5", '.', true, -2.5},
        {"+3", '.', true, 3},
        {"1E20", '.', true, 1e20},
        {"1,5E-6", ',', true, 1.5e-6},
        {"1e+3", '.', true, 1000},
        {"1.", '.', true, 1},
        {".5", '.', true, 0.5},
        {"45000.5", ',', false, 0},
        {"1,000", '.', false, 0},
        {"", '.', false, 0},
        {"   ", '.', false, 0},
        {"abc", '.', false, 0},
        {"1E", '.', false, 0},
        {"E5", '.', false, 0},
        {"1 2", '.', false, 0},
        {"--1", '.', false, 0},
        {"0x10", '.', false, 0},
        {"INF", '.', false, 0},
        {"1e400", '.', false, 0},
    };
    for (const auto& c : cases) {
        double v = -7;
        EXPECT_EQ(ParseGeneralNumber(ascii_to_u16(c.text), c.sep, v), c.ok) << c.text;
        EXPECT_EQ(v, c.ok ? c.value : -7) << c.text;
    }
}

TEST(GeneralNumber, FormattedTextReadsBackToTheSameText) {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> mantissa(-10, 10);
    std::uniform_int_distribution<int> exponent(-30, 30);
    for (int i = 0; i < 300; ++i) {
        const double v = mantissa(rng) * std::pow(10.0, exponent(rng));
        const std::u16string text = FormatGeneralNumber(v, u',');
        double back = 0;
        ASSERT_TRUE(ParseGeneralNumber(text, u',', back)) << u16_to_utf8(text);
        EXPECT_EQ(FormatGeneralNumber(back, u','), text);
        EXPECT_NEAR(back, v, std::fabs(v) * 1e-14);
    }
}

}  // namespace
}  // namespace brenvik
