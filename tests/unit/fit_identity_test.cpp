/*
 * Reads the file_id message out of FIT bytes with ReadFitIdentity, in little- and big-endian files
 * and after other messages, and joins serial number and creation time into the key "serial-time".
 * Invalid or absent fields leave the key empty, while malformed or truncated input yields no
 * identity at all. ReadFitIdentityFile reads only up to a byte limit. FitFileKey falls back to an
 * FNV-1a 64 digest of the whole file when there is no identity key, and gives an empty string for
 * a missing file.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "fit_fixtures.h"
#include "fit/fit_file_key.h"
#include "fit/fit_identity.h"

namespace brenvik {
namespace {

using test::Bytes;

std::string With(std::string s, size_t at, uint8_t value) {
    s[at] = static_cast<char>(value);
    return s;
}

TEST(FitIdentity, FileIdFirstLittleEndian) {
    const auto id = ReadFitIdentity(Bytes(test::kValidFit));
    ASSERT_TRUE(id);
    EXPECT_EQ(id->serial_number, 3456789012u);
    EXPECT_EQ(id->time_created, 1102345678u);
    EXPECT_EQ(id->manufacturer, 123);
    EXPECT_EQ(id->product, 0xDA);
    EXPECT_EQ(FitIdentityKey(*id), "3456789012-1102345678");
}

TEST(FitIdentity, FileIdAfterOtherMessagesBigEndian) {
    // Before it: a definition with developer fields, its data message, and a data message under
    // a compressed-timestamp header; their sizes must be stepped over exactly.
    const auto id = ReadFitIdentity(Bytes(test::kLaterBigEndianFit));
    ASSERT_TRUE(id);
    EXPECT_EQ(id->serial_number, 1234567u);
    EXPECT_EQ(id->time_created, 987654321u);
    EXPECT_EQ(id->manufacturer, 1);
    EXPECT_EQ(id->product, 2697);
    EXPECT_EQ(FitIdentityKey(*id), "1234567-987654321");
}

TEST(FitIdentity, InvalidOrMissingFieldsGiveNoKey) {
    const auto invalid = ReadFitIdentity(Bytes(test::kInvalidFieldsFit));
    ASSERT_TRUE(invalid);
    // A uint32z serial of 0 and a time of 0xFFFFFFFF count as invalid, so the identity exists but
    // these fields are empty. The manufacturer still reads, and without both serial and time the
    // key is "".
    EXPECT_FALSE(invalid->serial_number);  // uint32z 0
    EXPECT_FALSE(invalid->time_created);   // 0xFFFFFFFF
    EXPECT_EQ(invalid->manufacturer, 123);
    EXPECT_EQ(FitIdentityKey(*invalid), "");

    // The serial number's definition renamed to field 7: the message has no serial number.
    const auto no_serial = ReadFitIdentity(With(Bytes(test::kValidFit), 29, 7));
    ASSERT_TRUE(no_serial);
    EXPECT_FALSE(no_serial->serial_number);
    EXPECT_EQ(no_serial->time_created, 1102345678u);
    EXPECT_EQ(FitIdentityKey(*no_serial), "");
}

TEST(FitIdentity, MalformedInputGivesNothing) {
    const std::string valid = Bytes(test::kValidFit);
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"no file_id message", Bytes(test::kNoFileIdFit)},
        {"header size 13", With(valid, 0, 13)},
        {"no .FIT signature", With(valid, 8, ',')},
        {"architecture 2", With(valid, 16, 2)},
        {"data message of an undefined local type", With(valid, 14, 0x03)},
        {"compressed header of an undefined local type", With(valid, 14, 0xE0)},
        {"data size ends inside file_id", With(valid, 4, 30)},
        {"data size 0", With(valid, 4, 0)},
        {"definition claims 255 fields", With(valid, 19, 255)},
    };
    // Each case must give no identity, not a partial one. The cases are a bad header, an
    // architecture byte other than the two known ones, a message of a local type never defined,
    // and a data size or field count that leaves file_id unread.
    for (const auto& c : cases) EXPECT_FALSE(ReadFitIdentity(c.bytes)) << c.name;
}

TEST(FitIdentity, EveryCutBeforeTheEndOfFileIdGivesNothing) {
    const struct {
        std::string bytes;
        size_t file_id_end;
    } files[] = {{Bytes(test::kValidFit), test::kValidFitFileIdEnd},
                 {Bytes(test::kLaterBigEndianFit), test::kLaterFitFileIdEnd}};
    for (const auto& f : files) {
        for (size_t n = 0; n <= f.bytes.size(); ++n) {
            // A copy of exactly n bytes, so that ASan sees any read past them.
            const std::string cut = f.bytes.substr(0, n);
            // This holds for every length from 0 up. Below file_id_end there is no identity and
            // from it on there is one, so the reader never needs bytes past the end of file_id.
            EXPECT_EQ(ReadFitIdentity(cut).has_value(), n >= f.file_id_end) << n;
        }
    }
}

TEST(FitIdentity, FromAFileReadingOnlyItsStart) {
    const test::TempFile file(Bytes(test::kLaterBigEndianFit));
    const auto id = ReadFitIdentityFile(file.Path());
    ASSERT_TRUE(id);
    EXPECT_EQ(FitIdentityKey(*id), "1234567-987654321");
    // The second argument limits how much of the file is read. This file's file_id ends within 75
    // bytes, so 75 is enough and 74 is not.
    EXPECT_TRUE(ReadFitIdentityFile(file.Path(), 75));
    EXPECT_FALSE(ReadFitIdentityFile(file.Path(), 74));
    const auto missing = std::filesystem::temp_directory_path() / "brenvik_fit_test_no_such_file.fit";
    EXPECT_FALSE(ReadFitIdentityFile(missing.u16string()));
}

// A file is known again by its identity, or, lacking one, by a digest of all its bytes (the
// expected digests computed apart, with another FNV-1a 64).
TEST(FitIdentity, EveryWholeFileHasAKey) {
    const struct {
        const char* name;
        std::string bytes;
        const char* key;
    } cases[] = {
        {"serial and time", Bytes(test::kValidFit), "3456789012-1102345678"},
        {"invalid serial and time", Bytes(test::kInvalidFieldsFit), "fnv-c1979a0cdcbc8f39-51"},
        {"no file_id", Bytes(test::kNoFileIdFit), "fnv-11ab98dcc2be686a-38"},
        {"longer than one piece read", std::string(70000, 'x'), "fnv-940217a24a8c22e5-70000"},
    };
    // The fallback key is "fnv-", the digest in 16 hex digits, "-" and the byte count. The count
    // is 38 for the fixture without file_id and 70000 for the run of 'x' that outlasts one read
    // piece.
    for (const auto& c : cases) {
        const test::TempFile file(c.bytes);
        EXPECT_EQ(FitFileKey(file.Path()), c.key) << c.name;
    }
    EXPECT_EQ(Fnv1a64("foobar"), 0x85944171f73967e8ULL);
    const auto missing = std::filesystem::temp_directory_path() / "brenvik_fit_test_no_such_file.fit";
    EXPECT_EQ(FitFileKey(missing.u16string()), "");
}

}  // namespace
}  // namespace brenvik
