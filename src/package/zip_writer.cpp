/*
 * Writes a ZIP archive without ZIP64. EntryDeflater deflates one entry's data in kDeflatePiece
 * blocks through libdeflate while it keeps the CRC-32 and both sizes. ZipWriter::AddDeflated
 * writes a local header from those figures, then lets the caller stream the already deflated bytes
 * and checks their count against the header. Finish, called once after the last entry, writes the
 * central directory and the end record. Every size and offset must fit in 32 bits, and the entry
 * count must fit in 16 bits, or an Error is raised.
 */
#include "package/zip_writer.h"

#include <libdeflate.h>

#include <algorithm>
#include <cmath>

#include "common/error.h"
#include "common/text.h"

namespace brenvik {
namespace {

// Signatures of the local header, the central directory header and the end record, each written
// little-endian.
constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint16_t kVersion = 20;  // 2.0: Deflate
constexpr uint16_t kMethodDeflate = 8;
constexpr uint16_t kFlagUtf8 = 1u << 11;
// Limits of the format without ZIP64: 32-bit sizes and offsets, and a 16-bit entry count.
constexpr uint64_t kMax32 = 0xFFFFFFFFull;
constexpr size_t kMaxEntries = 0xFFFF;

// Little-endian: 0x1234 appends 0x34, then 0x12; Put32 writes its low half first.
void Put16(std::string& b, uint32_t v) {
    b.push_back(static_cast<char>(v & 0xFF));
    b.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void Put32(std::string& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// Serves both as a guard and as the narrowing conversion; anything past 0xFFFFFFFF raises an
// Error.
uint32_t Checked32(uint64_t v) {
    if (v > kMax32) throw Error(std::string("ZIP archive exceeds 4 GiB"));
    return static_cast<uint32_t>(v);
}

// Counts what passes to the sink, so an entry's data is checked against its header.
class CountingSink final : public ByteSink {
public:
    explicit CountingSink(ByteSink& out) : out_(out) {}
    void Write(const void* data, size_t size) override {
        out_.Write(data, size);
        count += size;
    }
    uint64_t count = 0;

private:
    ByteSink& out_;
};

// Holds a whole entry's compressed bytes in memory; only AddFile uses it.
class StringSink final : public ByteSink {
public:
    void Write(const void* data, size_t size) override { bytes.append(static_cast<const char*>(data), size); }
    std::string bytes;
};

void DosDateTime(TDateTime t, uint16_t& dos_time, uint16_t& dos_date) {
    // Times that are not finite or that fall before the format's epoch get time 0 and date
    // (1<<5)|1, which is month 1, day 1, year offset 0.
    if (!std::isfinite(t) || t < 29221.0) {  // before 1 January 1980
        dos_time = 0;
        dos_date = (1 << 5) | 1;
        return;
    }
    DateTimeParts p = DecodeDateTime(t);
    // The 7-bit year field ends at 1980+127 = 2107, and seconds are stored halved, so 58 is the
    // last second that can be written.
    if (p.year > 2107) p = {2107, 12, 31, 23, 59, 58, 0};
    // For example, 14:35:27 becomes (14<<11)|(35<<5)|13; an odd second rounds down.
    dos_time = static_cast<uint16_t>((p.hour << 11) | (p.minute << 5) | (p.second / 2));
    dos_date = static_cast<uint16_t>(((p.year - 1980) << 9) | (p.month << 5) | p.day);
}

}  // namespace

// The compressor of one entry with its two blocks (input waiting, output), released on every path.
struct EntryDeflater::Compressor {
    struct Free {
        void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
    };
    std::unique_ptr<libdeflate_compressor, Free> c;
    std::vector<unsigned char> in, out;
};

EntryDeflater::EntryDeflater(ByteSink& out) : c_(std::make_unique<Compressor>()), out_(out) {
    // The compressor is created at kDeflateLevel; an allocation failure raises an Error.
    c_->c.reset(libdeflate_alloc_compressor(kDeflateLevel));
    if (!c_->c) throw Error(std::string("Deflate cannot be initialised"));
    // The input block is reserved once to a full piece, so the inserts in Add never reallocate it.
    c_->in.reserve(kDeflatePiece);
    // 0 is the starting value that libdeflate_crc32 continues from.
    entry_.crc = 0;
}

EntryDeflater::~EntryDeflater() = default;

// Deflates the block waiting (the stream's end when `last`) and passes it on.
void EntryDeflater::Deflate(bool last) {
    // The output block is sized once, on the first call, to the bound of a full piece, then reused
    // for every block.
    if (c_->out.empty()) {
        // A sync flush adds at most 6 bytes to what one call may take.
        c_->out.resize(libdeflate_deflate_compress_bound(c_->c.get(), kDeflatePiece) + 6);
    }
    const size_t got = libdeflate_deflate_compress_piece(c_->c.get(), c_->in.data(), c_->in.size(), c_->out.data(),
                                                         c_->out.size(), last ? 1 : 0);
    // A result of 0 means the output did not fit or compression failed.
    if (got == 0) throw Error(std::string("Deflate failed"));
    c_->in.clear();
    out_.Write(c_->out.data(), got);
    compressed_ += got;
}

void EntryDeflater::Add(std::string_view data) {
    if (finished_) throw Error(std::string("Deflate already finished"));
    size_ += data.size();
    // The running size is checked before the data is used, so an entry past 4 GiB fails at once
    // rather than in Finish.
    Checked32(size_);
    entry_.crc = libdeflate_crc32(entry_.crc, data.data(), data.size());
    // With a piece of P bytes, adding 2P+1 bytes to an empty deflater fills P, deflates it, fills
    // P, deflates it, and keeps 1 byte waiting for Finish. Input that ends exactly at P stays
    // waiting whole, so Finish can deflate it as the stream's last block.
    while (!data.empty()) {
        // A full block is deflated only once more input shows that it is not the last.
        if (c_->in.size() == kDeflatePiece) Deflate(false);
        const size_t take = std::min(data.size(), kDeflatePiece - c_->in.size());
        c_->in.insert(c_->in.end(), data.begin(), data.begin() + take);
        data.remove_prefix(take);
    }
}

DeflatedEntry EntryDeflater::Finish() {
    if (finished_) throw Error(std::string("Deflate already finished"));
    // A second call raises an Error instead of writing another stream end.
    Deflate(true);
    finished_ = true;
    c_.reset();  // the compressor and its blocks go now, not with the deflater
    entry_.size = Checked32(size_);
    entry_.compressed = Checked32(compressed_);
    return entry_;
}

ZipWriter::ZipWriter(ByteSink& out) : out_(out) {}

void ZipWriter::Emit(const std::string& bytes) {
    out_.Write(bytes.data(), bytes.size());
    offset_ += bytes.size();
}

// The whole entry is deflated into memory first, because the local header needs the CRC and the
// compressed size before the data.
void ZipWriter::AddFile(const std::u16string& name, std::string_view data, TDateTime modified) {
    StringSink compressed;
    EntryDeflater deflater(compressed);
    deflater.Add(data);
    const DeflatedEntry entry = deflater.Finish();
    AddDeflated(name, modified, entry,
                [&compressed](ByteSink& out) { out.Write(compressed.bytes.data(), compressed.bytes.size()); });
}

void ZipWriter::AddDeflated(const std::u16string& name, TDateTime modified, const DeflatedEntry& entry,
                            const std::function<void(ByteSink&)>& write_data) {
    if (finished_) throw Error(std::string("ZIP archive already finished"));
    if (entries_.size() >= kMaxEntries) throw Error(std::string("ZIP archive holds too many entries"));

    Entry e;
    e.name = u16_to_utf8(name);
    // The UTF-8 flag is set only when some UTF-16 unit is 0x80 or higher, meaning the name is not
    // plain ASCII.
    for (char16_t c : name) e.utf8 = e.utf8 || c >= 0x80;
    if (e.name.size() > 0xFFFF) throw Error(std::string("ZIP entry name too long"));
    // This offset of the local header is what the central directory points to.
    e.offset = Checked32(offset_);
    e.size = entry.size;
    e.crc = entry.crc;
    e.compressed = entry.compressed;
    DosDateTime(modified, e.time, e.date);
    // 30 is the fixed part of the local header. The whole record has to end below 4 GiB before
    // anything is written.
    Checked32(offset_ + 30 + e.name.size() + e.compressed);

    std::string h;
    Put32(h, kLocalSignature);
    Put16(h, kVersion);
    Put16(h, e.utf8 ? kFlagUtf8 : 0);
    Put16(h, kMethodDeflate);
    Put16(h, e.time);
    Put16(h, e.date);
    Put32(h, e.crc);
    Put32(h, e.compressed);
    Put32(h, e.size);
    Put16(h, static_cast<uint32_t>(e.name.size()));
    Put16(h, 0);
    h += e.name;
    Emit(h);
    CountingSink data(out_);
    write_data(data);
    // On a mismatch the bytes are already in the sink, so the archive that is thrown out is
    // unusable and must be discarded.
    offset_ += data.count;
    // A header promising other sizes than the data written would make a corrupt archive.
    if (data.count != e.compressed) throw Error(std::string("ZIP entry data does not match its header"));
    entries_.push_back(std::move(e));
}

void ZipWriter::Finish() {
    // A repeated call is a no-op; the central directory starts at the current offset.
    if (finished_) return;
    const uint64_t start = offset_;
    for (const Entry& e : entries_) {
        std::string c;
        Put32(c, kCentralSignature);
        Put16(c, kVersion);  // made by: MS-DOS attributes, 2.0
        // Each central header repeats its entry's local fields and adds the local header's offset.
        Put16(c, kVersion);
        Put16(c, e.utf8 ? kFlagUtf8 : 0);
        Put16(c, kMethodDeflate);
        Put16(c, e.time);
        Put16(c, e.date);
        Put32(c, e.crc);
        Put32(c, e.compressed);
        Put32(c, e.size);
        Put16(c, static_cast<uint32_t>(e.name.size()));
        Put16(c, 0);  // extra field
        Put16(c, 0);  // comment
        Put16(c, 0);  // disk
        Put16(c, 0);  // internal attributes
        Put32(c, 0);  // external attributes
        Put32(c, e.offset);
        c += e.name;
        Emit(c);
    }
    std::string end;
    Put32(end, kEndSignature);
    // Both disk numbers are 0; the entry count follows twice, once for this disk and once in
    // total, then the directory's size, its offset and an empty comment.
    Put16(end, 0);
    Put16(end, 0);
    Put16(end, static_cast<uint32_t>(entries_.size()));
    Put16(end, static_cast<uint32_t>(entries_.size()));
    Put32(end, Checked32(offset_ - start));
    Put32(end, Checked32(start));
    Put16(end, 0);
    Emit(end);
    entries_.clear();
    entries_.shrink_to_fit();
    finished_ = true;
}

}  // namespace brenvik
