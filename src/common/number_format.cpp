/*
 * Converts doubles to and from the platform's general number text, using a decimal separator the
 * caller chooses. Formatting lets to_chars round to 15 significant digits, splits the result into
 * digits and an exponent, and lays them out in fixed or E notation. Parsing rewrites accepted text
 * into the C form that from_chars reads.
 */
#include "common/number_format.h"

#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

#include "common/text_helpers.h"

namespace brenvik {
namespace {

// Significant digits kept; to_chars gets one fewer because the digit before the point counts too.
constexpr int kPrecision = 15;

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

}  // namespace

std::u16string FormatGeneralNumber(double value, char16_t decimal_separator) {
    if (std::isnan(value)) return u"NAN";
    if (std::isinf(value)) return value < 0 ? u"-INF" : u"INF";
    if (value == 0) return u"0";

    // d.dddddddddddddde±x: the value rounded to 15 significant digits.
    char buf[64];
    const auto res =
        std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, kPrecision - 1);
    const std::string sci(buf, res.ptr);
    const size_t e_pos = sci.find('e');
    std::string digits;
    for (size_t i = 0; i < e_pos; ++i) {
        if (sci[i] != '.') digits.push_back(sci[i]);
    }
    // The exponent belongs to the rounded value, so 999999999999999.9 rounds to exponent 15 and
    // comes out in scientific notation.
    const int exponent = std::stoi(sci.substr(e_pos + 1));
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

    std::u16string out;
    if (value < 0) out.push_back(u'-');
    const bool fixed = exponent < kPrecision && std::fabs(value) >= 0.00001;
    if (fixed) {
        // 0.0001: digits "1", exponent -4, giving "0", the separator, three zeros, then "1".
        if (exponent < 0) {
            out += u'0';
            out += decimal_separator;
            out.append(static_cast<size_t>(-exponent - 1), u'0');
            out.append(digits.begin(), digits.end());
        } else {
            // 45123.5: digits "451235", exponent 4, so "45123" then "5" after the separator; 1E14
            // pads its one digit with zeros to 15.
            const size_t int_digits = static_cast<size_t>(exponent) + 1;
            for (size_t i = 0; i < int_digits; ++i) out.push_back(i < digits.size() ? digits[i] : u'0');
            if (digits.size() > int_digits) {
                out += decimal_separator;
                out.append(digits.begin() + static_cast<std::ptrdiff_t>(int_digits), digits.end());
            }
        }
    } else {
        // 1.5E-6: digits "15", exponent -6, giving "1", separator, "5", "E-6"; a positive exponent
        // gets no plus sign.
        out.push_back(digits[0]);
        if (digits.size() > 1) {
            out += decimal_separator;
            out.append(digits.begin() + 1, digits.end());
        }
        out += u'E';
        if (exponent < 0) out += u'-';
        out += int_to_u16(exponent < 0 ? -exponent : exponent);
    }
    return out;
}

bool ParseGeneralNumber(std::u16string_view text, char16_t decimal_separator, double& out) {
    size_t b = 0, e = text.size();
    while (b < e && text[b] == u' ') ++b;
    while (e > b && text[e - 1] == u' ') --e;

    // Validate against the format and rewrite it in the C form that from_chars reads.
    std::string c_form;
    // A plus sign is dropped because from_chars does not accept one.
    size_t i = b;
    if (i < e && (text[i] == u'+' || text[i] == u'-')) {
        if (text[i] == u'-') c_form.push_back('-');
        ++i;
    }
    size_t mantissa_digits = 0;
    for (; i < e && IsDigit(text[i]); ++i, ++mantissa_digits) c_form.push_back(static_cast<char>(text[i]));
    if (i < e && text[i] == decimal_separator) {
        c_form.push_back('.');
        for (++i; i < e && IsDigit(text[i]); ++i, ++mantissa_digits) c_form.push_back(static_cast<char>(text[i]));
    }
    // A digit is needed on either side of the separator, so ".5" and "5." pass but a lone
    // separator fails.
    if (mantissa_digits == 0) return false;
    if (i < e && (text[i] == u'E' || text[i] == u'e')) {
        c_form.push_back('e');
        ++i;
        if (i < e && (text[i] == u'+' || text[i] == u'-')) c_form.push_back(static_cast<char>(text[i++]));
        size_t exponent_digits = 0;
        for (; i < e && IsDigit(text[i]); ++i, ++exponent_digits) c_form.push_back(static_cast<char>(text[i]));
        if (exponent_digits == 0) return false;
    }
    // Anything left over fails, such as a second separator or a period when another separator is
    // set.
    if (i != e) return false;

    double v = 0;
    const char* first = c_form.data();
    const char* last = first + c_form.size();
    const auto res = std::from_chars(first, last, v, std::chars_format::general);
    // The rewritten text must be consumed entirely.
    if (res.ec != std::errc() || res.ptr != last) return false;
    out = v;
    return true;
}

}  // namespace brenvik
