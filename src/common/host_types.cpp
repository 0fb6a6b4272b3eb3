/*
 * Maps a host colour mode from 0 to 16 to a background colour held in a fixed table.
 */
#include "common/host_types.h"

namespace brenvik {

std::optional<uint32_t> ModeColor(uint8_t mode) {
    static constexpr uint32_t kFace = 0xFFFFFFFFu;  // marks the system button-face colour
    static constexpr uint32_t kTable[17] = {0xE4AE88, 0xB39698, 0x8CC0B1, 0xE3F0F2, 0xEDD8C7, 0xC5BBB4,
                                            kFace,    0xE3F0F2, 0xFFFFFF, 0xE7DCD5, 0xFCF1DA, 0xFDF5EE,
                                            kFace,    0xFDF6EF, 0xEDE5E0, 0xBFBFBF, 0xFFFFFF};
    // Any mode above 16 gives 0xFFFFFF, as modes 8 and 16 do.
    if (mode > 16) return 0xFFFFFF;
    // Modes 6 and 12 hold the marker, so they get the system button-face colour.
    if (kTable[mode] == kFace) return std::nullopt;
    return kTable[mode];
}

}  // namespace brenvik
