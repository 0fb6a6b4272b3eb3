// The request log: one line per call of WriteLog, appended to the log file.
#include <windows.h>
#include <shlobj.h>

#include "cloud/client/service_client.h"
#include "cloud/transport/transport_errors_win.h"
#include "common/file_hold_win.h"
#include "cloud/transport/transport_text.h"
#include "common/tdatetime.h"
#include "common/text.h"
#include "win/application_win.h"
#include "win/unique_handle_win.h"
#include "common/wide_win.h"

namespace brenvik {

std::u16string TServiceClient::HttpError(uint32_t ErrorCode) { return InternetErrorText(ErrorCode); }

std::u16string TServiceClient::GetPersonalFolder() {
    LPITEMIDLIST items = nullptr;
    if (SHGetSpecialFolderLocation(win::ApplicationHandle(), CSIDL_PERSONAL, &items) != S_OK || !items) return {};
    wchar_t path[MAX_PATH] = {};
    const bool found = SHGetPathFromIDListW(items, path);
    IMalloc* shell_malloc = nullptr;
    if (SUCCEEDED(SHGetMalloc(&shell_malloc)) && shell_malloc) {
        shell_malloc->Free(items);
        shell_malloc->Release();
    }
    return found ? win::u16(path) : std::u16string();
}

void TServiceClient::WriteLog(const std::u16string& text) {
    if (!LogsOn()) return;
    const bool bare_name = LogFileName().find_first_of(u"\\/:") == std::u16string::npos;
    const std::u16string path = LogFilePath(LogFileName(), bare_name ? GetPersonalFolder() : std::u16string());
    // Appends, and creates the file when it is missing; a log that cannot be opened is skipped.
    const std::string line = LogLine(text);
    if (AppendToFile(path, line) == Appended::not_written) RaiseFileError(path, GetLastError());
}

}  // namespace brenvik
