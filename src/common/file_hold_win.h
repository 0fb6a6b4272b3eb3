#pragma once
// Win32 calls on our own files, tried again while another program holds the file for a moment
// (the rule is file_hold.h), and their failures raised as the one message for a file of ours.
#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "common/file_hold.h"

namespace brenvik {

// Waits between tries. On the window's thread too: each wait is at most 250 ms and one call
// waits less than 3 s, only while a file is really held, so the window is not taken for hung
// and a queued Abort is handled as soon as the call returns. Handling messages inside a file
// call instead could re-enter a save or the close that the call is part of.
void WaitForHold(uint32_t ms);

// Runs `attempt` (true on success; on failure GetLastError holds the cause) until it succeeds,
// fails for another cause, or the wait budget is spent; the last cause stays in GetLastError.
template <typename Attempt>
bool RetryWhileHeld(Attempt&& attempt) {
    const uint32_t code = RetryHeld(
        [&]() -> uint32_t {
            if (attempt()) return 0;
            const DWORD failed = GetLastError();
            return failed != ERROR_SUCCESS ? failed : ERROR_GEN_FAILURE;
        },
        WaitForHold);
    if (code != 0) SetLastError(code);
    return code == 0;
}

// The failure of a call on `path` with `code`: DiskFullError for a full disk (naming its
// folder), FileError otherwise (held, or with the system's text).
[[noreturn]] void RaiseFileError(const std::u16string& path, DWORD code);

// Opens (creating when missing) and appends the bytes to a log file of ours, waiting out a
// short hold. When it fails, GetLastError holds the cause.
enum class Appended { ok, not_opened, not_written };
Appended AppendToFile(const std::u16string& path, std::string_view bytes);

// The system's text for a code, without its line end ("System error N." when it has none).
std::u16string SystemErrorText(DWORD code);

}  // namespace brenvik
