/*
 * Runs a table of whole, cut, padded and damaged FIT files through both CheckFitBytes and
 * CheckFitFile, and requires the same verdict, actual size and expected size from each. The CRC
 * routine is checked first, in one pass and continued from a partial value, because both checks
 * depend on it. A 200016-byte file makes the file check read many blocks. A missing path and a
 * folder must both come back unreadable, and DescribeFitCheck must give its exact English text.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include "fit_fixtures.h"
#include "fit/fit_check.h"

namespace brenvik {
namespace {

using test::Bytes;
using test::TempFile;

// The first argument seeds the CRC, so CRC("56789") seeded with CRC("1234") must equal one pass
// over all nine bytes, and an empty input leaves the seed 0 unchanged.
TEST(FitCrc, KnownVectorInOneGoAndContinued) {
    EXPECT_EQ(FitCrc16(0, "123456789", 9), 0xBB3D);
    EXPECT_EQ(FitCrc16(FitCrc16(0, "1234", 4), "56789", 5), 0xBB3D);
    EXPECT_EQ(FitCrc16(0, "", 0), 0x0000);
}

// Lengths around the eight-byte steps, an unaligned start and a split inside a step; the values
// were made with the FIT protocol's own nibble-table routine.
TEST(FitCrc, EightByteStepsAndTheirTails) {
    std::string bytes(1000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131 + 7) & 0xFF);
    const std::pair<size_t, uint16_t> kCases[] = {{1, 0xC241},  {7, 0xC436},  {8, 0x7F44},   {15, 0x5358},
                                                  {16, 0x8D52}, {17, 0x2B4D}, {1000, 0x9DC8}};
    for (const auto& [length, crc] : kCases) EXPECT_EQ(FitCrc16(0, bytes.data(), length), crc) << length;
    EXPECT_EQ(FitCrc16(0, bytes.data() + 3, 997), 0xA1A5);
    // The split at 13 falls inside the second eight-byte step (bytes 8 to 15), yet continuing from
    // it must still give the whole buffer's 0x9DC8.
    EXPECT_EQ(FitCrc16(FitCrc16(0, bytes.data(), 13), bytes.data() + 13, 987), 0x9DC8);
}

// expected_size is the length the header announces: header size plus data size plus the two CRC
// bytes, so for the 73-byte fixture 14 + 57 + 2. It stays 0 when the check stops before it reads a
// data size.
struct CheckCase {
    const char* name;
    std::string bytes;
    FitCheck check;
    uint64_t expected_size;
};

// With and Flipped take the string by value, so each case damages a fresh copy of the fixture.
std::string With(std::string s, size_t at, uint8_t value) {
    s[at] = static_cast<char>(value);
    return s;
}
std::string Flipped(std::string s, size_t at) {
    s[at] = static_cast<char>(s[at] ^ 0x01);
    return s;
}

std::vector<CheckCase> Cases() {
    const std::string valid = Bytes(test::kValidFit);                // 73 bytes, header CRC set
    const std::string no_crc = Bytes(test::kNoFileIdFit);            // 38 bytes, header CRC 0
    const std::string short_head = Bytes(test::kLaterBigEndianFit);  // 77 bytes, 12-byte header
    // The 12-byte header declares 63 data bytes (77 − 12 − 2), so 0x40 in its low size byte gives
    // 12 + 64 + 2 = 78. 0xFFFFFFFF gives 4294967309, which needs the 64-bit expected_size. Cutting
    // to 60 bytes and writing 0x2E (46) gives 12 + 46 + 2 = 60, which matches the length. With a
    // header CRC of 0, a flipped protocol byte is caught by the file CRC, so that CRC covers the
    // header bytes too.
    return {
        {"valid", valid, FitCheck::ok, 73},
        {"header CRC not computed", no_crc, FitCheck::ok, 38},
        {"12-byte header", short_head, FitCheck::ok, 77},
        {"empty", "", FitCheck::too_short, 0},
        {"11 bytes", valid.substr(0, 11), FitCheck::too_short, 0},
        {"13 of a 14-byte header", valid.substr(0, 13), FitCheck::too_short, 0},
        {"header only", valid.substr(0, 14), FitCheck::size_mismatch, 73},
        {"cut by the CRC", valid.substr(0, 71), FitCheck::size_mismatch, 73},
        {"cut by one byte", valid.substr(0, 72), FitCheck::size_mismatch, 73},
        {"one byte more", valid + '\0', FitCheck::size_mismatch, 73},
        {"a second copy behind", valid + valid, FitCheck::size_mismatch, 73},
        {"data byte flipped", Flipped(valid, 40), FitCheck::bad_crc, 73},
        {"last data byte flipped", Flipped(valid, 70), FitCheck::bad_crc, 73},
        {"CRC byte flipped", Flipped(valid, 72), FitCheck::bad_crc, 73},
        {"CRC zero", With(With(valid, 71, 0), 72, 0), FitCheck::bad_crc, 73},
        {"protocol byte flipped", Flipped(valid, 1), FitCheck::bad_header_crc, 0},
        {"header CRC flipped", Flipped(valid, 12), FitCheck::bad_header_crc, 0},
        {"protocol flipped, header CRC 0", Flipped(no_crc, 1), FitCheck::bad_crc, 38},
        {"signature .FIX", With(valid, 11, 'X'), FitCheck::bad_signature, 0},
        {"header size 13", With(valid, 0, 13), FitCheck::bad_header_size, 0},
        {"header size 0", With(valid, 0, 0), FitCheck::bad_header_size, 0},
        // 12-byte header: no header CRC, so a wrong data size shows as the length.
        {"data size one more", With(short_head, 4, 0x40), FitCheck::size_mismatch, 78},
        {"data size 0xFFFFFFFF", With(With(With(With(short_head, 4, 0xFF), 5, 0xFF), 6, 0xFF), 7, 0xFF),
         FitCheck::size_mismatch, 4294967309ull},
        // A 12-byte header and no data, or one data byte: the head read holds the CRC itself.
        {"12-byte header, no data", std::string("\x0C\x10\x54\x08\0\0\0\0.FIT\xBF\x16", 14), FitCheck::ok, 14},
        {"12-byte header, one data byte", std::string("\x0C\x10\x54\x08\x01\0\0\0.FIT\x40\x5B\xD0", 15),
         FitCheck::ok, 15},
        {"12-byte header, no data, CRC flipped", std::string("\x0C\x10\x54\x08\0\0\0\0.FIT\xBF\x17", 14),
         FitCheck::bad_crc, 14},
        // Cut records behind a header rewritten to match: only the CRC tells.
        {"cut and re-framed", With(short_head.substr(0, 60), 4, 0x2E), FitCheck::bad_crc, 60},
    };
}

TEST(FitCheck, BufferAndFileGiveTheSameVerdict) {
    for (const CheckCase& c : Cases()) {
        const FitCheckResult buffer = CheckFitBytes(c.bytes);
        EXPECT_EQ(buffer.check, c.check) << c.name << ": " << FitCheckName(buffer.check);
        EXPECT_EQ(buffer.size, c.bytes.size()) << c.name;
        EXPECT_EQ(buffer.expected_size, c.expected_size) << c.name;

        // The same bytes go to disk, so the file path, which reads in blocks, is compared with the
        // buffer path case by case. The actual size must equal the bytes written even when the
        // verdict is a failure.
        const TempFile file(c.bytes);
        const FitCheckResult streamed = CheckFitFile(file.Path());
        EXPECT_EQ(streamed.check, c.check) << c.name << " (file): " << FitCheckName(streamed.check);
        EXPECT_EQ(streamed.size, c.bytes.size()) << c.name << " (file)";
        EXPECT_EQ(streamed.expected_size, c.expected_size) << c.name << " (file)";
    }
}

// 200000 data bytes (byte i = i * 7 % 251) behind a 14-byte header without header CRC: the
// file is read in several blocks, the last one partial.
std::string BigFit() {
    // Header size 14, data size 0x00030D40 = 200000 stored low byte first, and a header CRC left
    // at zero; with the data and the two CRC bytes that is 14 + 200000 + 2 = 200016 bytes.
    std::string s = {0x0E, 0x20, 0x54, 0x08, 0x40, 0x0D, 0x03, 0x00, '.', 'F', 'I', 'T', 0x00, 0x00};
    for (size_t i = 0; i < 200000; ++i) s.push_back(static_cast<char>(i * 7 % 251));
    s += {static_cast<char>(0xAD), static_cast<char>(0xDA)};
    return s;
}

TEST(FitCheck, LargeFileAcrossBlocks) {
    const std::string big = BigFit();
    EXPECT_EQ(CheckFitBytes(big).check, FitCheck::ok);
    {
        const TempFile file(big);
        EXPECT_EQ(CheckFitFile(file.Path()).check, FitCheck::ok);
    }
    // A byte just past the first block, and one in the last partial block.
    for (const size_t at : {size_t{65536 + 3}, size_t{199990}}) {
        const TempFile file(Flipped(big, at));
        EXPECT_EQ(CheckFitFile(file.Path()).check, FitCheck::bad_crc) << at;
    }
    // Keeping 131072 of the 200016 bytes leaves the header whole, so the check reads the declared
    // size and reports the shortfall, not a CRC failure.
    const TempFile cut(big.substr(0, 131072));
    const FitCheckResult r = CheckFitFile(cut.Path());
    EXPECT_EQ(r.check, FitCheck::size_mismatch);
    EXPECT_EQ(r.size, 131072u);
    EXPECT_EQ(r.expected_size, 200016u);
}

TEST(FitCheck, MissingFileIsUnreadable) {
    const auto path = std::filesystem::temp_directory_path() / "fit_check_test_no_such_file.fit";
    EXPECT_EQ(CheckFitFile(path.u16string()).check, FitCheck::unreadable);
    // A folder exists but cannot be read as a file, so it also counts as unreadable, not as too
    // short.
    EXPECT_EQ(CheckFitFile(std::filesystem::temp_directory_path().u16string()).check, FitCheck::unreadable);
}

TEST(FitCheck, Descriptions) {
    // The wording depends on which side of the expected size the actual size falls: 1200 < 4096
    // reads "cut off" and 4097 > 4096 reads "too long".
    EXPECT_EQ(DescribeFitCheck({FitCheck::size_mismatch, 1200, 4096}), u"FIT file cut off: 1200 bytes, 4096 expected");
    EXPECT_EQ(DescribeFitCheck({FitCheck::size_mismatch, 4097, 4096}), u"FIT file too long: 4097 bytes, 4096 expected");
    EXPECT_EQ(DescribeFitCheck({FitCheck::bad_crc, 4096, 4096}), u"FIT file damaged (CRC)");
    EXPECT_EQ(DescribeFitCheck({FitCheck::too_short, 5, 0}), u"FIT file too short for its header: 5 bytes");
    EXPECT_STREQ(FitCheckName(FitCheck::bad_header_crc), "bad_header_crc");
}

}  // namespace
}  // namespace brenvik
