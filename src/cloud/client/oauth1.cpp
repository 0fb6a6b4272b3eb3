// OAuth 1.0 request signing with HMAC-SHA1: time stamps, nonce, signature base strings, the
// signature, the protocol parameters, the authorization header and token responses.
#include <cmath>

#include "cloud/encoding/digest.h"
#include "cloud/client/service_client.h"
#include "common/text.h"
#include "common/text_helpers.h"

namespace brenvik {
namespace {

// The low 32 bits as a signed number, as the time stamps are written.
std::u16string low32(int64_t seconds) { return int_to_u16(static_cast<int32_t>(static_cast<uint32_t>(seconds))); }

std::u16string upper_ascii(std::u16string s) {
    // Only ASCII a to z are raised; every other character is kept as it is.
    for (auto& c : s)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    return s;
}

// Whole milliseconds since 1970 (the clock's resolution), so that adding whole minutes of
// bias cannot lose a second to rounding in the day fraction.
int64_t msec_since_epoch(TDateTime t) { return std::llround((t - kUnixEpochDays) * 86400000.0); }

}  // namespace

int64_t TServiceClient::DateTimeToUnixUTC(TDateTime now) const {
    const TimeZoneState tz = FClock->TimeZone();
    // Local time plus Bias gives UTC: with Bias -60, a local time 86400000 ms after the epoch
    // gives (86400000 - 3600000) / 1000 = 82800 seconds. The daylight bias is not added here.
    return (msec_since_epoch(now) + int64_t{tz.Bias} * 60000) / 1000;  // truncated toward zero
}

int32_t TServiceClient::ZoneBiasHours() const {
    const TimeZoneState tz = FClock->TimeZone();
    switch (tz.Mode) {
    // Integer division truncates toward zero, so a bias of -60 gives -1 and a bias of 30 gives 0.
    // In Unknown mode the result is 0.
    case ZoneMode::Standard: return tz.StandardBias / 60;
    case ZoneMode::Daylight: return tz.DaylightBias / 60;
    case ZoneMode::Unknown: break;
    }
    return 0;
}

int64_t TServiceClient::DateTimeToUnixUTCDayLight(TDateTime now) const {
    const TimeZoneState tz = FClock->TimeZone();
    // ZoneBiasHours is brought back to whole minutes and added to Bias: Bias -60 in daylight time
    // with DaylightBias -60 gives -120 minutes.
    const int64_t minutes = int64_t{tz.Bias} + int64_t{ZoneBiasHours()} * 60;
    return (msec_since_epoch(now) + minutes * 60000) / 1000;  // truncated toward zero
}

// Only the low 32 bits are written, so a count of 2^32 + 5 seconds prints "5", and a count from
// 2^31 up to 2^32 - 1 prints as negative.
std::u16string TServiceClient::GenerateTimeStamp() const { return low32(DateTimeToUnixUTC(FClock->Now())); }

std::u16string TServiceClient::GenerateTimeStampDayLightSavingTime() const {
    return low32(DateTimeToUnixUTCDayLight(FClock->Now()));
}

std::u16string TServiceClient::GenerateNonce() const {
    // The nonce depends only on the tick count, hashed as its decimal text.
    const std::string ticks = std::to_string(FClock->TickCount());
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::u16string out;
    // The 16 MD5 bytes become 32 uppercase hex characters, high nibble first.
    for (uint8_t b : digest::Md5(ticks)) {
        out.push_back(static_cast<char16_t>(kHex[b >> 4]));
        out.push_back(static_cast<char16_t>(kHex[b & 0xF]));
    }
    return out;
}

std::u16string TServiceClient::GenerateSignatureBase(const std::u16string& url, const std::u16string&,
                                                     const std::u16string& httpMethod, const std::u16string&,
                                                     const std::u16string&, const std::u16string&,
                                                     const std::u16string& Params) const {
    // The unnamed parameters are not used. The base is the upper-cased method, the encoded url and
    // the encoded parameter text, joined by '&': "get" becomes "GET&...&...".
    return upper_ascii(httpMethod) + u"&" + URLEncode(url) + u"&" + URLEncode(Params);
}

std::u16string TServiceClient::GetOAuthSigBase(const std::u16string& url, const std::u16string&,
                                               const std::u16string& Method) const {
    // Same shape as GenerateSignatureBase, but the parameter text comes from the current request
    // parameters through RequestParamText.
    return upper_ascii(Method) + u"&" + URLEncode(url) + u"&" + URLEncode(RequestParamText());
}

std::u16string TServiceClient::SignHMACSHA1(const std::u16string& message, const std::u16string& key) {
    // Key and message are hashed as UTF-8. The 20-byte MAC becomes 28 Base64 characters.
    const auto mac = digest::HmacSha1(u16_to_utf8(key), u16_to_utf8(message));
    const std::string b64 = digest::Base64(std::string_view(reinterpret_cast<const char*>(mac.data()), mac.size()));
    return ascii_to_u16(b64);
}

std::u16string TServiceClient::GetSignature(const std::u16string& url, const std::u16string& appsecret,
                                            const std::u16string& tokensecret) const {
    // Without a token secret the key still ends in '&'. The url argument is what gets signed, so
    // callers pass the signature base here.
    std::u16string key = URLEncodeRFC3986(appsecret) + u"&";
    if (!tokensecret.empty()) key += URLEncodeRFC3986(tokensecret);
    return SignHMACSHA1(url, key);
}

void TServiceClient::AddOAuthRequestParams(const std::u16string& AppKey, const std::u16string& AccessToken,
                                           const std::u16string& CallBack, const std::u16string& Action) {
    std::u16string ts, nonce;
    // For callers that do not need the time stamp and the nonce back.
    AddOAuthRequestParams(AppKey, AccessToken, CallBack, Action, ts, nonce);
}

void TServiceClient::AddOAuthRequestParams(const std::u16string& AppKey, const std::u16string& AccessToken,
                                           const std::u16string& CallBack, const std::u16string& Action,
                                           std::u16string& TS, std::u16string& Nonce) {
    // The stamp uses DateTimeToUnixUTCDayLight, which adds the current mode's bias hours.
    TS = GenerateTimeStampDayLightSavingTime();
    Nonce = GenerateNonce();
    TStringList& p = *FRequestParams;
    // Earlier parameters are removed, so the list holds only this request's OAuth fields in this
    // insertion order, minus those with empty values.
    p.Clear();
    // An empty value adds nothing.
    p.SetValue(u"oauth_callback", CallBack);
    p.SetValue(u"action", Action);
    p.SetValue(u"oauth_consumer_key", AppKey);
    p.SetValue(u"oauth_nonce", Nonce);
    p.SetValue(u"oauth_signature_method", u"HMAC-SHA1");
    p.SetValue(u"oauth_timestamp", TS);
    p.SetValue(u"oauth_token", AccessToken);
    p.SetValue(u"oauth_version", u"1.0");
    p.SetValue(u"oauth_verifier", FOAuth_Verifier);
}

void TServiceClient::RemoveOAuthRequestParams() {
    // The first six entries are removed, whatever they are; with fewer than six the list is left
    // alone.
    if (FRequestParams->Count() < 6) return;
    for (int i = 0; i < 6; ++i) FRequestParams->Delete(0);
}

std::u16string TServiceClient::GetOAuthHeader(const std::u16string& AppKey, const std::u16string& AccessToken,
                                              const std::u16string& TS, const std::u16string& Nonce,
                                              const std::u16string& Sig) const {
    // The key, token and signature are URL-encoded, while the time stamp and nonce go in as they
    // are, since they are digits and hex. The header ends with CR LF.
    return u"OAuth oauth_consumer_key=\"" + URLEncode(AppKey) + u"\",oauth_signature_method=\"HMAC-SHA1\"" +
           u",oauth_timestamp=\"" + TS + u"\",oauth_nonce=\"" + Nonce + u"\",oauth_signature=\"" + URLEncode(Sig) +
           u"\",oauth_version=\"1.0\",oauth_token=\"" + URLEncode(AccessToken) + u"\"\r\n";
}

bool TServiceClient::ParseTokens(const std::string& jsonresult, std::u16string& Token, std::u16string& Secret) const {
    Token.clear();
    Secret.clear();
    const std::u16string text = ansi_to_u16(jsonresult);
    static const std::u16string kToken = u"oauth_token=", kSecret = u"oauth_token_secret=", kUser = u"&userid=";
    size_t p = text.find(kToken);
    if (p != std::u16string::npos) {
        const std::u16string rest = text.substr(p + kToken.size());
        const size_t amp = rest.find(u'&');
        // The token needs an '&' after it, so "oauth_token=T" at the very end of the text leaves
        // Token empty.
        if (amp != std::u16string::npos) Token = rest.substr(0, amp);
    }
    p = text.find(kSecret);
    if (p != std::u16string::npos) {
        // The secret runs to "&userid=" or to the end of the text:
        // "oauth_token=T&oauth_token_secret=S&userid=U" gives "T" and "S".
        std::u16string rest = text.substr(p + kSecret.size());
        const size_t user = rest.find(kUser);
        if (user != std::u16string::npos) rest.erase(user);
        Secret = rest;
    }
    // Succeeds only when both values were found and are non-empty.
    return !Token.empty() && !Secret.empty();
}

}  // namespace brenvik
