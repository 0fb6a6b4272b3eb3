#pragma once
// What happens in the sync folder around the import window: files left there by an earlier
// run are set aside before it, and the package is handed over after it.
#include <cstdint>
#include <string>
#include <vector>

#include "package/delivery_rules.h"

namespace brenvik {

class PackingWorker;

// Lists the files already in the sync folder and renames those the import window would
// overwrite (see SetAsidePending).
PendingFiles TakePending(const std::u16string& syncDir);

struct Delivery {
    int32_t result = 0;      // what the import call returns
    bool keep_sync = false;  // the sync folder holds sessions that were not handed over
    std::u16string failure;  // for the user, when the package could not be written
};

// Packs the sync folder into AddBackslash(targetDir) + "Connect.zip" when the window reported
// exercises or pending files exist. On success the result is the count, but at least the
// number of pending files packed; when the package cannot be written the result is 0, the
// sync folder is to be kept and the failure names the package and the reason. `packer` holds
// what was deflated during the downloads (may be null).
Delivery DeliverPackage(const std::u16string& syncDir, const std::u16string& targetDir, int32_t count,
                        const std::vector<std::u16string>& pending, PackingWorker* packer = nullptr);

}  // namespace brenvik
