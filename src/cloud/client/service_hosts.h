#pragma once
// Where the service lives. The real hosts are built in; for tests and the demo each can be
// redirected by an environment variable (BRENVIK_AUTH_HOST, BRENVIK_TOKEN_HOST,
// BRENVIK_API_HOST: "host" or "host:port"; BRENVIK_CONFIRM_URL: the confirmation address).
#include <functional>
#include <optional>
#include <string>

namespace brenvik {

inline constexpr char16_t kAuthHost[] = u"flow.polar.com";          // authorization page
inline constexpr char16_t kTokenHost[] = u"polarremote.com";        // token endpoint
inline constexpr char16_t kApiHost[] = u"www.polaraccesslink.com";  // AccessLink API
// From the build (BRENVIK_CONFIRM_URL): a web page of whoever ships the plug-in; empty means the
// listener answers the browser with a page of its own.
inline constexpr char16_t kConfirmUrl[] = u"" BRENVIK_CONFIRM_URL;

// Each host is an authority: usable as a request's ServerName (the transport splits off a
// port) and in an address "https://" + host + path.
struct ServiceHosts {
    std::u16string auth = kAuthHost;
    std::u16string token = kTokenHost;
    std::u16string api = kApiHost;
    std::u16string confirm_url = kConfirmUrl;
};

using EnvironmentLookup = std::function<std::optional<std::u16string>(const std::u16string& name)>;

// The hosts with the overrides that lookup finds; unset or blank values keep the real ones.
ServiceHosts ResolveServiceHosts(const EnvironmentLookup& lookup);

// The process's hosts, read from its environment on first use and kept from then on.
const ServiceHosts& Hosts();

// The path of the token endpoint on the token host.
inline constexpr char16_t kTokenPath[] = u"/v2/oauth2/token";

// "https://" + host + path.
std::u16string HttpsUrl(const std::u16string& host, const std::u16string& path);

// Whether url is an https address on host (the same authority, ASCII case ignored, then a
// path). Credentials go to no other address.
bool IsHttpsUrlOn(const std::u16string& url, const std::u16string& host);

}  // namespace brenvik
