#include <gtest/gtest.h>

#include "client_test_support.h"
#include "cloud/encoding/digest.h"
#include "cloud/client/service_client.h"

namespace {
using namespace brenvik;
using client_test::FakeClock;
using client_test::OpenClient;
using client_test::Zone;

TDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return EncodeDate(y, mo, d) + EncodeTime(h, mi, s, 0);
}

TEST(OAuth1, TimeStampsFromTheBiasAndTheZoneState) {
    const struct {
        TDateTime now;
        brenvik::TimeZoneState zone;
        const char16_t* standard;
        const char16_t* daylight;
    } cases[] = {
        {At(1970, 1, 1, 1), Zone(ZoneMode::Standard, -60, 0, -60), u"0", u"0"},
        // Central Europe in summer: the daylight stamp is an hour below.
        {At(2012, 6, 1, 12), Zone(ZoneMode::Daylight, -60, 0, -60), u"1338548400", u"1338544800"},
        {At(2012, 6, 1, 12), Zone(ZoneMode::Standard, -60, 0, -60), u"1338548400", u"1338548400"},
        {At(2012, 6, 1, 12), Zone(ZoneMode::Unknown, -60, 0, -60), u"1338548400", u"1338548400"},
        // A bias that is not a whole number of hours loses its remainder.
        {At(2012, 6, 1, 12), Zone(ZoneMode::Daylight, 0, 0, -30), u"1338552000", u"1338552000"},
        {At(2012, 6, 1, 12), Zone(ZoneMode::Standard, 0, -120, -60), u"1338552000", u"1338544800"},
        // The low 32 bits, read as a signed number.
        {At(2040, 1, 1), Zone(ZoneMode::Standard, 0, 0, 0), u"-2085978496", u"-2085978496"},
    };
    for (const auto& k : cases) {
        FakeClock clock;
        clock.now = k.now;
        clock.zone = k.zone;
        TServiceClient c;
        c.SetClock(&clock);
        EXPECT_EQ(c.GenerateTimeStamp(), k.standard);
        EXPECT_EQ(c.GenerateTimeStampDayLightSavingTime(), k.daylight);
    }
}

TEST(OAuth1, NonceIsTheDigestOfTheTickCount) {
    FakeClock clock;
    TServiceClient c;
    c.SetClock(&clock);
    clock.ticks = 12345;
    EXPECT_EQ(c.GenerateNonce(), u"827CCB0EEA8A706C4C34A16891F84E7B");
    EXPECT_EQ(c.GenerateNonce(), c.GenerateNonce());
    clock.ticks = 0;
    EXPECT_EQ(c.GenerateNonce(), u"CFCD208495D565EF66E7DFF9F98764DA");
}

TEST(OAuth1, SignatureBaseStrings) {
    OpenClient c;
    EXPECT_EQ(c.GenerateSignatureBase(u"https://a.example/r", u"ck", u"get", u"1", u"n", u"HMAC-SHA1",
                                      u"b=1&c=x y~"),
              u"GET&https%3A%2F%2Fa.example%2Fr&b%3D1%26c%3Dx%20y%7E");
    c.RequestParams().SetValue(u"oauth_nonce", u"n 1");
    c.RequestParams().SetValue(u"a", u"2");
    EXPECT_EQ(c.GetOAuthSigBase(u"http://h/p", u"ignored", u"Post"), u"POST&http%3A%2F%2Fh%2Fp&oauth_nonce%3Dn%201%26a%3D2");
}

std::u16string Mac(const std::string& key, const std::string& message) {
    const auto d = digest::HmacSha1(key, message);
    const std::string b = digest::Base64(std::string(d.begin(), d.end()));
    return std::u16string(b.begin(), b.end());
}

TEST(OAuth1, SignatureKeyIsTheEncodedSecretsJoinedByAmpersand) {
    TServiceClient c;
    // The worked example of the OAuth 1.0 protocol.
    const std::u16string base =
        u"GET&http%3A%2F%2Fphotos.example.net%2Fphotos&file%3Dvacation.jpg%26oauth_consumer_key%3Ddpf43f3p2l4k3l03"
        u"%26oauth_nonce%3Dkllo9940pd9333jh%26oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%3D1191242096"
        u"%26oauth_token%3Dnnch734d00sl2jdk%26oauth_version%3D1.0%26size%3Doriginal";
    EXPECT_EQ(c.GetSignature(base, u"kd94hf93k423kf44", u"pfkkdhi9sl3r4s00"), u"tR3+Ty81lMeYAr/Fid0kMTYa/WM=");
    EXPECT_EQ(c.GetSignature(u"msg", u"s", u""), Mac("s&", "msg"));
    EXPECT_EQ(c.GetSignature(u"msg", u"a b", u"c~d"), Mac("a%20b&c%7Ed", "msg"));
    EXPECT_EQ(c.GetSignature(u"", u"", u""), Mac("&", ""));
}

