#pragma once
// Types that the host hands to both windows: language, host rectangle, colour mode.
#include <cstdint>
#include <optional>

namespace brenvik {

enum TLang : uint8_t { lgEng = 0, lgGer = 1, lgFre = 2, lgSpa = 3, lgIta = 4 };

struct TRect {
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// Background colour (0x00BBGGRR) for a colour mode; nullopt means the system button-face colour.
std::optional<uint32_t> ModeColor(uint8_t mode);

// Centring on the host rectangle: signed division truncating toward zero.
inline int32_t CentreOffset(int32_t lo, int32_t hi, int32_t size) { return lo + (hi - lo - size) / 2; }

}  // namespace brenvik
