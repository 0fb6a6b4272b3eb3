#include "package/file_sink_win.h"

#include "common/disk_full.h"
#include "common/disk_full_win.h"
#include "common/file_seam.h"
#include "common/file_hold_win.h"

#include <algorithm>

#include "common/error.h"
#include "package/system_message_win.h"
#include "common/wide_win.h"

namespace brenvik {

FileSink::FileSink(const std::u16string& path, FileKind kind) : path_(path) {
    const bool temporary = kind == FileKind::temporary;
    // A temporary file goes with its handle, also when the process ends without cleaning up.
    RetryWhileHeld([&] {
        file_.reset(CreateFileW(win::wz(path), temporary ? GENERIC_READ | GENERIC_WRITE : GENERIC_WRITE,
                                temporary ? 0 : FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                temporary ? FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE : FILE_ATTRIBUTE_NORMAL,
                                nullptr));
        return static_cast<bool>(file_);
    });
    if (!file_) Fail();
}

void FileSink::Write(const void* data, size_t size) {
    if (!file_) throw Error(u"Cannot write to file \"" + path_ + u"\": the file is closed.");
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file_.get(), p, chunk, &written, nullptr)) Fail();
        if (written == 0) {
            SetLastError(ERROR_WRITE_FAULT);
            Fail();
        }
        p += written;
        size -= written;
    }
}

void FileSink::Close() {
    if (!file_) return;
    if (!CloseHandle(file_.release())) Fail();
}

void FileSink::Fail() const {
    // A full disk gets the one message that names the folder and says nothing was lost; a held
    // file or another cause the one that names the file.
    RaiseFileError(path_, GetLastError());
}

}  // namespace brenvik
