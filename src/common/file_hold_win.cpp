/*
 * Implements the Win32 side of the hold rule: waiting with Sleep, turning a system code into text,
 * appending to a log file, and raising a failed call. AppendToFile retries only its open through
 * RetryWhileHeld, and RaiseFileError is where a final code becomes DiskFullError or FileError.
 */
#include "common/file_hold_win.h"

#include "common/disk_full.h"
#include "common/disk_full_win.h"
#include "common/file_error.h"
#include "common/file_seam.h"
#include "common/wide_win.h"

namespace brenvik {

void WaitForHold(uint32_t ms) { Sleep(ms); }

std::u16string SystemErrorText(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD n =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    // FormatMessageW returns the length without its terminator; when it finds no text, the result
    // stays empty.
    std::u16string result = n > 0 ? win::u16(text, n) : std::u16string();
    if (text) LocalFree(text);
    // System texts end in a line break; trailing breaks and spaces are dropped so the text can sit
    // inside a sentence.
    while (!result.empty() && (result.back() == u'\r' || result.back() == u'\n' || result.back() == u' '))
        result.pop_back();
    // For example, code 1234 with no system text becomes "System error 1234.".
    if (result.empty()) result = u"System error " + win::u16(std::to_wstring(code).c_str()) + u".";
    return result;
}

Appended AppendToFile(const std::u16string& path, std::string_view bytes) {
    HANDLE h = INVALID_HANDLE_VALUE;
    // Only the open is retried; the write happens once, so bytes are not appended twice.
    if (!RetryWhileHeld([&] {
            h = CreateFileW(win::wz(path), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
            return h != INVALID_HANDLE_VALUE;
        }))
        return Appended::not_opened;
    DWORD written = 0;
    const bool wrote = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) != FALSE &&
                       written == bytes.size();
    // A short write can leave no error set; ERROR_WRITE_FAULT is used then, so the caller always
    // finds a cause.
    const DWORD code = wrote ? ERROR_SUCCESS : (GetLastError() == ERROR_SUCCESS ? ERROR_WRITE_FAULT : GetLastError());
    const bool closed = CloseHandle(h) != FALSE;
    // CloseHandle may overwrite the last error, so the write's cause is set again after it.
    if (!wrote) SetLastError(code);
    return wrote && closed ? Appended::ok : Appended::not_written;
}

void RaiseFileError(const std::u16string& path, DWORD code) {
    if (IsDiskFullCode(code)) throw DiskFullError(FolderOf(path));
    // Access denied may also be the folder's permissions: told with the system's words.
    if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION) throw FileError(path, true, std::u16string());
    throw FileError(path, false, SystemErrorText(code));
}

}  // namespace brenvik
