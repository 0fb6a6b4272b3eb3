#include "package/zip_writer.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>

#include "common/error.h"
#include "common/text.h"

namespace brenvik {
namespace {

constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint16_t kVersion = 20;  // 2.0: Deflate
constexpr uint16_t kMethodDeflate = 8;
constexpr uint16_t kFlagUtf8 = 1u << 11;
constexpr uint64_t kMax32 = 0xFFFFFFFFull;
constexpr size_t kMaxEntries = 0xFFFF;
constexpr size_t kChunk = 64 * 1024;

void Put16(std::string& b, uint32_t v) {
    b.push_back(static_cast<char>(v & 0xFF));
    b.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void Put32(std::string& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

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

class StringSink final : public ByteSink {
public:
    void Write(const void* data, size_t size) override { bytes.append(static_cast<const char*>(data), size); }
    std::string bytes;
};

void DosDateTime(TDateTime t, uint16_t& dos_time, uint16_t& dos_date) {
    if (!std::isfinite(t) || t < 29221.0) {  // before 1 January 1980
        dos_time = 0;
        dos_date = (1 << 5) | 1;
        return;
    }
    DateTimeParts p = DecodeDateTime(t);
    if (p.year > 2107) p = {2107, 12, 31, 23, 59, 58, 0};
    dos_time = static_cast<uint16_t>((p.hour << 11) | (p.minute << 5) | (p.second / 2));
    dos_date = static_cast<uint16_t>(((p.year - 1980) << 9) | (p.month << 5) | p.day);
}

}  // namespace

// The deflate stream of one entry, released on every path.
struct EntryDeflater::Stream {
    z_stream z{};
};

EntryDeflater::EntryDeflater(ByteSink& out) : z_(std::make_unique<Stream>()), out_(out) {
    if (deflateInit2(&z_->z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw Error(std::string("Deflate cannot be initialised"));
    }
    entry_.crc = static_cast<uint32_t>(crc32(0L, Z_NULL, 0));
}

EntryDeflater::~EntryDeflater() { deflateEnd(&z_->z); }

void EntryDeflater::Run(int flush) {
    unsigned char buf[kChunk];
    int rc = Z_OK;
    do {
        z_->z.next_out = buf;
        z_->z.avail_out = sizeof buf;
        rc = deflate(&z_->z, flush);
        if (rc == Z_STREAM_ERROR) throw Error(std::string("Deflate failed"));
        const size_t got = sizeof buf - z_->z.avail_out;
        if (got > 0) out_.Write(buf, got);
        compressed_ += got;
    } while (z_->z.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
}

void EntryDeflater::Add(std::string_view data) {
    for (size_t pos = 0; pos < data.size(); pos += kChunk) {
        const size_t take = std::min(data.size() - pos, kChunk);
        const auto* p = reinterpret_cast<const Bytef*>(data.data() + pos);
        entry_.crc = static_cast<uint32_t>(crc32(entry_.crc, p, static_cast<uInt>(take)));
        size_ += take;
        Checked32(size_);
        z_->z.next_in = const_cast<Bytef*>(p);
        z_->z.avail_in = static_cast<uInt>(take);
        Run(Z_NO_FLUSH);
    }
}

DeflatedEntry EntryDeflater::Finish() {
    z_->z.next_in = nullptr;
    z_->z.avail_in = 0;
    Run(Z_FINISH);
    entry_.size = Checked32(size_);
    entry_.compressed = Checked32(compressed_);
    return entry_;
}

ZipWriter::ZipWriter(ByteSink& out) : out_(out) {}

void ZipWriter::Emit(const std::string& bytes) {
    out_.Write(bytes.data(), bytes.size());
    offset_ += bytes.size();
}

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
    for (char16_t c : name) e.utf8 = e.utf8 || c >= 0x80;
    if (e.name.size() > 0xFFFF) throw Error(std::string("ZIP entry name too long"));
    e.offset = Checked32(offset_);
    e.size = entry.size;
    e.crc = entry.crc;
    e.compressed = entry.compressed;
    DosDateTime(modified, e.time, e.date);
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
    offset_ += data.count;
    // A header promising other sizes than the data written would make a corrupt archive.
    if (data.count != e.compressed) throw Error(std::string("ZIP entry data does not match its header"));
    entries_.push_back(std::move(e));
}

void ZipWriter::Finish() {
    if (finished_) return;
    const uint64_t start = offset_;
    for (const Entry& e : entries_) {
        std::string c;
        Put32(c, kCentralSignature);
        Put16(c, kVersion);  // made by: MS-DOS attributes, 2.0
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
