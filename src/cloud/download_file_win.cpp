/*
 * Windows writing and removal of a download's file. CREATE_ALWAYS creates the file or empties an
 * existing one, which is opened unshared. Every failing call raises through RaiseIoError with the
 * system error code.
 */
#include <windows.h>

#include "cloud/download_file.h"
#include "cloud/transport_errors_win.h"
#include "common/wide_win.h"
#include "win/unique_handle_win.h"

namespace brenvik {

void WriteDownloadFile(const std::u16string& path, const std::string& bytes) {
    win::unique_file file(
        CreateFileW(win::wz(path), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) RaiseIoError(GetLastError());
    DWORD written = 0;
    // An empty body skips WriteFile and leaves an empty file. A short write counts as a failure.
    if (!bytes.empty() && (!WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
                           written != bytes.size()))
        RaiseIoError(GetLastError());
    // The handle is released first so unique_file does not close it again, and a failed close
    // still raises.
    if (!CloseHandle(file.release())) RaiseIoError(GetLastError());
}

void RemoveDownloadFile(const std::u16string& path) {
    if (DeleteFileW(win::wz(path))) return;
    const DWORD code = GetLastError();
    // A missing file or a missing folder both count as already removed.
    if (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND) RaiseIoError(code);
}

}  // namespace brenvik
