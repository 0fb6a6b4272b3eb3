#pragma once
// The gates of an import run: the host and Windows versions it needs, and the texts shown.
#include <cstdint>

namespace brenvik {

constexpr int32_t kLowestHostVersion = 750;

inline bool HostTooOld(int32_t hostVersion) { return hostVersion < kLowestHostVersion; }

extern const char16_t kHostTooOldMessage[];
extern const char16_t kWindowsTooOldMessage[];

}  // namespace brenvik
