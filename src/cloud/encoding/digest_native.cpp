/*
 * OpenSSL versions of the digests: MD5 through EVP_Digest, HMAC-SHA1 through HMAC and Base64
 * through EVP_EncodeBlock. A failed call, or a digest length other than the array size, throws
 * Error.
 */
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <memory>

#include "cloud/encoding/digest.h"
#include "common/error.h"

namespace brenvik::digest {

std::array<uint8_t, 16> Md5(std::string_view data) {
    std::array<uint8_t, 16> out{};
    unsigned int len = 0;
    if (EVP_Digest(data.data(), data.size(), out.data(), &len, EVP_md5(), nullptr) != 1 || len != out.size())
        throw Error("MD5 failed");
    return out;
}

std::array<uint8_t, 20> HmacSha1(std::string_view key, std::string_view message) {
    std::array<uint8_t, 20> out{};
    unsigned int len = 0;
    if (!HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()),
              reinterpret_cast<const unsigned char*>(message.data()), message.size(), out.data(), &len) ||
        len != out.size())
        throw Error("HMAC-SHA1 failed");
    return out;
}

std::string Base64(std::string_view bytes) {
    // Empty input returns empty text without calling OpenSSL.
    if (bytes.empty()) return {};
    // Four characters per started 3-byte group, plus the terminator EVP_EncodeBlock writes: 5
    // bytes gives 8 + 1. Resizing to n drops the terminator.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

}  // namespace brenvik::digest
