/*
 * Tests the token scrambling: a six-bit text encoding without padding, a keyed byte cipher that
 * keeps the length, and Encrypt/Decrypt, whose stored form is six-bit text. Fixed values checked
 * by hand come first. Random round trips over every key then follow.
 */
#include <gtest/gtest.h>

#include <random>

#include "cloud/tokens/token_cipher.h"

namespace brenvik {
namespace {

// Each case is checked in both directions. One byte gives two characters, two bytes give three,
// and three bytes give four.
TEST(Encode6Bit, KnownGroupsBothWays) {
    const struct {
        std::string bytes, chars;
    } cases[] = {
        {"", ""},
        {"a", "hB"},
        {"ab", "hJG"},
        {"abc", "hJ2Y"},
        {"abcd", "hJ2YkB"},
        {"\xff\xff\xff", "////"},
        {std::string(1, '\0'), "AA"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Encode6Bit(c.bytes), c.chars) << c.chars;
        EXPECT_EQ(Decode6Bit(c.chars), c.bytes) << c.chars;
    }
}

TEST(Decode6Bit, ForeignCharactersAndLoneLastCharacter) {
    EXPECT_EQ(Decode6Bit("h*"), "!");        // '*' counts as index 0: 33 + 0
    // '=' also counts as index 0, and the lone trailing newline is dropped, so these three
    // characters give two bytes.
    EXPECT_EQ(Decode6Bit("h=\n"), std::string("!\0", 2));
    EXPECT_EQ(Decode6Bit("hJ2Yk"), "abc");   // a single trailing character carries no byte
    EXPECT_EQ(Decode6Bit("k"), "");
}

TEST(TokenScrambling, KnownCiphertexts) {
    // Worked by hand: 'a' ^ (8164 >> 8) = 0x7E; the key then becomes 0xF105.
    EXPECT_EQ(CipherEncrypt("ab", kTokenKey), "\x7e\x93");
    EXPECT_EQ(CipherDecrypt("\x7e\x93", kTokenKey), "ab");
    EXPECT_EQ(Encrypt("a", kTokenKey), "+B");
    EXPECT_EQ(Encrypt("token-XYZ", kTokenKey), "rRBuOdeGf+lS");
    EXPECT_EQ(Encrypt("token-XYZ", 4938), "nRj/L5I/agtj");
    EXPECT_EQ(Decrypt("rRBuOdeGf+lS", kTokenKey), "token-XYZ");
    EXPECT_EQ(Encrypt("", kTokenKey), "");
}

TEST(TokenScrambling, RoundTripsAnyBytesUnderAnyKey) {
    // A fixed seed keeps the 500 random cases the same on every run.
    std::mt19937 rng(20240517);
    std::uniform_int_distribution<int> byte(0, 255), length(0, 64), key(0, 65535);
    for (int round = 0; round < 500; ++round) {
        std::string s(static_cast<size_t>(length(rng)), '\0');
        for (char& ch : s) ch = static_cast<char>(byte(rng));
        const auto k = static_cast<uint16_t>(key(rng));

        const std::string enciphered = CipherEncrypt(s, k);
        // CipherEncrypt keeps the length, so the six-bit layer alone decides the stored size.
        ASSERT_EQ(enciphered.size(), s.size());
        ASSERT_EQ(CipherDecrypt(enciphered, k), s);

        const std::string stored = Encrypt(s, k);
        const size_t rest[] = {0, 2, 3};
        // Each full group of three bytes takes four characters, and a rest of one or two bytes
        // takes two or three. For example, 5 bytes give 4 + 3 = 7.
        ASSERT_EQ(stored.size(), s.size() / 3 * 4 + rest[s.size() % 3]);
        // Only the 64 standard base64 characters may appear, with no '=' padding.
        ASSERT_EQ(stored.find_first_not_of(
                      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"),
                  std::string::npos);
        ASSERT_EQ(Decrypt(stored, k), s) << "key " << k;
    }
}

}  // namespace
}  // namespace brenvik
