/*
 * Reads the running system's version with GetVersionExW and classes it through VersionClassOf.
 */
#include "plugin/windows_version_win.h"

#include <windows.h>

#include "plugin/version_class.h"

namespace brenvik {

uint8_t WindowsVersionClass() {
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof(info);  // 276 bytes
    static_assert(sizeof(OSVERSIONINFOW) == 276);
    // A failed query counts as class 0, the same as a non-NT platform.
    if (!GetVersionExW(&info)) return 0;
    return VersionClassOf(info.dwPlatformId, info.dwMajorVersion, info.dwMinorVersion);
}

}  // namespace brenvik
