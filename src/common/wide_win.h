#pragma once
// wchar_t is 16 bits on Windows: UTF-16 strings cross to the API without conversion.
#include <windows.h>

#include <string>
#include <string_view>

namespace brenvik::win {

inline const wchar_t* wz(const std::u16string& s) { return reinterpret_cast<const wchar_t*>(s.c_str()); }
inline std::u16string u16(const wchar_t* s) {
    return s ? std::u16string(reinterpret_cast<const char16_t*>(s)) : std::u16string();
}
inline std::u16string u16(const wchar_t* s, size_t n) {
    return std::u16string(reinterpret_cast<const char16_t*>(s), n);
}
inline std::wstring ws(std::u16string_view s) { return std::wstring(s.begin(), s.end()); }

}  // namespace brenvik::win
