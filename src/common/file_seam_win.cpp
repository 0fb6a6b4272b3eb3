/*
 * Implements the file seam with Win32 calls. Every open, rename and delete goes through
 * RetryWhileHeld, so another program's short hold is waited out. Every thrown failure goes through
 * RaiseFileError, which chooses between DiskFullError and FileError. FileHandle and FindHandle
 * close their handles on every exit, a throw included. RemoveFolder walks the tree depth-first:
 * files first, then emptied subfolders, then the folder itself.
 */
#include <windows.h>

#include <algorithm>
#include <string>

#include "common/disk_full.h"
#include "common/disk_full_win.h"
#include "common/file_hold_win.h"
#include "common/file_ops.h"
#include "common/file_seam.h"
#include "common/wide_win.h"

namespace brenvik {
namespace {

using win::wz;

// The one owner of a file handle here (common sits below the win layer's owners).
class FileHandle {
public:
    explicit FileHandle(HANDLE h) : h_(h) {}
    ~FileHandle() { Close(); }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    explicit operator bool() const { return h_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return h_; }
    // True when the handle closed cleanly (or was never open).
    bool Close() {
        if (h_ == INVALID_HANDLE_VALUE) return true;
        // CloseHandle may overwrite the last error. It is restored on success, so a caller closing
        // during a failure still reads the original cause; only a failed close leaves its own
        // code.
        const DWORD saved = GetLastError();
        const bool ok = CloseHandle(h_) != FALSE;
        h_ = INVALID_HANDLE_VALUE;
        if (ok) SetLastError(saved);
        return ok;
    }

private:
    HANDLE h_;
};

class FindHandle {
public:
    explicit FindHandle(HANDLE h) : h_(h) {}
    ~FindHandle() {
        if (h_ != INVALID_HANDLE_VALUE) FindClose(h_);
    }
    FindHandle(const FindHandle&) = delete;
    FindHandle& operator=(const FindHandle&) = delete;
    explicit operator bool() const { return h_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return h_; }

private:
    HANDLE h_;
};

[[noreturn]] void Fail(const std::u16string& path, DWORD code) { RaiseFileError(path, code); }

// Opens a file, waiting out another program's short hold on it.
HANDLE OpenHeld(const std::u16string& path, DWORD access, DWORD share, DWORD disposition) {
    HANDLE h = INVALID_HANDLE_VALUE;
    RetryWhileHeld([&] {
        h = CreateFileW(wz(path), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
        return h != INVALID_HANDLE_VALUE;
    });
    // When every try fails, the result is INVALID_HANDLE_VALUE and GetLastError holds the last
    // cause.
    return h;
}

void RemoveFolderHeld(const std::u16string& folder) {
    // Only an empty folder can be removed; a failure is left unreported here.
    RetryWhileHeld([&] { return RemoveDirectoryW(wz(folder)) != FALSE; });
}

class WinFiles final : public FileSeam {
public:
    void WriteFlushed(const std::u16string& path, std::string_view bytes) override {
        // Share mode 0 keeps other programs from opening the file while it is written;
        // CREATE_ALWAYS empties an existing one.
        FileHandle file(OpenHeld(path, GENERIC_WRITE, 0, CREATE_ALWAYS));
        if (!file) Fail(path, GetLastError());
        size_t done = 0;
        while (done < bytes.size()) {
            // At most 1 MiB goes out per call, keeping the length within a DWORD. For example, 2.5
            // MiB is written as 1, 1 and 0.5 MiB.
            const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
            DWORD written = 0;
            if (!WriteFile(file.get(), bytes.data() + done, chunk, &written, nullptr) || written == 0) {
                // Some file systems report a full disk as a short write with no error.
                const DWORD code = written == 0 && GetLastError() == ERROR_SUCCESS ? ERROR_DISK_FULL : GetLastError();
                Fail(path, code);
            }
            done += written;
        }
        // Flushing before returning is what makes the bytes durable, as the seam promises.
        if (!FlushFileBuffers(file.get())) Fail(path, GetLastError());
        // Closing here lets a failed close throw; the destructor would drop that failure silently.
        if (!file.Close()) Fail(path, GetLastError());
    }
    void Rename(const std::u16string& from, const std::u16string& to) override {
        // MOVEFILE_WRITE_THROUGH makes the call return only once the move is on disk.
        if (!RetryWhileHeld(
                [&] { return MoveFileExW(wz(from), wz(to), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE; }))
            Fail(from, GetLastError());
    }
    std::optional<std::string> Read(const std::u16string& path) override {
        FileHandle file(OpenHeld(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING));
        // A missing file, or one still held after the budget, reads as nullopt.
        if (!file) return std::nullopt;
        std::string bytes;
        char buffer[64 * 1024];
        for (;;) {
            DWORD got = 0;
            // A read error partway through drops the bytes gathered so far.
            if (!ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) return std::nullopt;
            // On a synchronous handle, a read of zero bytes means the end of the file.
            if (got == 0) return bytes;
            bytes.append(buffer, got);
        }
    }
    bool Remove(const std::u16string& path) override {
        const DWORD a = GetFileAttributesW(wz(path));
        // A name whose attributes cannot be read counts as already removed.
        if (a == INVALID_FILE_ATTRIBUTES) return true;
        // A read-only file refuses deletion, so its attributes are cleared first.
        if (a & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(wz(path), FILE_ATTRIBUTE_NORMAL);
        // A file still open in a scanner is deleted once it lets go; its name may linger until then.
        return RetryWhileHeld([&] { return DeleteFileW(wz(path)) != FALSE; }) ||
               GetFileAttributesW(wz(path)) == INVALID_FILE_ATTRIBUTES;
    }
    void RemoveFolder(const std::u16string& folder) override {
        WIN32_FIND_DATAW data{};
        {
            // The search handle sits in its own scope so it is closed before the folder itself is
            // removed below.
            FindHandle find(FindFirstFileW(wz(AddBackslash(folder) + u"*"), &data));
            if (find) {
                do {
                    const std::u16string name = win::u16(data.cFileName);
                    // The search also lists . and .., and following them would climb out of the
                    // folder.
                    if (name == u"." || name == u"..") continue;
                    const std::u16string path = AddBackslash(folder) + name;
                    // A link to a folder elsewhere goes itself; what it points to stays.
                    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                        !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                        RemoveFolder(path);
                    else if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                        RemoveFolderHeld(path);
                    else
                        Remove(path);
                } while (FindNextFileW(find.get(), &data));
            }
        }
        // When anything inside resisted, the folder is not empty and stays, with no error raised.
        RemoveFolderHeld(folder);
    }
    std::vector<std::u16string> List(const std::u16string& folder) override {
        std::vector<std::u16string> names;
        WIN32_FIND_DATAW data{};
        // A missing folder, or one that cannot be searched, gives an empty list.
        FindHandle find(FindFirstFileW(wz(AddBackslash(folder) + u"*"), &data));
        if (!find) return names;
        do {
            // Every directory entry is skipped: ., .., subfolders, and links to folders alike.
            if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(win::u16(data.cFileName));
        } while (FindNextFileW(find.get(), &data));
        return names;
    }
    // Any failure to read the attributes, not only a missing name, reads as absent.
    bool Exists(const std::u16string& path) override { return GetFileAttributesW(wz(path)) != INVALID_FILE_ATTRIBUTES; }
};

}  // namespace

FileSeam& SystemFiles() {
    // The function-local static is built once, on the first call, and shared by all callers.
    static WinFiles files;
    return files;
}

}  // namespace brenvik
