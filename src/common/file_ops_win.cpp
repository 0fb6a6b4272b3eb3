/*
 * Windows versions of the file helpers. Paths go to the standard library as wide strings, and the
 * delete and the free check both wait out a short hold.
 */
#include <windows.h>

#include "common/file_hold_win.h"
#include "common/file_ops.h"
#include "common/wide_win.h"

namespace brenvik {

std::filesystem::path SystemPath(const std::u16string& path) { return std::filesystem::path(win::ws(path)); }

void RemoveFileQuietly(const std::u16string& path) {
    // The result is dropped, so a failed delete goes unreported.
    RetryWhileHeld([&] { return DeleteFileW(win::wz(path)) != FALSE; });
}

bool AwaitFileFree(const std::u16string& path) {
    const bool free = RetryWhileHeld([&] {
        const HANDLE h = CreateFileW(win::wz(path), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) return false;
        CloseHandle(h);
        return true;
    });
    // A failure for another cause, such as a missing file, counts as free; only a hold that
    // outlasts the budget gives false.
    return free || !IsTransientHold(GetLastError());
}

}  // namespace brenvik
