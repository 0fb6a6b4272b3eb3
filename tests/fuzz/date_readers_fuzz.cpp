// The ISO and long-date readers either give a date-time or raise the conversion error.
#include <cmath>
#include <cstdlib>

#include "cloud/client/service_client.h"
#include "common/error.h"
#include "fuzz_text.h"

namespace {
template <typename F>
void Read(F f) {
    try {
        const double v = f();
        if (!std::isfinite(v)) std::abort();
    } catch (const brenvik::Error&) {
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using brenvik::TServiceClient;
    const std::u16string s = FuzzText(data, size);
    Read([&] { return TServiceClient::IsoToDateTime(s); });
    Read([&] { return TServiceClient::IsoToDate(s); });
    Read([&] { return TServiceClient::LongDateStrToDateTime(s); });
    Read([&] { return TServiceClient::EpochToTime(s); });
    return 0;
}
