#include "plugin/import_driver_win.h"

#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "common/error.h"
#include "common/file_hold_win.h"
#include "common/file_ops.h"
#include "common/file_seam.h"
#include "common/status.h"
#include "common/text.h"
#include "common/text_helpers.h"
#include "import/bookkeeping/bookkeeping_file.h"
#include "fit/fit_check.h"
#include "fit/fit_file_key.h"
#include "package/folder_rules.h"
#include "package/hand_over_queue.h"
#include "import/window/import_window_win.h"
#include "package/folder_ops_win.h"
#include "plugin/import_lock_name.h"
#include "plugin/import_rules.h"
#include "package/delivery_rules.h"
#include "package/package_delivery_win.h"
#include "package/packing_worker_win.h"
#include "plugin/plugin_state.h"
#include "plugin/version_class.h"
#include "plugin/windows_version_win.h"
#include "win/application_win.h"
#include "win/import_lock_win.h"
#include "win/unique_handle_win.h"
#include "common/wide_win.h"

namespace brenvik {

bool CheckHostVersion(TLang lang) {
    if (!HostTooOld(Plugin().HostVersion)) return false;
    win::ShowMessageBox(RenderStatus(StatusId::kHostTooOld, HostLanguage(lang)), MB_ICONINFORMATION);
    return true;
}

std::u16string TempFolder() {
    wchar_t buffer[MAX_PATH + 1] = {};
    const DWORD n = GetTempPathW(MAX_PATH, buffer);
    return (n > 0 && n < MAX_PATH) ? win::u16(buffer, n) : std::u16string();
}

std::u16string SyncFolderPath(const std::u16string& user_section) {
    return UserSyncFolder(TempFolder(), user_section);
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

// The whole-session check for a long list of files, handling the host's messages at `pacer`'s pace.
SessionCheck CheckHandlingMessages(std::shared_ptr<win::MessagePacer> pacer) {
    return [pacer](const std::u16string& path) {
        pacer->Tick();
        return WholeSession(path);
    };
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
    for (const auto& name : names) {
        std::string key = FitFileKey(AddBackslash(sync_dir) + name);
        if (!key.empty()) keys.push_back(std::move(key));
    }
    return keys;
}

// Whether a whole session of the shared queue is this user's: its FIT key is in their bookkeeping.
SessionCheck OwnSession(FileSeam& files, const std::u16string& ini_file, const std::u16string& user_section) {
    auto keys = std::make_shared<std::map<std::string, int64_t>>(
        FileBookkeepingStore(files, BookkeepingPath(ini_file, user_section)).Load().ledger.fit_keys);
    return [keys](const std::u16string& path) {
        if (!CheckFitFile(path).ok()) return false;
        // The key every other path knows a session by, a file without a serial number included.
        const std::string key = FitFileKey(path);
        return !key.empty() && keys->count(key) != 0;
    };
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
    // The steps before the window shows (clearing the last call's retired queue, sorting and
    // checking what is left) handle the host's messages at a pace, as packing does.
    const auto pacer = std::make_shared<win::MessagePacer>();
    const std::u16string temp = TempFolder();
    const std::u16string sync_dir = UserSyncFolder(temp, state.UserName);
    // Held to the return: a second call of this user (another window, another host) would share
    // the queue and the bookkeeping. It touches nothing.
    const std::unique_ptr<win::ImportLock> lock = win::ImportLock::TryTake(ImportLockName(sync_dir));
    if (!lock) {
        win::ShowMessageBox(RenderStatus(StatusId::kImportRunning, language), MB_ICONINFORMATION);
        return 0;
    }
    state.SyncDir = sync_dir;
    // The hand-over queue, in the order of writes set out in package/hand_over_queue.h. Nothing
    // of it is deleted before the last step: a host that dies anywhere finds it whole next time.
    FileSeam& files = SystemFiles();
    const std::u16string ini_file = state.PluginIniFile;
    ClearRetired(files, state.SyncDir);
    pacer->Tick();
    CreateFolderTree(state.SyncDir);
    // Earlier versions kept one queue for every user: this user's sessions in it move here.
    const std::u16string shared = SharedSyncFolder(temp);
    ClearRetired(files, shared);
    pacer->Tick();
    const int foreign = files.Exists(shared) ? AdoptSharedQueue(files, shared, state.SyncDir,
                                                                OwnSession(files, ini_file, state.UserName))
                                             : 0;
    const QueueLog log = [&ini_file](const std::u16string& line) { LogQueue(ini_file, line); };
    SortQueue(files, state.SyncDir, CheckHandlingMessages(pacer), log);
    const PendingFiles pending = TakePending(state.SyncDir);
    pacer->Tick();
    // Deflates each download while the next one runs. Its spool beside the queue holds no state:
    // it goes before the queue is retired.
    std::optional<PackingWorker> packer(std::in_place, SpoolFolderFor(state.SyncDir));
    WindowOutcome window;
    if (pending.blocked)
        win::ShowMessageBox(RenderStatus(StatusId::kPendingBlocked, language), MB_ICONERROR);
    else
        window = RunImportWindow(rect, mode, lang, FullViewMode, *packer, PendingKeys(state.SyncDir, pending.names));
    if (!window.failure.empty()) win::ShowMessageBox(window.failure, MB_ICONERROR);
    if (window.queue_held) return 0;  // the queue waits, whole, for the next run
    // The delivery reads every file of the queue whole once more, handling messages between two.
    // Its pace starts anew: the first 50 ms after the window's close handle nothing (Wine waits
    // there for a window manager that is not there).
    Delivery delivery = DeliverPackage(state.SyncDir, state.TargetDir,
                                       CheckHandlingMessages(std::make_shared<win::MessagePacer>()), &*packer,
                                       [&packer] { packer.reset(); }, log, language);
    packer.reset();
    if (!delivery.failure.empty()) win::ShowMessageBox(delivery.failure, MB_ICONERROR);
    if (foreign > 0)
        win::ShowMessageBox(RenderStatus(Status(StatusId::kSharedQueueLeft, {int_to_u16(foreign), shared}), language),
                            MB_ICONINFORMATION);
    // The folder cannot be the current directory of a later removal.
    SetCurrentDirectoryW(win::wz(DriveRoot(state.SyncDir)));
    return delivery.result;
}

}  // namespace brenvik
