/*
 * Turns a Windows error code into the system's own message, without trailing line breaks or
 * spaces, or into a numbered fallback.
 */
#include "package/system_message_win.h"

#include "common/text_helpers.h"
#include "win/unique_handle_win.h"
#include "common/wide_win.h"

namespace brenvik::win {

std::u16string SystemMessage(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD n =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    // The buffer that FormatMessageW allocated is owned from here on, so it is freed on return.
    const unique_hlocal owner(buffer);
    std::u16string text = n ? u16(buffer, n) : std::u16string();
    while (!text.empty() && (text.back() == u'\r' || text.back() == u'\n' || text.back() == u' ')) text.pop_back();
    // Reached when the system has no text for the code or its text was only whitespace; code 12345
    // then gives "System error 12345.".
    if (text.empty()) text = u"System error " + int_to_u16(code) + u'.';
    return text;
}

}  // namespace brenvik::win
