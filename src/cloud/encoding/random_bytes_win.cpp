/*
 * Fills count bytes with BCryptGenRandom using the system-preferred generator, so no algorithm
 * handle is opened. A count of zero makes no call, and a failure status throws Error.
 */
#include <windows.h>
#include <bcrypt.h>

#include "cloud/encoding/random_bytes.h"
#include "common/error.h"

namespace brenvik {

std::string SystemRandomBytes(size_t count) {
    std::string out(count, '\0');
    if (count > 0 && !BCRYPT_SUCCESS(BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(out.data()),
                                                     static_cast<ULONG>(count), BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
        throw Error("The system's random generator failed");
    return out;
}

}  // namespace brenvik
