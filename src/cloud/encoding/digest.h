#pragma once
// MD5, HMAC-SHA1 and Base64 (standard alphabet, "=" fill, no line breaks): CNG and
// CryptBinaryToStringA in the DLL, OpenSSL natively. Failures raise brenvik::Error.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace brenvik::digest {

std::array<uint8_t, 16> Md5(std::string_view data);
std::array<uint8_t, 20> HmacSha1(std::string_view key, std::string_view message);
std::string Base64(std::string_view bytes);

}  // namespace brenvik::digest
