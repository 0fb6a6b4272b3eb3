#pragma once
// The one message for a disk that filled up, wherever a write of ours met it (a download, the
// bookkeeping, the package). It names the folder and says that nothing was lost: what was not
// written whole is asked for again in the next run.
#include <string>

#include "common/error.h"

namespace brenvik {

std::u16string DiskFullText(const std::u16string& folder, bool german);

// A write met a full disk. The text is the English message; whoever shows it in the host's
// language takes the folder and calls DiskFullText.
class DiskFullError : public Error {
public:
    explicit DiskFullError(std::u16string folder) : Error(DiskFullText(folder, false)), folder_(std::move(folder)) {}
    const std::u16string& folder() const { return folder_; }

private:
    std::u16string folder_;
};

}  // namespace brenvik
