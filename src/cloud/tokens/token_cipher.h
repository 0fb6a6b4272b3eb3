#pragma once
// The one token scrambling of the system: a 16-bit XOR keystream cipher followed by a
// 6-bit character encoding. Texts are 8-bit byte strings.
#include <cstdint>
#include <string>
#include <string_view>

namespace brenvik {

// The one key of scrambled tokens: ATokenNew as older versions wrote it (read once to seal it)
// and the client's SaveTokens / LoadTokens.
constexpr uint16_t kTokenKey = 8164;

// XOR with the upper byte of a 16-bit key that advances with every enciphered byte;
// the output has the length of the input.
std::string CipherEncrypt(std::string_view S, uint16_t Key);
std::string CipherDecrypt(std::string_view S, uint16_t Key);

// 3 bytes <-> 4 characters of A-Za-z0-9+/, little-endian packing, no fill characters.
// A short last group of 1 or 2 bytes gives 2 or 3 characters.
std::string Encode6Bit(std::string_view S);
// Characters outside the set count as index 0. A lone final character (never produced by
// Encode6Bit) carries fewer than 8 bits and yields no byte.
std::string Decode6Bit(std::string_view S);
// One group: 1 to 3 bytes appended to `out` as 2 to 4 characters, and back.
void EncodeGroup(std::string_view group, std::string& out);
void DecodeGroup(std::string_view group, std::string& out);

// Encrypt = Encode6Bit(CipherEncrypt(S, Key)); Decrypt = CipherDecrypt(Decode6Bit(S), Key).
std::string Encrypt(std::string_view S, uint16_t Key);
std::string Decrypt(std::string_view S, uint16_t Key);

}  // namespace brenvik
