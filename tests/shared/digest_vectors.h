/*
 * Builds known inputs and their expected digests and encodings for the tests, and formats raw
 * digest bytes as lowercase hex so a computed result can be compared with the expected text
 * directly.
 */
#pragma once
// Published test vectors for MD5 (RFC 1321), HMAC-SHA1 (RFC 2202) and Base64 (RFC 4648),
// shared by the native and the Windows digest tests.
#include <string>

namespace digest_vectors {

inline std::string Repeat(char c, size_t n) { return std::string(n, c); }

// Writes two characters per byte, high nibble first, so byte 0xAB gives "ab" and n bytes give 2n
// characters, or "" when n is 0.
inline std::string Hex(const unsigned char* p, size_t n) {
    static const char k[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += k[p[i] >> 4];
        s += k[p[i] & 0xF];
    }
    return s;
}

// Gives the 25-byte key 0x01, 0x02, … 0x19 used by the fourth HMAC case.
inline std::string Bytes1To25() {
    std::string s;
    for (int i = 1; i <= 25; ++i) s += static_cast<char>(i);
    return s;
}

// The hex field is lowercase, matching what Hex produces.
struct Md5Case {
    std::string data;
    const char* hex;
};
inline const Md5Case kMd5[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

struct HmacCase {
    std::string key;
    std::string data;
    const char* hex;
};
inline const HmacCase kHmacSha1[] = {
    {Repeat('\x0b', 20), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
    {"Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
    {Repeat('\xaa', 20), Repeat('\xdd', 50), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
    {Bytes1To25(), Repeat('\xcd', 50), "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
    {Repeat('\x0c', 20), "Test With Truncation", "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
    {Repeat('\xaa', 80), "Test Using Larger Than Block-Size Key - Hash Key First",
     "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
    {Repeat('\xaa', 80), "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
     "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
    // Not from the RFC: an empty key and message, which the signing can produce.
    {"", "", "fbdb1d1b18aa6c08324b7d64b71fb76370690e1d"},
};

// Data is a std::string so that the case built with an explicit length of 3 keeps its zero bytes.
struct Base64Case {
    std::string data;
    std::string text;
};
// In the last case, 100 bytes of 0xFF make 33 full three-byte groups, each encoding to "////" (132
// slashes), and one leftover 0xFF byte that encodes to "/w==".
inline const Base64Case kBase64[] = {
    {"", ""},
    {"f", "Zg=="},
    {"fo", "Zm8="},
    {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="},
    {"fooba", "Zm9vYmE="},
    {"foobar", "Zm9vYmFy"},
    {std::string("\0\0\0", 3), "AAAA"},
    // Long enough that a line-wrapping encoder would break the line.
    {Repeat('\xff', 100), std::string(132, '/') + "/w=="},
};

}  // namespace digest_vectors
