#include <filesystem>
#include <fstream>

#include "cloud/download_file.h"
#include "common/error.h"
#include "common/text.h"

namespace brenvik {

void WriteDownloadFile(const std::u16string& path, const std::string& bytes) {
    std::u16string unix_path = path;  // the system's paths use backslashes
    for (auto& c : unix_path)
        if (c == u'\\') c = u'/';
    std::ofstream out(std::filesystem::path(u16_to_utf8(unix_path)), std::ios::binary | std::ios::trunc);
    out << bytes;
    out.flush();
    if (!out) throw Error(u"I/O Error writing " + path);
}

}  // namespace brenvik
