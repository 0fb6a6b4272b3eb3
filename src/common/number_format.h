#pragma once
// The platform's general number format: the shortest text with at most 15 significant
// digits, e.g. 45123.5, 0.0001, 1E20, 1.5E-6, 1.23456789012346E15. Fixed notation while the
// rounded value has at most 15 integer digits and |v| >= 0.00001, scientific otherwise.
#include <string>
#include <string_view>

namespace brenvik {

// NaN and the infinities come out as "NAN", "INF" and "-INF".
std::u16string FormatGeneralNumber(double value, char16_t decimal_separator);

// Accepts that format with the given separator: optional blanks around, optional sign,
// digits with an optional fraction, an optional exponent (E or e, optional sign, digits).
// False, leaving `out` unchanged, for anything else, and for a value beyond what a double
// holds (overflow and underflow alike).
bool ParseGeneralNumber(std::u16string_view text, char16_t decimal_separator, double& out);

}  // namespace brenvik
