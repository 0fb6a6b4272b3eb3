#pragma once
// Unpredictable bytes from the system's cryptographic generator (CNG in the DLL, OpenSSL
// natively). Raises brenvik::Error when the generator fails: a guessable value is never
// handed out instead.
#include <cstddef>
#include <string>

namespace brenvik {

std::string SystemRandomBytes(size_t count);

// `count` random bytes as lower-case hexadecimal (2 * count characters).
std::string RandomHex(size_t count);

}  // namespace brenvik
