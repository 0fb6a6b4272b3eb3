/*
 * Builds the import mutex name from the sync folder path. ASCII letters are upper-cased, so paths
 * that differ only in case share one lock, and the digest is written as two hex digits per byte.
 */
#include "plugin/import_lock_name.h"

#include "cloud/encoding/digest.h"
#include "common/text.h"

namespace brenvik {

std::u16string ImportLockName(const std::u16string& sync_dir) {
    std::u16string folded = sync_dir;
    for (auto& c : folded)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    static const char hex[] = "0123456789abcdef";
    std::string name = "Local\\BrenvikImport-";
    for (const uint8_t b : digest::Md5(u16_to_utf8(folded))) {
        name += hex[b >> 4];
        name += hex[b & 15];
    }
    return ascii_to_u16(name);
}

}  // namespace brenvik
