/*
 * Scrambles token text in two stages and reverses them. CipherEncrypt XORs each byte with the high
 * byte of a 16-bit key, and NextKey advances the key from the enciphered byte. CipherDecrypt sees
 * the same enciphered bytes, so it rebuilds the same key sequence. Encode6Bit then packs the bytes
 * three at a time into four characters of kAlphabet. Encrypt and Decrypt apply the two stages in
 * opposite orders, and both sides must use the same starting key.
 */
#include "cloud/tokens/token_cipher.h"

namespace brenvik {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

uint16_t NextKey(uint16_t key, unsigned char enciphered) {
    // The arithmetic runs in 32 bits and is cut to 16 bits. The enciphered byte, not the plain
    // one, feeds the next key.
    return static_cast<uint16_t>((static_cast<uint32_t>(key) + enciphered) * 25730u + 79681u);
}

// Reverses kAlphabet; any other character silently counts as index 0.
uint32_t IndexOf(char ch) {
    if (ch >= 'A' && ch <= 'Z') return static_cast<uint32_t>(ch - 'A');
    if (ch >= 'a' && ch <= 'z') return static_cast<uint32_t>(ch - 'a' + 26);
    if (ch >= '0' && ch <= '9') return static_cast<uint32_t>(ch - '0' + 52);
    if (ch == '+') return 62;
    if (ch == '/') return 63;
    return 0;
}

}  // namespace

std::string CipherEncrypt(std::string_view S, uint16_t Key) {
    std::string out(S.size(), '\0');
    for (size_t i = 0; i < S.size(); ++i) {
        // Only the upper byte of the key is used: key 0x1234 XORs with 0x12.
        const auto c = static_cast<unsigned char>(static_cast<unsigned char>(S[i]) ^ (Key >> 8));
        out[i] = static_cast<char>(c);
        Key = NextKey(Key, c);
    }
    return out;
}

std::string CipherDecrypt(std::string_view S, uint16_t Key) {
    std::string out(S.size(), '\0');
    for (size_t i = 0; i < S.size(); ++i) {
        const auto c = static_cast<unsigned char>(S[i]);
        out[i] = static_cast<char>(c ^ (Key >> 8));
        // The key advances from the received byte c, taken before the XOR, just as CipherEncrypt
        // advances from its own output.
        Key = NextKey(Key, c);
    }
    return out;
}

void EncodeGroup(std::string_view group, std::string& out) {
    uint32_t v = 0;
    for (size_t i = 0; i < group.size() && i < 3; ++i) {
        // Little-endian: the first byte fills the lowest 8 bits of v.
        v |= static_cast<uint32_t>(static_cast<unsigned char>(group[i])) << (8 * i);
    }
    // There is one more character than bytes until a full group: 1 byte (8 bits) needs 2
    // characters, 2 bytes need 3, and 3 bytes need 4.
    const size_t chars = group.empty() ? 0 : (group.size() >= 3 ? 4 : group.size() + 1);
    for (size_t i = 0; i < chars; ++i) out.push_back(kAlphabet[(v >> (6 * i)) & 63]);
}

void DecodeGroup(std::string_view group, std::string& out) {
    uint32_t v = 0;
    for (size_t i = 0; i < group.size() && i < 4; ++i) v |= IndexOf(group[i]) << (6 * i);
    // Reverses the count in EncodeGroup: 4 characters give 3 bytes, 3 give 2, 2 give 1, and 1
    // gives 0.
    const size_t bytes = group.size() >= 4 ? 3 : (group.size() >= 2 ? group.size() - 1 : 0);
    for (size_t i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 255));
}

std::string Encode6Bit(std::string_view S) {
    std::string out;
    out.reserve((S.size() + 2) / 3 * 4);
    // substr clamps the last group, so a short tail of 1 or 2 bytes reaches EncodeGroup as it is.
    for (size_t i = 0; i < S.size(); i += 3) EncodeGroup(S.substr(i, 3), out);
    return out;
}

std::string Decode6Bit(std::string_view S) {
    std::string out;
    out.reserve(S.size() / 4 * 3 + 2);
    for (size_t i = 0; i < S.size(); i += 4) DecodeGroup(S.substr(i, 4), out);
    return out;
}

std::string Encrypt(std::string_view S, uint16_t Key) { return Encode6Bit(CipherEncrypt(S, Key)); }

std::string Decrypt(std::string_view S, uint16_t Key) { return CipherDecrypt(Decode6Bit(S), Key); }

}  // namespace brenvik
