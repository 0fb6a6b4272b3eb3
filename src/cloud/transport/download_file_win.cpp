/*
 * Writes downloads through Win32 file handles. Creating, deleting and renaming are retried through
 * RetryWhileHeld, and failures are reported through RaiseFileError. The sink opens its file
 * unshared with CREATE_ALWAYS and writes in slices of at most 1 MiB. Close flushes to disk before
 * closing.
 */
#include <windows.h>

#include "cloud/transport/download_file.h"

#include "common/file_hold_win.h"
#include "common/wide_win.h"
#include "win/unique_handle_win.h"

namespace brenvik {
namespace {

[[noreturn]] void RaiseWriteError(const std::u16string& path, DWORD code) { RaiseFileError(path, code); }

HANDLE CreateHeld(const std::u16string& path) {
    HANDLE h = INVALID_HANDLE_VALUE;
    RetryWhileHeld([&] {
        // Share mode 0 keeps any other opener out while the file is written; CREATE_ALWAYS
        // truncates an existing file.
        h = CreateFileW(win::wz(path), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        return h != INVALID_HANDLE_VALUE;
    });
    return h;
}

class FileSink final : public DownloadSink {
public:
    explicit FileSink(const std::u16string& path)
        : path_(path),
          file_(CreateHeld(path)) {
        if (!file_) RaiseWriteError(path_, GetLastError());
    }
    void Write(const char* data, size_t size) override {
        while (size > 0) {
            // The cap keeps each slice within a DWORD: 3 MiB goes out in three calls when each
            // writes in full.
            const DWORD chunk = size > 0x100000 ? 0x100000 : static_cast<DWORD>(size);
            DWORD written = 0;
            if (!WriteFile(file_.get(), data, chunk, &written, nullptr)) RaiseWriteError(path_, GetLastError());
            // A successful write of zero bytes counts as a full disk, so the loop cannot spin
            // forever.
            if (written == 0) RaiseWriteError(path_, ERROR_DISK_FULL);
            data += written;
            size -= written;
        }
    }
    void Close() override {
        // On the disk before the file gets its final name and the bookkeeping counts it: after
        // a power cut a whole name never stands for a damaged file.
        if (!FlushFileBuffers(file_.get())) RaiseWriteError(path_, GetLastError());
        // release hands the handle to CloseHandle, so unique_file does not close it a second time.
        if (!CloseHandle(file_.release())) RaiseWriteError(path_, GetLastError());
    }

private:
    std::u16string path_;
    win::unique_file file_;
};

}  // namespace

std::unique_ptr<DownloadSink> OpenDownloadFile(const std::u16string& path) { return std::make_unique<FileSink>(path); }

void RemoveDownloadFile(const std::u16string& path) {
    // RetryWhileHeld gives true once the delete succeeds.
    if (RetryWhileHeld([&] { return DeleteFileW(win::wz(path)) != FALSE; })) return;
    const DWORD code = GetLastError();
    // A file or folder that is already gone counts as removed.
    if (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND) RaiseFileError(path, code);
}

void RenameDownloadFile(const std::u16string& from, const std::u16string& to) {
    // Without MOVEFILE_REPLACE_EXISTING: a file of that name is another session's.
    if (!RetryWhileHeld([&] { return MoveFileExW(win::wz(from), win::wz(to), MOVEFILE_WRITE_THROUGH) != FALSE; }))
        RaiseFileError(from, GetLastError());
}

}  // namespace brenvik
