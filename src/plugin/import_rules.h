#pragma once
// The gates of an import run: the host version it needs (its message is in the status table).
#include <cstdint>

namespace brenvik {

constexpr int32_t kLowestHostVersion = 750;

inline bool HostTooOld(int32_t hostVersion) { return hostVersion < kLowestHostVersion; }

}  // namespace brenvik
