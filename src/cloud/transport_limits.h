#pragma once
// How long the transport waits for the service, in one place. A service that accepts the
// connection and never answers must not hold the host's window for the system's defaults
// (which can be an hour): a stalled step fails with these and nothing is committed.
#include <cstdint>

namespace brenvik {

inline constexpr uint32_t kConnectTimeoutMs = 20000;
inline constexpr uint32_t kSendTimeoutMs = 30000;
inline constexpr uint32_t kReceiveTimeoutMs = 30000;

}  // namespace brenvik
