#pragma once
// What happens in the sync folder around the import window: files left there by an earlier
// run are set aside before it, and the package is handed over after it (hand_over_queue.h has
// the order of writes).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "package/delivery_rules.h"
#include "package/hand_over_queue.h"

namespace brenvik {

class PackingWorker;

// Lists the files already in the sync folder and renames those the import window would
// overwrite (see SetAsidePending).
PendingFiles TakePending(const std::u16string& syncDir);

// DeliverQueue over the system's files, packing with PackFiles (through `packer`, which holds
// what was deflated during the downloads; may be null). `release_spool` ends the packer's
// spool before the queue is retired.
Delivery DeliverPackage(const std::u16string& syncDir, const std::u16string& targetDir, const SessionCheck& check,
                        PackingWorker* packer = nullptr, const std::function<void()>& release_spool = {},
                        const QueueLog& log = {}, Language language = Language::english);

}  // namespace brenvik
