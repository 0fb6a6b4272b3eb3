/*
 * Portable writing and removal of a download's file: backslashes in the given path become slashes,
 * and the path reaches std::filesystem as UTF-8.
 */
#include <filesystem>
#include <fstream>

#include "cloud/download_file.h"
#include "common/error.h"
#include "common/text.h"

namespace brenvik {
namespace {

std::filesystem::path UnixPath(const std::u16string& path) {
    std::u16string unix_path = path;  // the system's paths use backslashes
    for (auto& c : unix_path)
        if (c == u'\\') c = u'/';
    return std::filesystem::path(u16_to_utf8(unix_path));
}

}  // namespace

void WriteDownloadFile(const std::u16string& path, const std::string& bytes) {
    std::ofstream out(UnixPath(path), std::ios::binary | std::ios::trunc);
    out << bytes;
    // Flushing before the check makes a buffered write failure show up in the stream state.
    out.flush();
    if (!out) throw Error(u"I/O Error writing " + path);
}

void RemoveDownloadFile(const std::u16string& path) {
    std::error_code ec;
    // A missing file makes remove return false without setting ec, so only real failures throw.
    std::filesystem::remove(UnixPath(path), ec);
    if (ec) throw Error(u"I/O Error removing " + path);
}

}  // namespace brenvik
