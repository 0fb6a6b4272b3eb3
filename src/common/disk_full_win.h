#pragma once
// Which Win32 error codes mean a full disk (or quota): one answer for every write of ours.
#include <windows.h>

namespace brenvik {

inline bool IsDiskFullCode(DWORD code) { return code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL; }

}  // namespace brenvik
