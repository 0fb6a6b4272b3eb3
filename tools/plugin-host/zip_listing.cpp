/*
 * Finds the end record by scanning backward, then walks the central directory headers it points
 * to, reading little-endian fields at fixed offsets. ListZip accepts a buffer that starts at file
 * offset base, so a caller can use CentralDirectoryOffset to learn where the directory begins and
 * read only the file from there on.
 */
#include "zip_listing.h"

namespace host {
namespace {

uint32_t Le(const std::string& b, size_t pos, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(b[pos + i]);
    return v;
}

constexpr uint32_t kEndRecord = 0x06054b50;
constexpr uint32_t kCentralHeader = 0x02014b50;
constexpr size_t kEndRecordSize = 22;
constexpr size_t kCentralHeaderSize = 46;

// The end record sits at the end, before a comment of at most 65535 bytes.
size_t FindEndRecord(const std::string& b) {
    if (b.size() < kEndRecordSize) return std::string::npos;
    const size_t lowest = b.size() > kEndRecordSize + 65535 ? b.size() - kEndRecordSize - 65535 : 0;
    // The scan starts at the last place a full 22-byte record fits and moves backward, so the
    // signature nearest the end wins. For a 100-byte buffer, pos runs from 78 down to 0.
    for (size_t pos = b.size() - kEndRecordSize + 1; pos-- > lowest;) {
        if (Le(b, pos, 4) == kEndRecord) return pos;
    }
    return std::string::npos;
}

}  // namespace

bool CentralDirectoryOffset(const std::string& tail, uint64_t& offset) {
    const size_t end = FindEndRecord(tail);
    if (end == std::string::npos) return false;
    offset = Le(tail, end + 16, 4);
    return true;
}

bool ListZip(const std::string& b, std::vector<ZipEntry>& entries, uint64_t base) {
    entries.clear();
    const size_t end = FindEndRecord(b);
    if (end == std::string::npos) return false;
    const uint32_t count = Le(b, end + 10, 2);
    const uint64_t directory = Le(b, end + 16, 4);
    if (directory < base) return false;
    // This turns a file offset into a buffer index: directory 5000 with base 4000 gives index
    // 1000.
    size_t pos = static_cast<size_t>(directory - base);
    for (uint32_t i = 0; i < count; ++i) {
        // On a header that overruns the end record or lacks its signature, the function returns
        // false and the entries read so far stay in `entries`.
        if (pos + kCentralHeaderSize > end || Le(b, pos, 4) != kCentralHeader) return false;
        ZipEntry e;
        e.method = static_cast<uint16_t>(Le(b, pos + 10, 2));
        e.compressed_size = Le(b, pos + 20, 4);
        e.size = Le(b, pos + 24, 4);
        const size_t name_len = Le(b, pos + 28, 2);
        const size_t extra_len = Le(b, pos + 30, 2);
        const size_t comment_len = Le(b, pos + 32, 2);
        if (pos + kCentralHeaderSize + name_len > end) return false;
        e.name = b.substr(pos + kCentralHeaderSize, name_len);
        entries.push_back(std::move(e));
        pos += kCentralHeaderSize + name_len + extra_len + comment_len;
    }
    return true;
}

}  // namespace host
