#pragma once
// Reads the central directory of a ZIP archive: the entries' names and sizes, in order.
#include <cstdint>
#include <string>
#include <vector>

namespace host {

struct ZipEntry {
    std::string name;   // bytes as stored
    uint32_t size = 0;  // uncompressed
    uint32_t compressed_size = 0;
    uint16_t method = 0;  // 8 = Deflate
};

// False when the bytes are no archive (no end record, or a directory outside the data).
// `archive` may be the archive's tail only, starting at file offset `base`: listing needs no
// more than the central directory and the end record.
bool ListZip(const std::string& archive, std::vector<ZipEntry>& entries, uint64_t base = 0);

// The file offset of the central directory, read from the end record in the archive's last
// bytes (at least the last 65557, or the whole file when it is smaller).
bool CentralDirectoryOffset(const std::string& tail, uint64_t& offset);

}  // namespace host
