#pragma once
// A server given as "host" or "host:port": the connection functions take the two apart.
#include <cstdint>
#include <string>

namespace brenvik {

struct HostPort {
    std::u16string host;
    uint16_t port = 0;
};

// Splits "host:port" (or "[v6]:port"); a valid port replaces default_port. Anything that is
// not a port after the last colon leaves the text whole, so the connection reports the name.
HostPort SplitHostPort(const std::u16string& server, uint16_t default_port);

}  // namespace brenvik
