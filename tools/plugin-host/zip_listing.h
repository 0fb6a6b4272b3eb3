#pragma once
// Reads the central directory of a ZIP archive: the entries' names and sizes, in order.
#include <cstdint>
#include <string>
#include <vector>

namespace host {

struct ZipEntry {
    std::string name;  // bytes as stored
    uint32_t size = 0;             // uncompressed
    uint32_t compressed_size = 0;
    uint16_t method = 0;           // 8 = Deflate
};

// False when the bytes are no archive (no end record, or a directory outside the data).
bool ListZip(const std::string& archive, std::vector<ZipEntry>& entries);

}  // namespace host
