#pragma once
// The one message for a disk that filled up, wherever a write of ours met it (a download, the
// bookkeeping, the package). It names the folder and says that nothing was lost: what was not
// written whole is asked for again in the next run.
#include <string>
#include <utility>

#include "common/error.h"

namespace brenvik {

inline Status DiskFullStatus(const std::u16string& folder) { return Status(StatusId::kDiskFull, {folder}); }

// A write met a full disk. It carries the message, shown in the host's language.
class DiskFullError : public Error {
public:
    explicit DiskFullError(std::u16string folder) : Error(DiskFullStatus(folder)), folder_(std::move(folder)) {}
    const std::u16string& folder() const { return folder_; }

private:
    std::u16string folder_;
};

}  // namespace brenvik
