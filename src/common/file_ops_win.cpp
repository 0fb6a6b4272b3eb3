#include <windows.h>

#include "common/file_ops.h"
#include "common/wide_win.h"

namespace brenvik {

std::filesystem::path SystemPath(const std::u16string& path) { return std::filesystem::path(win::ws(path)); }

void RemoveFileQuietly(const std::u16string& path) { DeleteFileW(win::wz(path)); }

}  // namespace brenvik
