#pragma once
// The one message for a disk that filled up, wherever a write of ours met it (a download, the
// bookkeeping, the package). It names the folder and says that nothing was lost: what was not
// written whole is asked for again in the next run.
#include <string>

namespace brenvik {

std::u16string DiskFullText(const std::u16string& folder, bool german);

}  // namespace brenvik
