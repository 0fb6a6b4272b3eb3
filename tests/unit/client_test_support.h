#pragma once
// Test doubles for the service client: a clock under the test's control, a client whose
// tokens and internal operations are reachable, and a byte source for the stream download.
#include <string>

#include "cloud/client/service_client.h"
#include "common/tdatetime.h"

namespace client_test {

struct FakeClock : brenvik::SystemClock {
    brenvik::TDateTime now = 0;
    brenvik::TimeZoneState zone;
    uint32_t ticks = 0;
    brenvik::TDateTime Now() const override { return now; }
    brenvik::TimeZoneState TimeZone() const override { return zone; }
    uint32_t TickCount() const override { return ticks; }
};

inline brenvik::TimeZoneState Zone(brenvik::ZoneMode mode, int32_t bias, int32_t standard, int32_t daylight) {
    brenvik::TimeZoneState z;
    z.Mode = mode;
    z.Bias = bias;
    z.StandardBias = standard;
    z.DaylightBias = daylight;
    return z;
}

class OpenClient : public brenvik::TFlowClient {
public:
    using TFlowClient::TFlowClient;
    using TServiceClient::DoDownloadProgress;
    using TServiceClient::DoUploadProgress;
    using TServiceClient::DoReceivedAccessToken;
    using TServiceClient::DoAccessDenied;
    using TServiceClient::FOAuth_Verifier;
    using TServiceClient::FToken_Access;
    using TServiceClient::FToken_Access_Secret;
    using TServiceClient::FToken_Auth;
    using TServiceClient::FToken_Auth_Secret;
    using TServiceClient::FToken_Refresh;

    // The stream download answers with `body`, appended at the stream's position.
    std::string body;
    std::u16string last_url;
    std::string HttpsGet(const std::u16string& url, brenvik::TMemoryStream& Stream, int64_t) override {
        last_url = url;
        Stream.Write(body.data(), body.size());
        return {};
    }
    using TServiceClient::HttpsGet;
};

}  // namespace client_test
