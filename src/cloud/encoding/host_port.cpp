/*
 * Splits a server string at its last colon into host and port. When no valid port follows, the
 * whole text is kept with the default port.
 */
#include "cloud/encoding/host_port.h"

namespace brenvik {
namespace {

bool parse_port(const std::u16string& digits, uint16_t& port) {
    // At most five digits keeps value below 100000, so it cannot overflow. "065535" is rejected
    // for length and "65536" for range, while "080" gives 80.
    if (digits.empty() || digits.size() > 5) return false;
    uint32_t value = 0;
    for (char16_t c : digits) {
        if (c < u'0' || c > u'9') return false;
        value = value * 10 + static_cast<uint32_t>(c - u'0');
    }
    if (value == 0 || value > 65535) return false;
    port = static_cast<uint16_t>(value);
    return true;
}

}  // namespace

HostPort SplitHostPort(const std::u16string& server, uint16_t default_port) {
    const size_t colon = server.rfind(u':');
    // A leading colon, as in ":443", leaves no host, so the text stays whole.
    if (colon == std::u16string::npos || colon == 0) return {server, default_port};
    const std::u16string host = server.substr(0, colon);
    // A bare IPv6 address has colons of its own; only "[addr]:port" carries a port.
    if (host.find(u':') != std::u16string::npos && !(host.front() == u'[' && host.back() == u']'))
        return {server, default_port};
    uint16_t port = 0;
    if (!parse_port(server.substr(colon + 1), port)) return {server, default_port};
    // The host keeps its brackets: "[::1]:8443" gives "[::1]" and 8443, while "host:abc" stays
    // whole.
    return {host, port};
}

}  // namespace brenvik
