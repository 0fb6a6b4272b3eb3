#pragma once
// A small writer of standard ZIP archives: one Deflate entry (level 9, raw deflate, CRC-32)
// per file, stored under its bare name. Writes through a byte sink, so it runs from memory.
// Each file is compressed on its own and nothing of it is kept after it is written, so an
// archive holds at most one file's data in memory at a time. Archives beyond the 32-bit
// limits of the format (4 GiB, 65535 entries) are refused with an Error.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/tdatetime.h"

namespace brenvik {

class ByteSink {
public:
    virtual ~ByteSink() = default;
    // Throws brenvik::Error naming the reason when the bytes cannot be written.
    virtual void Write(const void* data, size_t size) = 0;
};

class ZipWriter {
public:
    explicit ZipWriter(ByteSink& out);
    // Names that are not plain ASCII are stored as UTF-8 with the language-encoding flag.
    // The modification time is stored as a DOS date and time (local), clamped to 1980..2107.
    void AddFile(const std::u16string& name, std::string_view data, TDateTime modified);
    // Writes the central directory; the archive is complete afterwards.
    void Finish();

private:
    struct Entry {
        std::string name;
        bool utf8 = false;
        uint32_t crc = 0, compressed = 0, size = 0, offset = 0;
        uint16_t time = 0, date = 0;
    };
    void Emit(const std::string& bytes);
    ByteSink& out_;
    std::vector<Entry> entries_;
    uint64_t offset_ = 0;
    bool finished_ = false;
};

}  // namespace brenvik
