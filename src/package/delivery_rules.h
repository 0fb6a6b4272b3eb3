#pragma once
// The decisions of the hand-over that do not need the platform: the messages shown, and how files left by an earlier run are kept apart from the
// new downloads.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/status.h"

namespace brenvik {

// Shown when the package cannot be written; the sync folder is kept for the next run.
Status PackageFailedStatus(const std::u16string& packagePath, const std::u16string& reason);

// The import window writes "PFlowFile_<n>.fit" and would overwrite a pending file of that
// name. Each such pending name is given a free name "Kept<k>_<name>" (k from 1, checked
// against every listed name and every earlier new name, ignoring ASCII case). Returns the
// (old, new) pairs in listing order.
std::vector<std::pair<std::u16string, std::u16string>> PlanPendingRenames(const std::vector<std::u16string>& names);

// A pending file that could not be moved out of the way of the new downloads is told with
// StatusId::kPendingBlocked.

struct PendingFiles {
    std::vector<std::u16string> names;  // the pending files as they are named now
    bool blocked = false;               // one could not be moved: a download would overwrite it
};

// Moves the listed files that the import window would overwrite to their planned names,
// through move(from, to). A file that stays in the way blocks the run's downloads.
PendingFiles SetAsidePending(const std::vector<std::u16string>& listed,
                             const std::function<bool(const std::u16string& from, const std::u16string& to)>& move);

}  // namespace brenvik
