#pragma once
// The one token scrambling of the system: a 16-bit XOR keystream cipher followed by a
// 6-bit character encoding. Texts are 8-bit byte strings.
#include <cstdint>
#include <string>
#include <string_view>

namespace brenvik {

constexpr uint16_t kTokenKey = 8164;  // the plug-in's scrambling key for stored tokens

std::string CipherEncrypt(std::string_view S, uint16_t Key);
std::string CipherDecrypt(std::string_view S, uint16_t Key);
std::string Encode6Bit(std::string_view S);
std::string Decode6Bit(std::string_view S);

// Encrypt = Encode6Bit(CipherEncrypt(S, Key)); Decrypt = CipherDecrypt(Decode6Bit(S), Key).
std::string Encrypt(std::string_view S, uint16_t Key);
std::string Decrypt(std::string_view S, uint16_t Key);

}  // namespace brenvik
