#include "package/package_win.h"

#include <windows.h>

#include <optional>

#include "common/file_hold_win.h"
#include "common/file_ops.h"
#include "common/error.h"
#include "common/tdatetime.h"
#include "package/file_sink_win.h"
#include "package/folder_ops_win.h"
#include "package/packing_worker_win.h"
#include "package/zip_writer.h"
#include "win/application_win.h"
#include "win/unique_handle_win.h"
#include "common/wide_win.h"

namespace brenvik {

using win::wz;

namespace {

TDateTime LocalTimeOf(const FILETIME& utc) {
    FILETIME local{};
    SYSTEMTIME st{};
    if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &st)) return NowLocal();
    return EncodeDate(st.wYear, st.wMonth, st.wDay) + EncodeTime(st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
}

}  // namespace

std::vector<std::u16string> PackFiles(const std::u16string& packagePath, const std::u16string& folder,
                                      const std::vector<std::u16string>& names, PackingWorker* worker) {
    std::optional<PackingWorker> own;
    if (!worker) worker = &own.emplace(SpoolFolderFor(folder));
    // A failure shows when the new one is created.
    if (FileExists(packagePath)) RetryWhileHeld([&] { return DeleteFileW(wz(packagePath)) != FALSE; });
    std::vector<std::u16string> packed;
    FileSink sink(packagePath);
    try {
        ZipWriter zip(sink);
        // The workers finish the deflating first (the window handles its messages meanwhile);
        // the entries are then taken in list order.
        worker->Drain();
        const std::u16string base = AddBackslash(folder);
        win::MessagePacer pacer;
        for (const auto& name : names) {
            const std::u16string path = base + name;
            const DWORD attributes = GetFileAttributesW(wz(path));
            if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
            const std::unique_ptr<SpooledEntry> source = worker->Take(path);
            zip.AddDeflated(name, LocalTimeOf(source->written), source->entry,
                            [&source](ByteSink& out) { source->CopyTo(out); });
            packed.push_back(name);
            // Between two entries, once a while has passed: a long package must not hold the
            // window's messages up; a short one is done before they are due.
            pacer.Tick();
        }
        zip.Finish();
        sink.Close();
    } catch (...) {
        // A partial package must not reach the host.
        sink.Abandon();
        RetryWhileHeld([&] { return DeleteFileW(wz(packagePath)) != FALSE; });
        throw;
    }
    return packed;
}

}  // namespace brenvik
