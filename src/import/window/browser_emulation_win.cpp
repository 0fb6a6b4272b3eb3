/*
 * Records, per user, the browser-emulation value for an executable under the Internet Explorer
 * feature-control key, writing it only when it changes; a separate check reports whether the
 * running Windows has a major version of 6 or later.
 */
#include "import/window/browser_emulation_win.h"

#include <windows.h>

#include "common/wide_win.h"
#include "import/sign_in/sign_in.h"
#include "win/unique_handle_win.h"

namespace brenvik {

namespace {
constexpr wchar_t kEmulationKey[] =
    L"Software\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\FEATURE_BROWSER_EMULATION";
}

void SetBrowserEmulation(uint8_t Mode, const std::u16string& Name) {
    std::wstring name = win::ws(Name);
    if (name.empty()) {
        wchar_t path[MAX_PATH] = {};
        const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
        name.assign(path, n);
        // Strips everything up to the last backslash, slash or drive colon, so "C:\dir\app.exe"
        // leaves "app.exe"; a failed GetModuleFileNameW leaves the name empty.
        const size_t slash = name.find_last_of(L"\\/:");
        if (slash != std::wstring::npos) name.erase(0, slash + 1);
    }
    const DWORD value = BrowserEmulationValue(Mode);
    win::unique_hkey key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kEmulationKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, key.put(), nullptr) != ERROR_SUCCESS)
        return;
    DWORD current = 0, type = 0, size = sizeof current;
    // A missing value, or one that is not a DWORD, counts as 0, so a wanted value of 0 is then not
    // written.
    if (RegQueryValueExW(key.get(), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&current), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD)
        current = 0;
    // Rewrites only on a difference; a failed write is ignored.
    if (value != current)
        RegSetValueExW(key.get(), name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

bool IsNT6OrLater() {
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    if (!GetVersionExW(&info)) return false;
    return info.dwMajorVersion >= 6;
}

}  // namespace brenvik
