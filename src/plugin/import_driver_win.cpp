#include "plugin/import_driver_win.h"

#include <memory>
#include <vector>

#include "common/error.h"
#include "common/file_ops.h"
#include "import/import_window_win.h"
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

bool CheckHostVersion() {
    if (!HostTooOld(Plugin().HostVersion)) return false;
    win::ShowMessageBox(kHostTooOldMessage, MB_ICONINFORMATION);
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
    std::u16string failure;  // for the user
};

// Creates, sets up and shows the import window; its count, and the error that ended it.
WindowOutcome RunImportWindow(const TRect& rect, uint8_t mode, TLang lang, uint8_t FullViewMode,
                              PackingWorker& packer) {
    WindowOutcome outcome;
    try {
        const PluginState& state = Plugin();
        ImportWindowArgs args;
        args.PluginIniFile = state.PluginIniFile;
        args.UserName = state.UserName;
        args.SyncDir = state.SyncDir;
        args.OnFileDownloaded = [&packer](const std::u16string& file) { packer.Submit(file); };
        auto window = std::make_unique<ZEZAZovi>(win::ApplicationHandle(), args);
        // The count survives a failing close (an ini file that cannot be written): the
        // sessions it counts are in the sync folder and may be committed already.
        const win::scope_exit keep_count([&] { outcome.count = window->fCounter; });
        window->SetupDialog(mode, lang, rect, Plugin().TargetDir, FullViewMode);
        window->ShowModal();
    } catch (const Error& e) {
        outcome.failure = e.text();
    } catch (...) {
        // Without a window there is nothing to import; the run ends quietly.
    }
    return outcome;
}

}  // namespace

int32_t CallImportDialog(HWND Wnd, const TRect& rect, uint8_t mode, TLang lang, const std::u16string& TargetDir,
                         uint8_t FullViewMode) {
    if (CheckHostVersion()) return 0;
    if (WindowsVersionClass() < kRequiredVersionClass) {
        win::ShowMessageBox(kWindowsTooOldMessage, MB_ICONERROR);
        return 0;
    }
    PluginState& state = Plugin();
    state.TargetDir = TargetDir;
    win::BindApplication(Wnd);
    // The sync folder goes only once its files were handed over (or there were none to hand
    // over); on any failure in between they stay for the next run.
    bool keep_sync = false;
    const win::scope_exit cleanup([&] {
        win::BindApplication(nullptr);
        if (!keep_sync && FolderExists(state.SyncDir)) RemoveFolder(state.SyncDir);
    });
    win::ProcessMessages();
    state.SyncDir = SyncFolderPath();
    CreateFolderTree(state.SyncDir);
    keep_sync = true;
    const PendingFiles pending = TakePending(state.SyncDir);
    // Deflates each download while the next one runs. Declared after the clean-up, so its
    // thread has stopped and its spool is gone before the sync folder is removed.
    PackingWorker packer(SpoolFolderFor(state.SyncDir));
    WindowOutcome window;
    if (pending.blocked)
        win::ShowMessageBox(kPendingBlockedMessage, MB_ICONERROR);
    else
        window = RunImportWindow(rect, mode, lang, FullViewMode, packer);
    const Delivery delivery = DeliverPackage(state.SyncDir, state.TargetDir, window.count, pending.names, &packer);
    if (!window.failure.empty()) win::ShowMessageBox(window.failure, MB_ICONERROR);
    if (!delivery.failure.empty()) win::ShowMessageBox(delivery.failure, MB_ICONERROR);
    keep_sync = delivery.keep_sync;
    return delivery.result;
}

}  // namespace brenvik
