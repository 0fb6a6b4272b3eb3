// MD5, HMAC-SHA1 and Base64 against the published vectors; the Wine build runs this file too.
#include <gtest/gtest.h>

#include "../shared/digest_vectors.h"
#include "cloud/encoding/digest.h"

namespace {
using namespace digest_vectors;
using namespace brenvik;

TEST(Digest, Md5MatchesRfc1321) {
    for (const auto& c : kMd5) {
        const auto d = digest::Md5(c.data);
        EXPECT_EQ(Hex(d.data(), d.size()), c.hex) << c.data;
    }
}

TEST(Digest, HmacSha1MatchesRfc2202) {
    for (const auto& c : kHmacSha1) {
        const auto d = digest::HmacSha1(c.key, c.data);
        EXPECT_EQ(Hex(d.data(), d.size()), c.hex) << c.data;
    }
}

TEST(Digest, Base64MatchesRfc4648) {
    for (const auto& c : kBase64) EXPECT_EQ(digest::Base64(c.data), c.text) << c.data.size() << " bytes";
}

}  // namespace
