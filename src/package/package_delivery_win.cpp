#include "package/package_delivery_win.h"

#include <windows.h>

#include <algorithm>
#include <exception>

#include "common/file_ops.h"
#include "common/error.h"
#include "common/text.h"
#include "package/folder_ops_win.h"
#include "package/delivery_rules.h"
#include "package/package_win.h"
#include "common/wide_win.h"

namespace brenvik {

using win::wz;

PendingFiles TakePending(const std::u16string& syncDir) {
    std::vector<std::u16string> listed;
    ListFolderFiles(syncDir, u"*.*", &listed);
    const std::u16string base = AddBackslash(syncDir);
    PendingFiles pending = SetAsidePending(listed, [&](const std::u16string& from, const std::u16string& to) {
        return MoveFileW(wz(base + from), wz(base + to)) != FALSE;
    });
    std::erase_if(pending.names, [&](const std::u16string& name) { return !FileExists(base + name); });
    return pending;
}

Delivery DeliverPackage(const std::u16string& syncDir, const std::u16string& targetDir, int32_t count,
                        const std::vector<std::u16string>& pending, PackingWorker* packer) {
    Delivery delivery;
    delivery.result = count;
    if (!ShouldPack(count, pending.size())) return delivery;
    std::vector<std::u16string> names;
    if (ListFolderFiles(syncDir, u"*.*", &names) == 0) return delivery;
    const std::u16string package = AddBackslash(targetDir) + u"Connect.zip";
    std::u16string reason;
    try {
        const std::vector<std::u16string> packed = PackFiles(package, syncDir, names, packer);
        const auto pendingPacked = std::count_if(pending.begin(), pending.end(), [&](const std::u16string& name) {
            return std::find(packed.begin(), packed.end(), name) != packed.end();
        });
        delivery.result = DeliveredCount(count, static_cast<size_t>(pendingPacked));
        return delivery;
    } catch (const Error& e) {
        reason = e.text();
    } catch (const std::exception& e) {
        reason = utf8_to_u16(e.what());
    }
    delivery.result = 0;
    delivery.keep_sync = true;
    delivery.failure = PackageFailedMessage(package, reason);
    return delivery;
}

}  // namespace brenvik
