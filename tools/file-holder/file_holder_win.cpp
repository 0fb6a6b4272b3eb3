// Holds each new or rewritten file of the given folders and of their subfolders (one level)
// without sharing for a while, as a virus scanner does right after the file's writer closes it:
//   file-holder <hold ms> <seconds to run> <folder>...
// Files already there at the start are left alone. Prints "ready" once it watches and
// "held <name>" after each hold; a file its writer still has open is taken as it is closed.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <map>
#include <string>
#include <vector>

#include "win/unique_handle_win.h"

namespace {

struct Seen {
    ULONGLONG written = 0;
    ULONGLONG size = 0;
    bool operator==(const Seen&) const = default;
};

ULONGLONG Join(DWORD high, DWORD low) { return (static_cast<ULONGLONG>(high) << 32) | low; }

// The files of a folder and of its subfolders now (none when it is missing), by full path.
std::map<std::wstring, Seen> Snapshot(const std::wstring& folder, bool subfolders = true) {
    std::map<std::wstring, Seen> files;
    WIN32_FIND_DATAW data{};
    brenvik::win::unique_find find(FindFirstFileW((folder + L"\\*").c_str(), &data));
    if (!find) return files;
    do {
        const std::wstring name = data.cFileName;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (subfolders && name != L"." && name != L"..") files.merge(Snapshot(folder + L"\\" + name, false));
            continue;
        }
        files[folder + L"\\" + name] = {
            Join(data.ftLastWriteTime.dwHighDateTime, data.ftLastWriteTime.dwLowDateTime),
            Join(data.nFileSizeHigh, data.nFileSizeLow)};
    } while (FindNextFileW(find.get(), &data));
    return files;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 4) {
        std::fwprintf(stderr, L"usage: file-holder <hold ms> <seconds to run> <folder>...\n");
        return 2;
    }
    const DWORD hold_ms = static_cast<DWORD>(std::wcstoul(argv[1], nullptr, 10));
    const ULONGLONG end = GetTickCount64() + 1000ull * std::wcstoul(argv[2], nullptr, 10);
    const std::vector<std::wstring> folders(argv + 3, argv + argc);
    std::map<std::wstring, Seen> seen;
    for (const auto& folder : folders)
        for (const auto& [path, state] : Snapshot(folder)) seen[path] = state;
    std::printf("ready\n");
    std::fflush(stdout);
    while (GetTickCount64() < end) {
        for (const auto& folder : folders) {
            for (const auto& [path, state] : Snapshot(folder)) {
                const auto it = seen.find(path);
                if (it != seen.end() && it->second == state) continue;
                // Without sharing: no one else may open, rename or delete it meanwhile. While its
                // writer still has it open, tried again at once, so the hold starts as the writer
                // closes it, as a scanner's does (for at most 5 s, then next round).
                brenvik::win::unique_file held;
                for (const ULONGLONG until = GetTickCount64() + 5000; GetTickCount64() < until;) {
                    held.reset(CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                           FILE_ATTRIBUTE_NORMAL, nullptr));
                    if (held || GetLastError() != ERROR_SHARING_VIOLATION) break;
                }
                if (!held) continue;  // gone, or still open: next round
                Sleep(hold_ms);
                held.reset();
                seen[path] = state;
                std::printf("held %ls\n", path.c_str());
                std::fflush(stdout);
            }
        }
        Sleep(2);
    }
    return 0;
}
