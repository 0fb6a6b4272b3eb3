/*
 * Checks the zip writer and its per-entry deflater against zlib and standard tools. MemorySink
 * collects all written bytes into one string. Get16 and Get32 read little-endian fields from that
 * string, so the tests can walk the end record, the central directory and each local header.
 * Inflate and zlib's own CRC check each stored entry without relying on the code under test.
 * RunCommand passes the finished archive to Python's zipfile and to unzip, and DeflateInPieces
 * shows that the deflated stream does not depend on how the input is sliced.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include "../shared/zlib_reference.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include <unistd.h>

#include "common/error.h"
#include "common/tdatetime.h"
#include "common/text.h"
#include "package/zip_writer.h"

namespace brenvik {
namespace {

class MemorySink final : public ByteSink {
public:
    // Appends each write in order, so bytes is exactly the stream that a ZipWriter or
    // EntryDeflater produced.
    void Write(const void* data, size_t size) override { bytes.append(static_cast<const char*>(data), size); }
    std::string bytes;
};

uint32_t Get16(const std::string& b, size_t at) {
    // ZIP fields are little-endian, so bytes 34 12 read as 0x1234. at() throws std::out_of_range
    // rather than reading past the end of a short archive.
    return static_cast<unsigned char>(b.at(at)) | static_cast<unsigned char>(b.at(at + 1)) << 8;
}
// Joins two 16-bit halves, low half first: bytes 50 4B 05 06 give 0x06054B50, the
// end-of-central-directory signature.
uint32_t Get32(const std::string& b, size_t at) { return Get16(b, at) | Get16(b, at + 2) << 16; }

using testing_shared::ZlibRawDeflate9;

std::string Inflate(const std::string& compressed, size_t size) {
    std::string out(size, '\0');
    z_stream z{};
    // Window bits of -15 select raw deflate, the form a ZIP entry stores, with no zlib header or
    // trailer.
    EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    z.avail_in = static_cast<uInt>(compressed.size());
    char spare;  // room for one byte too many shows a wrong size
    // An expected size of zero still leaves one spare byte of room, since out.data() would offer
    // none.
    z.next_out = size ? reinterpret_cast<Bytef*>(out.data()) : reinterpret_cast<Bytef*>(&spare);
    z.avail_out = static_cast<uInt>(size ? size : 1);
    // Z_STREAM_END is reached only if the final deflate block is seen. Together with the next two
    // checks, this means the stream ends exactly where the data and the expected size do.
    EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
    EXPECT_EQ(z.total_out, size);
    EXPECT_EQ(z.avail_in, 0u);
    inflateEnd(&z);
    return out;
}

// On a nonzero status from pclose, the exit code is prefixed to the output, so the EXPECT_EQ
// message shows why a tool refused the archive.
std::string RunCommand(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return "popen failed";
    char buf[256];
    while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    const int rc = pclose(p);
    return rc == 0 ? out : "exit " + std::to_string(rc) + ": " + out;
}

TEST(ZipWriterTest, WritesAStandardArchiveOfDeflatedEntries) {
    std::mt19937 rng(42);
    const char* words[] = {"lap ", "heart rate ", "cadence ", "\x01\x02\x03", "speed ", "\xff"};
    std::string big;
    while (big.size() < 200000) big += words[rng() % 6];
    struct File {
        std::u16string name;
        std::string data;
        TDateTime modified;
        uint16_t dos_time, dos_date;
        bool utf8;
    };
    // DOS time is hour<<11 | minute<<5 | seconds/2, so 13:45:59 gives 29 in the low field. DOS
    // date is (year-1980)<<9 | month<<5 | day, so 2024 gives 44. The 1970 date comes out as
    // 1980-01-01 at time 0. utf8 marks the name needing the UTF-8 flag 0x800.
    const std::vector<File> files = {
        {u"PFlowFile_1.fit", big, EncodeDate(2024, 5, 17) + EncodeTime(13, 45, 59, 0),
         (13 << 11) | (45 << 5) | 29, (44 << 9) | (5 << 5) | 17, false},
        {u"empty.txt", "", EncodeDate(1970, 1, 1), 0, (1 << 5) | 1, false},  // before 1980: clamped
        {u"\u00dcbung \u00df.fit", "kurz", EncodeDate(1980, 1, 1), 0, (1 << 5) | 1, true},
    };

    MemorySink sink;
    ZipWriter zip(sink);
    for (const File& f : files) zip.AddFile(f.name, f.data, f.modified);
    zip.Finish();
    // Once Finish has written the directory, a further AddFile throws Error.
    EXPECT_THROW(zip.AddFile(u"late.fit", "x", 0), Error);
    const std::string& z = sink.bytes;

    // End record, then the central directory it points to, then each local header.
    ASSERT_GE(z.size(), 22u);
    // The end record is the last 22 bytes only while the archive carries no comment. It holds
    // entry counts at 8 and 10, the directory size at 12 and the directory offset at 16.
    const size_t end = z.size() - 22;
    ASSERT_EQ(Get32(z, end), 0x06054b50u);
    EXPECT_EQ(Get16(z, end + 8), files.size());
    EXPECT_EQ(Get16(z, end + 10), files.size());
    const size_t cd_size = Get32(z, end + 12);
    size_t cd = Get32(z, end + 16);
    EXPECT_EQ(cd + cd_size, end);

    // Local entries are expected back to back from offset 0, each at the previous one's end.
    size_t expected_local = 0;
    for (const File& f : files) {
        const std::string name = u16_to_utf8(f.name);
        SCOPED_TRACE(name);
        const uint32_t flags = f.utf8 ? 0x800 : 0;
        const uint32_t crc = static_cast<uint32_t>(
            crc32(crc32(0, Z_NULL, 0), reinterpret_cast<const Bytef*>(f.data.data()), static_cast<uInt>(f.data.size())));
        // The deflater on its own gives the exact compressed stream that the archive must hold for
        // this entry.
        MemorySink own;
        EntryDeflater deflater(own);
        deflater.Add(f.data);
        deflater.Finish();
        const std::string deflated = own.bytes;

        // A central header has a 46-byte fixed part: version 20, flags, method 8 (deflate), DOS
        // time and date, CRC, both sizes, the name length at 28 and the local header offset at 42.
        ASSERT_EQ(Get32(z, cd), 0x02014b50u);
        EXPECT_EQ(Get16(z, cd + 6), 20u);
        EXPECT_EQ(Get16(z, cd + 8), flags);
        EXPECT_EQ(Get16(z, cd + 10), 8u);
        EXPECT_EQ(Get16(z, cd + 12), f.dos_time);
        EXPECT_EQ(Get16(z, cd + 14), f.dos_date);
        EXPECT_EQ(Get32(z, cd + 16), crc);
        EXPECT_EQ(Get32(z, cd + 20), deflated.size());
        EXPECT_EQ(Get32(z, cd + 24), f.data.size());
        EXPECT_EQ(z.substr(cd + 46, Get16(z, cd + 28)), name);
        const size_t local = Get32(z, cd + 42);
        EXPECT_EQ(local, expected_local);
        // Skips the name, extra and comment lengths to reach the next central header.
        cd += 46 + Get16(z, cd + 28) + Get16(z, cd + 30) + Get16(z, cd + 32);

        ASSERT_EQ(Get32(z, local), 0x04034b50u);
        EXPECT_EQ(Get16(z, local + 4), 20u);
        EXPECT_EQ(Get16(z, local + 6), flags);
        EXPECT_EQ(Get16(z, local + 8), 8u);
        EXPECT_EQ(Get16(z, local + 10), f.dos_time);
        EXPECT_EQ(Get16(z, local + 12), f.dos_date);
        EXPECT_EQ(Get32(z, local + 14), crc);
        EXPECT_EQ(Get32(z, local + 18), deflated.size());
        EXPECT_EQ(Get32(z, local + 22), f.data.size());
        // The extra length must be zero, which is why the data starts at local + 30 + the name
        // size.
        EXPECT_EQ(Get16(z, local + 28), 0u);
        EXPECT_EQ(z.substr(local + 30, Get16(z, local + 26)), name);
        const std::string stored = z.substr(local + 30 + name.size(), deflated.size());
        EXPECT_EQ(stored, deflated);
        EXPECT_EQ(Inflate(stored, f.data.size()), f.data);
        // The next local header must follow straight after this entry's data, with no data
        // descriptor in between.
        expected_local = local + 30 + name.size() + deflated.size();
    }
    EXPECT_EQ(expected_local, Get32(z, end + 16));

    // Standard tools accept the archive.
    const auto path = std::filesystem::temp_directory_path() / ("brenvik_zip_" + std::to_string(getpid()) + ".zip");
    std::ofstream(path, std::ios::binary).write(z.data(), static_cast<std::streamsize>(z.size()));
    // testzip returns None only when every entry's CRC matches. The printed names show the UTF-8
    // name decoded as intended.
    EXPECT_EQ(RunCommand("python3 -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                  "assert z.testzip() is None; print(\"|\".join(z.namelist()))' " + path.string()),
              "PFlowFile_1.fit|empty.txt|\u00dcbung \u00df.fit\n");
    // echo runs only if unzip's quiet test exits with 0.
    EXPECT_EQ(RunCommand("unzip -tqq " + path.string() + " && echo ok"), "ok\n");
    std::filesystem::remove(path);
}

// Recorded-like data: fixed-size records with a clock and slowly drifting values, the
// kind of input on which deflate does most of its work.
std::string Records(size_t size) {
    // Each record is three 32-bit fields: a clock that counts up, a heart value that moves by -3
    // to +3 within 60 to 190, and a growing distance.
    std::mt19937 rng(7);
    std::string out;
    uint32_t clock = 1000, distance = 0, heart = 120;
    while (out.size() < size) {
        heart = std::clamp<uint32_t>(heart + rng() % 7 - 3, 60, 190);
        distance += 250 + rng() % 150;
        const uint32_t fields[] = {clock++, heart, distance};
        out.append(reinterpret_cast<const char*>(fields), sizeof fields);
    }
    // Cuts the last record short so the result is exactly size bytes.
    out.resize(size);
    return out;
}

std::string DeflateInPieces(const std::string& data, size_t piece, DeflatedEntry* entry = nullptr) {
    MemorySink out;
    EntryDeflater deflater(out);
    // substr clamps at the end, so the last slice holds whatever remains. Empty data means Finish
    // alone.
    for (size_t pos = 0; pos < data.size(); pos += piece) deflater.Add(std::string_view(data).substr(pos, piece));
    const DeflatedEntry e = deflater.Finish();
    if (entry) *entry = e;
    return out.bytes;
}

TEST(EntryDeflaterTest, PiecesOfAnySizeGiveTheSameWholeStream) {
    struct Case {
        const char* what;
        std::string data;
        size_t piece;
    };
    const std::string records = Records(300000);
    // Beyond one deflate block: blocks joined by sync flushes, the last one short.
    const std::string long_records = Records(2 * kDeflatePiece + 12345);
    // Exactly two full kDeflatePiece blocks, with no short block at the end.
    const std::string exact = Records(2 * kDeflatePiece);
    const std::vector<Case> cases = {
        {"empty", "", 1},
        {"one byte at a time", Records(5000), 1},
        {"odd pieces", records, 4093},
        {"64 KiB", records, 65536},
        {"all at once", records, records.size()},
        {"long, odd pieces", long_records, 300007},
        {"long, the block", long_records, kDeflatePiece},
        {"long, one past the block", long_records, kDeflatePiece + 1},
        {"long, all at once", long_records, long_records.size()},
        {"two whole blocks, odd pieces", exact, 99991},
        {"two whole blocks at once", exact, exact.size()},
        {"blocks too short to compress", std::string(kDeflatePiece + 3, 'x').replace(0, 1, "y"), kDeflatePiece},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeflatedEntry entry;
        const std::string bytes = DeflateInPieces(c.data, c.piece, &entry);
        // Whatever the pieces, the same stream as the data fed at once.
        EXPECT_EQ(bytes, DeflateInPieces(c.data, std::max<size_t>(c.data.size(), 1)));
        EXPECT_EQ(entry.compressed, bytes.size());
        EXPECT_EQ(entry.size, c.data.size());
        EXPECT_EQ(entry.crc, static_cast<uint32_t>(crc32(crc32(0, Z_NULL, 0), reinterpret_cast<const Bytef*>(c.data.data()),
                                                         static_cast<uInt>(c.data.size()))));
        EXPECT_EQ(Inflate(bytes, c.data.size()), c.data);
        // No larger than zip -9 (zlib's level 9) makes it, on data like the sessions'.
        if (c.data.size() > 1000 && c.data[0] != 'y') {
            EXPECT_LE(bytes.size(), ZlibRawDeflate9(c.data).size());
        }
    }
    // The check value of CRC-32.
    MemorySink out;
    EntryDeflater deflater(out);
    // Splitting the standard check input over two Adds shows the CRC carries over from one call to
    // the next.
    deflater.Add("1234");
    deflater.Add("56789");
    EXPECT_EQ(deflater.Finish().crc, 0xCBF43926u);
}

// AddDeflated, given a finished DeflatedEntry and a callback that writes its bytes, must produce
// the same archive byte for byte as AddFile.
TEST(ZipWriterTest, EntriesDeflatedBeforehandMakeTheSameArchive) {
    const std::string records = Records(150000);
    const TDateTime when = EncodeDate(2024, 5, 17) + EncodeTime(13, 45, 59, 0);
    MemorySink direct;
    ZipWriter a(direct);
    a.AddFile(u"PFlowFile_0.fit", records, when);
    a.AddFile(u"PFlowFile_1.fit", "short", when);
    a.Finish();

    MemorySink assembled;
    ZipWriter b(assembled);
    for (const auto& [name, data] : {std::pair<std::u16string, std::string>{u"PFlowFile_0.fit", records},
                                     {u"PFlowFile_1.fit", "short"}}) {
        MemorySink deflated;
        EntryDeflater deflater(deflated);
        deflater.Add(data);
        const DeflatedEntry entry = deflater.Finish();
        // The entry gives the CRC and sizes for the headers. The callback writes the compressed
        // bytes to the sink it is handed.
        b.AddDeflated(name, when, entry,
                      [&](ByteSink& out) { out.Write(deflated.bytes.data(), deflated.bytes.size()); });
    }
    b.Finish();
    EXPECT_EQ(assembled.bytes, direct.bytes);
}

TEST(ZipWriterTest, DataThatDoesNotMatchItsHeaderIsRefused) {
    // The callback writes 3 or 5 bytes, neither a count the entry declares, so AddDeflated throws
    // Error.
    const DeflatedEntry entry{0x12345678u, 10, 4};
    for (const std::string& data : {std::string("abc"), std::string("abcde")}) {
        MemorySink sink;
        ZipWriter zip(sink);
        EXPECT_THROW(zip.AddDeflated(u"a.fit", 0, entry, [&](ByteSink& out) { out.Write(data.data(), data.size()); }),
                     Error);
    }
}

}  // namespace
}  // namespace brenvik
