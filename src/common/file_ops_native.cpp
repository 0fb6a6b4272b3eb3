#include <filesystem>

#include "common/file_ops.h"
#include "common/text.h"

namespace brenvik {

void RemoveFileQuietly(const std::u16string& path) {
    std::u16string p = path;
    for (auto& c : p)
        if (c == u'\\') c = u'/';
    std::error_code ec;
    std::filesystem::remove(std::filesystem::path(u16_to_utf8(p)), ec);
}

}  // namespace brenvik
