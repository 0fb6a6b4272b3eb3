#include <windows.h>

#include "common/file_ops.h"
#include "common/wide_win.h"

namespace brenvik {

void RemoveFileQuietly(const std::u16string& path) { DeleteFileW(win::wz(path)); }

}  // namespace brenvik
