/*
 * Fills count bytes with OpenSSL's RAND_bytes. A count of zero returns empty text without a call,
 * and any result other than 1 throws Error.
 */
#include <openssl/rand.h>

#include "cloud/encoding/random_bytes.h"
#include "common/error.h"

namespace brenvik {

std::string SystemRandomBytes(size_t count) {
    std::string out(count, '\0');
    if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) != 1)
        throw Error("The system's random generator failed");
    return out;
}

}  // namespace brenvik
