/*
 * Turns a WinINet or system error code into its trimmed message text, and raises it as a
 * platform-error Status.
 */
#include "cloud/transport/transport_errors_win.h"

#include "cloud/transport/transport_text.h"
#include "common/error.h"
#include "win/unique_handle_win.h"
#include "common/wide_win.h"

namespace brenvik {

std::u16string InternetErrorText(DWORD ErrorCode) {
    // The library is looked up, not loaded, for this.
    constexpr DWORD kFlags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS |
                             FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ARGUMENT_ARRAY;
    static_assert(kFlags == 0x3B00);
    wchar_t* buffer = nullptr;
    // GetModuleHandleW finds wininet.dll only if it is already loaded, and its message table is
    // searched before the system's. FormatMessageW allocates the text itself and writes the text's
    // address into buffer.
    const DWORD n = FormatMessageW(kFlags, GetModuleHandleW(L"wininet.dll"), ErrorCode, 0,
                                   reinterpret_cast<LPWSTR>(&buffer), 4, nullptr);
    // Holds the allocated text so it is released on both returns below.
    const win::unique_hlocal owner(buffer);
    if (n == 0 || buffer == nullptr) return {};
    return TrimErrorText(win::u16(buffer, n));
}

void RaiseInternetError(const std::u16string& what, DWORD code) {
    throw Error(PlatformErrorStatus(what, code, InternetErrorText(code)));
}

}  // namespace brenvik
