/*
 * Path helpers shared by both builds: an existence test through std::filesystem, and appending a
 * trailing backslash.
 */
#include "common/file_ops.h"

#include <system_error>

namespace brenvik {

bool PathExists(const std::u16string& path) {
    std::error_code ec;
    // The error_code overload turns an unreadable path into false instead of an exception.
    return std::filesystem::exists(SystemPath(path), ec);
}

std::u16string AddBackslash(const std::u16string& s) {
    if (s.empty() || s.back() == u'\\') return s;
    return s + u'\\';
}

}  // namespace brenvik
