/*
 * The first call asks for the size including the terminator, and the second fills a buffer of that
 * size and returns the length without the terminator. Only a missing variable gives nothing; other
 * zero results give the empty text.
 */
#include <windows.h>

#include "cloud/client/environment.h"
#include "common/wide_win.h"

namespace brenvik {

std::optional<std::u16string> ReadEnvironmentVariable(const std::u16string& name) {
    // Clearing the last error first makes sure a zero result is judged by this call's own error.
    SetLastError(ERROR_SUCCESS);
    DWORD n = GetEnvironmentVariableW(win::wz(name), nullptr, 0);
    if (n == 0) {
        if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return std::u16string();
    }
    std::wstring buf(n, L'\0');
    n = GetEnvironmentVariableW(win::wz(name), buf.data(), n);
    return win::u16(buf.data(), n);
}

}  // namespace brenvik
