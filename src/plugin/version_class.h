#pragma once
// The Windows version as a class 0..5; an import and the revoke request need class 4 (6.1).
#include <cstdint>

namespace brenvik {

constexpr uint32_t kPlatformNT = 2;
constexpr uint8_t kRequiredVersionClass = 4;

// 0 not NT, 1 NT below 5, 2 any 5.x, 3 6.0, 4 6.1, 5 6.2 and every later version.
uint8_t VersionClassOf(uint32_t platformId, uint32_t major, uint32_t minor);

}  // namespace brenvik