TEST(OAuth1, ProtocolParametersInTheirOrder) {
    FakeClock clock;
    clock.now = At(1970, 1, 2);
    clock.ticks = 12345;
    OpenClient c;
    c.SetClock(&clock);
    c.RequestParams().SetValue(u"stale", u"1");

    std::u16string ts, nonce;
    c.AddOAuthRequestParams(u"key", u"", u"", u"", ts, nonce);
    EXPECT_EQ(ts, u"86400");
    EXPECT_EQ(nonce, u"827CCB0EEA8A706C4C34A16891F84E7B");
    EXPECT_EQ(c.RequestParams(), (TStringList{u"oauth_consumer_key=key", u"oauth_nonce=" + nonce,
                                              u"oauth_signature_method=HMAC-SHA1", u"oauth_timestamp=86400",
                                              u"oauth_version=1.0"}));
    c.RemoveOAuthRequestParams();  // five lines: nothing happens
    EXPECT_EQ(c.RequestParams().Count(), 5);

    c.FOAuth_Verifier = u"ver";
    c.AddOAuthRequestParams(u"key", u"tok", u"http://cb", u"act");
    EXPECT_EQ(c.RequestParams(),
              (TStringList{u"oauth_callback=http://cb", u"action=act", u"oauth_consumer_key=key",
                           u"oauth_nonce=" + nonce, u"oauth_signature_method=HMAC-SHA1", u"oauth_timestamp=86400",
                           u"oauth_token=tok", u"oauth_version=1.0", u"oauth_verifier=ver"}));

    c.FOAuth_Verifier.clear();
    c.AddOAuthRequestParams(u"key", u"tok", u"", u"");
    c.RequestParams().SetValue(u"mine", u"1");
    c.RemoveOAuthRequestParams();
    EXPECT_EQ(c.RequestParams(), (TStringList{u"mine=1"}));
}

TEST(OAuth1, AuthorizationHeaderValue) {
    TServiceClient c;
    EXPECT_EQ(c.GetOAuthHeader(u"k y", u"", u"123", u"N+1", u"a+b/c="),
              u"OAuth oauth_consumer_key=\"k%20y\",oauth_signature_method=\"HMAC-SHA1\",oauth_timestamp=\"123\","
              u"oauth_nonce=\"N+1\",oauth_signature=\"a%2Bb%2Fc%3D\",oauth_version=\"1.0\",oauth_token=\"\"\r\n");
    EXPECT_EQ(c.GetOAuthHeader(u"k", u"t~", u"1", u"n", u"s"),
              u"OAuth oauth_consumer_key=\"k\",oauth_signature_method=\"HMAC-SHA1\",oauth_timestamp=\"1\","
              u"oauth_nonce=\"n\",oauth_signature=\"s\",oauth_version=\"1.0\",oauth_token=\"t%7E\"\r\n");
}

TEST(OAuth1, TokenResponses) {
    const struct {
        std::string response;
        std::u16string token, secret;
        bool ok;
    } cases[] = {
        {"oauth_token=T1&oauth_token_secret=S1", u"T1", u"S1", true},
        {"oauth_token_secret=S1&oauth_token=T1", u"", u"S1&oauth_token=T1", false},
        {"oauth_token=T1&oauth_token_secret=S1&userid=42", u"T1", u"S1", true},
        {"oauth_token=T1&oauth_token_secret=S1&other=2", u"T1", u"S1&other=2", true},
        {"oauth_token=T1", u"", u"", false},
        {"oauth_token=&oauth_token_secret=S", u"", u"S", false},
        {"x=1&oauth_token=T\xe4&oauth_token_secret=", u"T\u00e4", u"", false},
        {"", u"", u"", false},
    };
    TServiceClient c;
    for (const auto& k : cases) {
        std::u16string token = u"old", secret = u"old";
        EXPECT_EQ(c.ParseTokens(k.response, token, secret), k.ok) << k.response;
        EXPECT_EQ(token, k.token) << k.response;
        EXPECT_EQ(secret, k.secret) << k.response;
    }
}

}  // namespace
