#pragma once
// Integer texts in the platform's notation: leading blanks, one optional sign, then decimal
// digits or hexadecimal digits after "$" or "0x"; hexadecimal texts may use the full width
// and read as two's complement.
#include <cstdint>
#include <string>

namespace brenvik {

// The whole text must be such a number within range.
bool TryStrToInt(const std::u16string& s, int32_t& out);
bool TryStrToInt64(const std::u16string& s, int64_t& out);
// As above, raising the conversion error "'<s>' is not a valid integer value".
int32_t StrToInt(const std::u16string& s);
int64_t StrToInt64(const std::u16string& s);

}  // namespace brenvik
