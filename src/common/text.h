#pragma once
// Text at the boundaries: UTF-16 inside (std::u16string), 8-bit bytes (std::string) in the
// system ANSI code page at the library boundary. The ANSI conversions are a platform seam:
// CP_ACP in the DLL (text_win.cpp), Windows-1252 natively (text_native.cpp).
#include <string>
#include <string_view>

namespace brenvik {

std::u16string ansi_to_u16(std::string_view bytes);
std::string u16_to_ansi(std::u16string_view text);

// UTF-8 <-> UTF-16, portable (invalid sequences become U+FFFD).
std::u16string utf8_to_u16(std::string_view bytes);
std::string u16_to_utf8(std::u16string_view text);

// ASCII-only convenience for literals and numbers.
std::u16string ascii_to_u16(std::string_view ascii);
// Narrows to ASCII for messages and ASCII-only readers: every unit beyond ASCII becomes "?".
std::string u16_to_ascii(std::u16string_view text);

}  // namespace brenvik
