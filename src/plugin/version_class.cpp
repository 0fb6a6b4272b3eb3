/*
 * Turns a platform id and version numbers into the class 0..5.
 */
#include "plugin/version_class.h"

namespace brenvik {

uint8_t VersionClassOf(uint32_t platformId, uint32_t major, uint32_t minor) {
    if (platformId != kPlatformNT) return 0;
    if (major < 5) return 1;
    if (major == 5) return 2;
    if (major == 6 && minor == 0) return 3;
    if (major == 6 && minor == 1) return 4;
    // 6.2, 6.3 and 10.0 all land here.
    return 5;
}

}  // namespace brenvik
