#include <filesystem>

#include "common/file_ops.h"
#include "common/text.h"

namespace brenvik {

std::filesystem::path SystemPath(const std::u16string& path) {
    std::u16string p = path;
    for (auto& c : p)
        if (c == u'\\') c = u'/';
    return std::filesystem::path(u16_to_utf8(p));
}

void RemoveFileQuietly(const std::u16string& path) {
    std::error_code ec;
    std::filesystem::remove(SystemPath(path), ec);
}

// No other program holds a file here the way Windows lets one.
bool AwaitFileFree(const std::u16string&) { return true; }

}  // namespace brenvik
