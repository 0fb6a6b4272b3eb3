/*
 * Pure string and attribute decisions for listing and removing the sync folder.
 */
#include "package/folder_rules.h"

namespace brenvik {

bool ListsEntry(std::u16string_view name, uint32_t attributes) {
    if (name == u"." || name == u"..") return false;
    return attributes != kAttrDirectoryOnly;
}

std::u16string DriveRoot(std::u16string_view path) {
    if (path.size() >= 2 && path[1] == u':') return std::u16string(path.substr(0, 2)) + u'\\';
    // Example: \\srv\share\x gives \\srv\share\; when no separator follows the share, the whole
    // path plus a backslash is returned, and \\srv alone gives \\srv\.
    if (path.size() >= 2 && path[0] == u'\\' && path[1] == u'\\') {
        // \\server\share: up to the separator after the share name.
        const size_t server_end = path.find(u'\\', 2);
        if (server_end != std::u16string_view::npos) {
            const size_t share_end = path.find(u'\\', server_end + 1);
            return std::u16string(path.substr(0, share_end)) + u'\\';
        }
        return std::u16string(path) + u'\\';
    }
    return u"\\";
}

}  // namespace brenvik
