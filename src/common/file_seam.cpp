/*
 * Splits off a path's folder part at its last backslash or slash; for example, C:\a\b.txt gives
 * C:\a.
 */
#include "common/file_seam.h"

namespace brenvik {

std::u16string FolderOf(const std::u16string& path) {
    const size_t pos = path.find_last_of(u"\\/");
    return pos == std::u16string::npos ? std::u16string() : path.substr(0, pos);
}

}  // namespace brenvik
