/*
 * Reads the "Content Type" string value of HKEY_LOCAL_MACHINE\SOFTWARE\Classes\<extension>. A
 * missing key, a missing value, a non-string type or any failed query yields an empty string.
 */
#include <windows.h>

#include <vector>

#include "cloud/encoding/content_type.h"
#include "win/unique_handle_win.h"
#include "common/wide_win.h"

namespace brenvik {

std::u16string RegisteredContentType(const std::u16string& extension) {
    win::unique_hkey key;
    const std::u16string path = u"SOFTWARE\\Classes\\" + extension;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, win::wz(path), 0, KEY_READ, key.put()) != ERROR_SUCCESS) return {};
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(key.get(), L"Content Type", nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return {};
    // The first query only returns the byte size. The buffer is one zero-filled wchar_t longer, so
    // a stored value without a terminator still ends: 22 bytes gives 12 elements.
    std::vector<wchar_t> buf(size / sizeof(wchar_t) + 1, L'\0');
    // The second query is told the buffer's whole size in bytes.
    size = static_cast<DWORD>(buf.size() * sizeof(wchar_t));
    if (RegQueryValueExW(key.get(), L"Content Type", nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &size) !=
        ERROR_SUCCESS)
        return {};
    return win::u16(buf.data());
}

}  // namespace brenvik
