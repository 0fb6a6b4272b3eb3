/*
 * Connects the sync folder's hand-over steps to the Windows file system. TakePending runs before
 * the import window and renames pending files through MoveFileW. DeliverPackage runs after it and
 * gives DeliverQueue the real files and a PackStep built on PackFiles, so results the packer
 * deflated during the downloads can be reused.
 */
#include "package/package_delivery_win.h"

#include <windows.h>

#include <algorithm>

#include "common/file_hold_win.h"
#include "common/file_ops.h"
#include "common/file_seam.h"
#include "package/delivery_rules.h"
#include "package/folder_ops_win.h"
#include "package/package_win.h"
#include "common/wide_win.h"

namespace brenvik {

using win::wz;

PendingFiles TakePending(const std::u16string& syncDir) {
    std::vector<std::u16string> listed;
    ListFolderFiles(syncDir, u"*.*", &listed);
    const std::u16string base = AddBackslash(syncDir);
    // Each rename is retried while another process holds the file; the callback reports only
    // whether MoveFileW succeeded.
    PendingFiles pending = SetAsidePending(listed, [&](const std::u16string& from, const std::u16string& to) {
        return RetryWhileHeld([&] { return MoveFileW(wz(base + from), wz(base + to)) != FALSE; });
    });
    // A name whose file is no longer in the folder is dropped, so the list holds only files
    // present now.
    std::erase_if(pending.names, [&](const std::u16string& name) { return !FileExists(base + name); });
    return pending;
}

Delivery DeliverPackage(const std::u16string& syncDir, const std::u16string& targetDir, const SessionCheck& check,
                        PackingWorker* packer, const std::function<void()>& release_spool, const QueueLog& log,
                        Language language) {
    // Only the pointer is captured; with a null packer, PackFiles deflates through a worker of its
    // own.
    const PackStep pack = [packer](const std::u16string& package, const std::u16string& folder,
                                   const std::vector<std::u16string>& names) {
        return PackFiles(package, folder, names, packer);
    };
    return DeliverQueue(SystemFiles(), syncDir, targetDir, check, pack, release_spool, log, language);
}

}  // namespace brenvik
