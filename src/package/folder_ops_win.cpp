/*
 * Wraps the Win32 file and shell calls for the sync folder. Enumerate drives both listing and
 * removal. Which entries to list, which attributes to reset and which path counts as a drive root
 * are decided by folder_rules.
 */
#include "package/folder_ops_win.h"

#include <windows.h>
#include <shlobj.h>

#include "common/file_ops.h"
#include "common/file_hold_win.h"
#include "package/folder_rules.h"
#include "win/unique_handle_win.h"
#include "common/wide_win.h"

namespace brenvik {

using win::u16;
using win::wz;

namespace {

// Calls visit(name, attributes) for every entry matching folder\mask, dots included.
template <typename Visit>
void Enumerate(const std::u16string& folder, const std::u16string& mask, Visit visit) {
    WIN32_FIND_DATAW data{};
    const std::u16string pattern = AddBackslash(folder) + mask;
    win::unique_find find(FindFirstFileW(wz(pattern), &data));
    // With no match or no such folder, visit is never called.
    if (!find) return;
    do {
        visit(u16(data.cFileName), data.dwFileAttributes);
    } while (FindNextFileW(find.get(), &data));
}

std::u16string FullPath(const std::u16string& path) {
    // The first call gives the size needed including the terminator and the second the length
    // without it, so written < n means success; any failure returns the path as given.
    const DWORD n = GetFullPathNameW(wz(path), 0, nullptr, nullptr);
    if (n == 0) return path;
    std::wstring buffer(n, L'\0');
    const DWORD written = GetFullPathNameW(wz(path), n, buffer.data(), nullptr);
    return (written > 0 && written < n) ? u16(buffer.c_str(), written) : path;
}

}  // namespace

int ListFolderFiles(const std::u16string& folder, const std::u16string& mask, std::vector<std::u16string>* list) {
    if (!list) return 0;
    Enumerate(folder, mask, [&](const std::u16string& name, DWORD attributes) {
        if (ListsEntry(name, attributes)) list->push_back(name);
    });
    // The count includes names the list held before the call, since new names are appended.
    return static_cast<int>(list->size());
}

void RemoveFolder(const std::u16string& relative) {
    if (!RemovablePath(relative) || !FolderExists(relative)) return;
    // Resolved first: the current directory moves before the folder itself is removed.
    const std::u16string path = FullPath(relative);
    const std::u16string base = AddBackslash(path);
    Enumerate(path, u"*.*", [&](const std::u16string& name, DWORD attributes) {
        if (name == u"." || name == u"..") return;
        const std::u16string full = base + name;
        // Entries with exactly read-only, hidden, system and archive set are cut to archive alone,
        // so the read-only bit cannot make DeleteFileW refuse them.
        if (NeedsAttributeReset(attributes)) SetFileAttributesW(wz(full), kAttrArchiveOnly);
        RetryWhileHeld([&] { return DeleteFileW(wz(full)) != FALSE; });
    });
    // The folder cannot go while it is the current directory.
    SetCurrentDirectoryW(wz(DriveRoot(path)));
    RetryWhileHeld([&] { return RemoveDirectoryW(wz(path)) != FALSE; });
}

bool FolderExists(const std::u16string& path) {
    const DWORD a = GetFileAttributesW(wz(path));
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool FileExists(const std::u16string& path) {
    const DWORD a = GetFileAttributesW(wz(path));
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool CreateFolderTree(const std::u16string& path) {
    // Its result is ignored; only the folder checks below decide.
    SHCreateDirectoryExW(nullptr, wz(path), nullptr);
    // The shell refuses relative paths; a single level can still be made.
    if (!FolderExists(path)) CreateDirectoryW(wz(path), nullptr);
    return FolderExists(path);
}

}  // namespace brenvik
