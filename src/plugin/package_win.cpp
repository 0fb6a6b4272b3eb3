/*
 * Packs the named files of a folder into a new ZIP archive, reading each one whole into memory
 * together with its last-write time and passing it through ZipWriter to a FileSink. Names of
 * subfolders are skipped, and every failed read throws an Error carrying the system's message. Any
 * exception deletes the partial package before it is rethrown. The result lists the names that
 * were packed, in input order.
 */
#include "plugin/package_win.h"

#include <windows.h>

#include "common/file_ops.h"
#include "common/error.h"
#include "common/tdatetime.h"
#include "plugin/file_sink_win.h"
#include "plugin/folder_ops_win.h"
#include "plugin/plugin_state.h"
#include "plugin/system_message_win.h"
#include "plugin/zip_writer.h"
#include "win/unique_handle_win.h"
#include "common/wide_win.h"

namespace brenvik {

using win::wz;

namespace {

struct SourceFile {
    std::string bytes;
    TDateTime modified = 0;
};

[[noreturn]] void ReadFailed(const std::u16string& path) {
    const DWORD code = GetLastError();
    throw Error(u"Cannot read file \"" + path + u"\": " + win::SystemMessage(code));
}

// Turns a UTC file time into a local TDateTime; if either conversion fails, the current local time
// is used instead.
TDateTime LocalTimeOf(const FILETIME& utc) {
    FILETIME local{};
    SYSTEMTIME st{};
    if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &st)) return NowLocal();
    return EncodeDate(st.wYear, st.wMonth, st.wDay) + EncodeTime(st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
}

SourceFile ReadSource(const std::u16string& path) {
    win::unique_file file(CreateFileW(wz(path), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) ReadFailed(path);
    LARGE_INTEGER size{};
    FILETIME written{};
    if (!GetFileSizeEx(file.get(), &size) || !GetFileTime(file.get(), nullptr, nullptr, &written)) ReadFailed(path);
    // Sizes above 2^31-1 bytes are refused as ERROR_FILE_TOO_LARGE. This keeps each read count
    // within a DWORD and the entry under ZipWriter's 32-bit limit.
    if (size.QuadPart > 0x7FFFFFFF) {
        SetLastError(ERROR_FILE_TOO_LARGE);
        ReadFailed(path);
    }
    SourceFile source;
    source.modified = LocalTimeOf(written);
    source.bytes.resize(static_cast<size_t>(size.QuadPart));
    size_t done = 0;
    while (done < source.bytes.size()) {
        DWORD got = 0;
        if (!ReadFile(file.get(), source.bytes.data() + done, static_cast<DWORD>(source.bytes.size() - done), &got, nullptr))
            ReadFailed(path);
        if (got == 0) break;  // the file shrank meanwhile: pack what is there
        done += got;
    }
    source.bytes.resize(done);
    return source;
}

}  // namespace

std::vector<std::u16string> PackFiles(const std::u16string& packagePath, const std::u16string& folder,
                                      const std::vector<std::u16string>& names) {
    if (FileExists(packagePath)) DeleteFileW(wz(packagePath));  // a failure shows when the new one is created
    std::vector<std::u16string> packed;
    FileSink sink(packagePath);
    try {
        ZipWriter zip(sink);
        const std::u16string base = AddBackslash(folder);
        for (const auto& name : names) {
            const std::u16string path = base + name;
            const DWORD attributes = GetFileAttributesW(wz(path));
            // Only a name known to be a directory is skipped; a missing file falls through to
            // ReadSource, which throws.
            if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
            const SourceFile source = ReadSource(path);
            zip.AddFile(name, source.bytes, source.modified);
            packed.push_back(name);
        }
        zip.Finish();
        // Close runs inside the try, so a failing close also removes the package.
        sink.Close();
    } catch (...) {
        // A partial package must not reach the host.
        sink.Abandon();
        DeleteFileW(wz(packagePath));
        throw;
    }
    return packed;
}

}  // namespace brenvik
