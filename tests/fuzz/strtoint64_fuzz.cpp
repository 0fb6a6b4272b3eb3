// The lenient 64-bit reader agrees with the strict one wherever the whole text is a number.
#include <cstdlib>

#include "cloud/client/int_parse.h"
#include "cloud/client/service_client.h"
#include "fuzz_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using brenvik::TServiceClient;
    const std::u16string s = FuzzText(data, size);
    const uint64_t lenient = TServiceClient::StrToInt64T(s);
    int64_t strict = 0;
    if (brenvik::TryStrToInt64(s, strict) && lenient != static_cast<uint64_t>(strict)) std::abort();
    int32_t small = 0;
    const int32_t expected = brenvik::TryStrToInt(s, small) ? small : 0;
    if (TServiceClient::StrToIntT(s) != expected) std::abort();
    // A whole 32-bit decimal number is read the same by the 64-bit reader.
    if (small != 0 && s.find_first_of(u"$xX") == std::u16string::npos &&
        static_cast<int64_t>(TServiceClient::StrToInt64T(s)) != small)
        std::abort();
    return 0;
}
