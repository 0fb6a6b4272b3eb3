#include "plugin/import_driver_win.h"

#include <fstream>
#include <memory>
#include <optional>
#include <vector>

#include "common/error.h"
#include "common/file_hold_win.h"
#include "common/file_ops.h"
#include "common/file_seam.h"
#include "common/status.h"
#include "common/text.h"
#include "fit/fit_check.h"
#include "fit/fit_identity.h"
#include "package/folder_rules.h"
#include "package/hand_over_queue.h"
#include "import/window/import_window_win.h"
#include "package/folder_ops_win.h"
#include "plugin/import_rules.h"
#include "package/delivery_rules.h"
#include "package/package_delivery_win.h"
#include "package/packing_worker_win.h"
#include "plugin/plugin_state.h"
#include "plugin/version_class.h"
#include "plugin/windows_version_win.h"
#include "win/application_win.h"
#include "win/unique_handle_win.h"
#include "common/wide_win.h"

namespace brenvik {

bool CheckHostVersion(TLang lang) {
    if (!HostTooOld(Plugin().HostVersion)) return false;
    win::ShowMessageBox(RenderStatus(StatusId::kHostTooOld, HostLanguage(lang)), MB_ICONINFORMATION);
    return true;
}

std::u16string SyncFolderPath() {
    wchar_t buffer[MAX_PATH + 1] = {};
    const DWORD n = GetTempPathW(MAX_PATH, buffer);
    const std::u16string temp = (n > 0 && n < MAX_PATH) ? win::u16(buffer, n) : std::u16string();
    return AddBackslash(temp) + u"VarnholtSync";
}

namespace {

struct WindowOutcome {
    int32_t count = 0;
    std::u16string failure;   // for the user
    bool queue_held = false;  // the bookkeeping could not be saved: hand nothing over now
};

// A whole session: the FIT check over the file (the package layer knows no FIT). A file another
// program still holds cannot be checked, so it is kept: it may be a whole session.
bool WholeSession(const std::u16string& path) {
    return CheckFitFile(path).ok() || !AwaitFileFree(path) || CheckFitFile(path).ok();
}

// The removals of the hand-over queue go to queue.log beside the plug-in ini.
void LogQueue(const std::u16string& ini_file, const std::u16string& line) {
    const std::u16string folder = FolderOf(ini_file);
    const std::u16string path = (folder.empty() ? std::u16string() : AddBackslash(folder)) + u"queue.log";
    AppendToFile(path, u16_to_utf8(line) + "\r\n");  // a line it cannot take is left out
}

// The identity keys of whole sessions an earlier run left in the queue.
std::vector<std::string> PendingKeys(const std::u16string& sync_dir, const std::vector<std::u16string>& names) {
    std::vector<std::string> keys;
    for (const auto& name : names)
        if (const auto identity = ReadFitIdentityFile(AddBackslash(sync_dir) + name)) {
            std::string key = FitIdentityKey(*identity);
            if (!key.empty()) keys.push_back(std::move(key));
        }
    return keys;
}

// Creates, sets up and shows the import window; its count, and the error that ended it.
WindowOutcome RunImportWindow(const TRect& rect, uint8_t mode, TLang lang, uint8_t FullViewMode, PackingWorker& packer,
                              std::vector<std::string> known_keys) {
    WindowOutcome outcome;
    try {
        const PluginState& state = Plugin();
        ImportWindowArgs args;
        args.PluginIniFile = state.PluginIniFile;
        args.UserName = state.UserName;
        args.SyncDir = state.SyncDir;
        args.OnFileDownloaded = [&packer](const std::u16string& file) { packer.Submit(file); };
        args.KnownFitKeys = std::move(known_keys);
        auto window = std::make_unique<ZEZAZovi>(win::ApplicationHandle(), args);
        // The count survives a failing close (an ini file that cannot be written): the
        // sessions it counts are in the sync folder and may be committed already.
        const win::scope_exit keep_count([&] {
            outcome.count = window->fCounter;
            outcome.queue_held = window->QueueHeld();
        });
        window->SetupDialog(mode, lang, rect, Plugin().TargetDir, FullViewMode);
        window->ShowModal();
    } catch (const Error& e) {
        outcome.failure = e.text(HostLanguage(lang));
    } catch (...) {
        // Without a window there is nothing to import; the run ends quietly.
    }
    return outcome;
}

}  // namespace

int32_t CallImportDialog(HWND Wnd, const TRect& rect, uint8_t mode, TLang lang, const std::u16string& TargetDir,
                         uint8_t FullViewMode) {
    const Language language = HostLanguage(lang);
    if (CheckHostVersion(lang)) return 0;
    if (WindowsVersionClass() < kRequiredVersionClass) {
        win::ShowMessageBox(RenderStatus(StatusId::kWindowsTooOld, language), MB_ICONERROR);
        return 0;
    }
    PluginState& state = Plugin();
    state.TargetDir = TargetDir;
    win::BindApplication(Wnd);
    const win::scope_exit unbind([] { win::BindApplication(nullptr); });
    win::ProcessMessages();
    state.SyncDir = SyncFolderPath();
    // The hand-over queue, in the order of writes set out in package/hand_over_queue.h. Nothing
    // of it is deleted before the last step: a host that dies anywhere finds it whole next time.
    FileSeam& files = SystemFiles();
    ClearRetired(files, state.SyncDir);
    CreateFolderTree(state.SyncDir);
    const std::u16string ini_file = state.PluginIniFile;
    const QueueLog log = [&ini_file](const std::u16string& line) { LogQueue(ini_file, line); };
    SortQueue(files, state.SyncDir, WholeSession, log);
    const PendingFiles pending = TakePending(state.SyncDir);
    // Deflates each download while the next one runs. Its spool beside the queue holds no state:
    // it is dropped after the queue was retired.
    std::optional<PackingWorker> packer(std::in_place, SpoolFolderFor(state.SyncDir));
    WindowOutcome window;
    if (pending.blocked)
        win::ShowMessageBox(RenderStatus(StatusId::kPendingBlocked, language), MB_ICONERROR);
    else
        window = RunImportWindow(rect, mode, lang, FullViewMode, *packer, PendingKeys(state.SyncDir, pending.names));
    if (!window.failure.empty()) win::ShowMessageBox(window.failure, MB_ICONERROR);
    if (window.queue_held) return 0;  // the queue waits, whole, for the next run
    Delivery delivery = DeliverPackage(state.SyncDir, state.TargetDir, window.count, pending.names, WholeSession,
                                       &*packer, log, language);
    packer.reset();
    if (!delivery.failure.empty()) win::ShowMessageBox(delivery.failure, MB_ICONERROR);
    // The folder cannot be the current directory of a later removal.
    SetCurrentDirectoryW(win::wz(DriveRoot(state.SyncDir)));
    return delivery.result;
}

}  // namespace brenvik
