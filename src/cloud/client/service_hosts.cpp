/*
 * Resolves the service hosts from built-in defaults, overridden by trimmed, non-blank environment
 * values. It caches the process's set on first use and checks whether an address is https on a
 * given host.
 */
#include "cloud/client/service_hosts.h"

#include "cloud/client/environment.h"
#include "common/text_helpers.h"

namespace brenvik {
namespace {

void apply(const EnvironmentLookup& lookup, const char16_t* name, std::u16string& target) {
    const auto value = lookup(name);
    if (!value) return;
    std::u16string v = trimmed(*value);
    if (!v.empty()) target = std::move(v);
}

}  // namespace

ServiceHosts ResolveServiceHosts(const EnvironmentLookup& lookup) {
    ServiceHosts hosts;
    apply(lookup, u"BRENVIK_AUTH_HOST", hosts.auth);
    apply(lookup, u"BRENVIK_TOKEN_HOST", hosts.token);
    apply(lookup, u"BRENVIK_API_HOST", hosts.api);
    apply(lookup, u"BRENVIK_CONFIRM_URL", hosts.confirm_url);
    return hosts;
}

const ServiceHosts& Hosts() {
    // A function-local static, so the environment is read once and later changes are not seen.
    static const ServiceHosts hosts = ResolveServiceHosts(ReadEnvironmentVariable);
    return hosts;
}

std::u16string HttpsUrl(const std::u16string& host, const std::u16string& path) { return u"https://" + host + path; }

bool IsHttpsUrlOn(const std::u16string& url, const std::u16string& host) {
    const std::u16string prefix = HttpsUrl(host, u"/");
    // The prefix ends in "/", so a longer host such as host + ".example" fails, and an empty host
    // is rejected outright.
    if (host.empty() || url.size() < prefix.size()) return false;
    const auto fold = [](char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; };
    for (size_t i = 0; i < prefix.size(); ++i)
        if (fold(url[i]) != fold(prefix[i])) return false;
    return true;
}

}  // namespace brenvik
