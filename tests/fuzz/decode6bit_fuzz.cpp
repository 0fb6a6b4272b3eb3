// The 6-bit decoding takes any text; scrambling and unscrambling give back every byte string.
#include <cstdlib>
#include <string>

#include "cloud/tokens/token_cipher.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    (void)brenvik::Decode6Bit(bytes);
    (void)brenvik::Decrypt(bytes, 4938);
    const uint16_t key = size >= 2 ? static_cast<uint16_t>(data[0] | (data[1] << 8)) : 8164;
    if (brenvik::Decrypt(brenvik::Encrypt(bytes, key), key) != bytes) std::abort();
    return 0;
}
