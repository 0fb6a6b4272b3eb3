#pragma once
// A small writer of standard ZIP archives: one Deflate entry (raw deflate by libdeflate, CRC-32)
// per file, stored under its bare name. Writes through a byte sink, so it runs from memory.
// Each file is compressed on its own and nothing of it is kept after it is written, so an
// archive holds at most one file's data in memory at a time. An entry can also be deflated
// beforehand (EntryDeflater, on another thread) and only assembled here. Archives beyond the
// 32-bit limits of the format (4 GiB, 65535 entries) are refused with an Error.
#include <cstdint>
#include <functional>
#include <memory>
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

// What the headers of a deflated entry record about its data.
struct DeflatedEntry {
    uint32_t crc = 0;
    uint32_t size = 0;        // of the file
    uint32_t compressed = 0;  // of the raw deflate stream
};

// Raw deflate (libdeflate, kDeflateLevel) with the CRC-32 of the input, fed in pieces of any
// size. The input is deflated in blocks of kDeflatePiece bytes, each on its own and joined by a
// sync flush into one stream, so memory stays the same whatever the input's size (about two
// blocks and the compressor's state); the output depends on the input only, not on how it was
// fed. An input of one block or less is one libdeflate call over the whole of it. The
// compressed bytes go to `out` block by block.
// Level 9: on sessions' records 1 % smaller than zip -9 (zlib's level 9) in under a third of
// its time, with 0.7 MB of compressor state. Levels 10 to 12 (near-optimal parsing) are 2 %
// smaller again, also on text where level 9 can be larger than zip -9, but take twice level
// 9's time and 9 MB of state per worker; on a machine whose cores the downloads share, the
// time decides.
constexpr int kDeflateLevel = 9;
constexpr size_t kDeflatePiece = 1024 * 1024;

class EntryDeflater {
public:
    explicit EntryDeflater(ByteSink& out);
    ~EntryDeflater();
    EntryDeflater(const EntryDeflater&) = delete;
    EntryDeflater& operator=(const EntryDeflater&) = delete;

    void Add(std::string_view data);
    // Ends the stream; nothing may be added afterwards.
    DeflatedEntry Finish();

private:
    struct Compressor;
    void Deflate(bool last);
    std::unique_ptr<Compressor> c_;
    ByteSink& out_;
    DeflatedEntry entry_;
    uint64_t size_ = 0, compressed_ = 0;
    bool finished_ = false;
};

class ZipWriter {
public:
    explicit ZipWriter(ByteSink& out);
    // Names that are not plain ASCII are stored as UTF-8 with the language-encoding flag.
    // The modification time is stored as a DOS date and time (local), clamped to 1980..2107.
    void AddFile(const std::u16string& name, std::string_view data, TDateTime modified);
    // Adds an entry deflated beforehand: `write_data` writes its entry.compressed bytes of
    // raw deflate to the sink it is given. A different number of bytes raises an Error.
    void AddDeflated(const std::u16string& name, TDateTime modified, const DeflatedEntry& entry,
                     const std::function<void(ByteSink&)>& write_data);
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
