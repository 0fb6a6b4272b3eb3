/*
 * Checks the FIT generator by writing files of many sizes and shapes and reading them back with
 * parse_fit, a small strict reader. parse_fit checks the header, both CRCs and the data size, then
 * walks the messages, keeping each local type's field layout so later data messages can be split
 * into fields. It collects a count per global message number plus heart rates, timestamps and the
 * file_id identity, which the tests compare with fit_record_count and fit_identity. Format slips
 * show up as gtest failures rather than exceptions.
 */
#include "fit_file.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace flow_sim {
namespace {

// Reads an unsigned little-endian value of `bytes` bytes (at most 4) starting at `at`. It walks
// from the highest byte down, shifting the value left each time, so the bytes 0x34 0x12 give
// 0x1234. The caller must keep at + bytes within the string.
std::uint32_t le(const std::string& b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
  return v;
}

// Values gathered by parse_fit. Heart rates and timestamps are kept in file order, so index i in
// one list matches record i in the other when every record has both fields.
struct Parsed {
  std::map<int, int> messages_by_global;  // global message number -> data messages
  std::vector<std::uint32_t> heart_rates;
  std::vector<std::uint32_t> timestamps;
  std::uint32_t serial_number = 0;
  std::uint32_t time_created = 0;
};

// A strict reader of what the generator may write: normal headers, little-endian definitions.
Parsed parse_fit(const std::string& f) {
  Parsed out;
  EXPECT_GE(f.size(), 16u);
  EXPECT_EQ(f[0], 14);
  EXPECT_EQ(f.substr(8, 4), ".FIT");
  // The 14-byte FIT header ends with a CRC over its first 12 bytes, stored little-endian at
  // offsets 12 and 13.
  EXPECT_EQ(le(f, 12, 2), fit_crc16(f.substr(0, 12))) << "header CRC";
  const std::size_t data_size = le(f, 4, 4);
  EXPECT_EQ(data_size + 16, f.size()) << "data size";
  // This covers the whole file, including its trailing two-byte CRC. Running the CRC over data
  // followed by its own little-endian CRC always yields 0.
  EXPECT_EQ(fit_crc16(f), 0) << "a file with its own CRC appended sums to 0";

  struct Def {
    int global;
    std::vector<std::pair<int, int>> fields;  // number, size
  };
  std::map<int, Def> defs;
  // Message parsing starts after the 14-byte header. It stops at end, so the final two CRC bytes
  // are never read as messages.
  std::size_t pos = 14;
  const std::size_t end = 14 + data_size;
  while (pos < end) {
    const auto header = static_cast<unsigned char>(f[pos++]);
    // Bit 7 (compressed timestamp header) and bit 5 (developer data flag) must both be clear,
    // leaving only normal headers.
    EXPECT_EQ(header & 0xA0, 0) << "normal header without developer data at " << pos;
    const int local = header & 0x0F;
    // Bit 6 marks a definition message. Its layout is: reserved byte, architecture byte, a
    // two-byte global number, a field count, and then three bytes per field.
    if (header & 0x40) {
      EXPECT_EQ(f[pos + 1], 0) << "little-endian";
      Def d{static_cast<int>(le(f, pos + 2, 2)), {}};
      const int n = static_cast<unsigned char>(f[pos + 4]);
      pos += 5;
      // Each field definition holds a number, a size and a base type. The base type byte is
      // skipped.
      for (int i = 0; i < n; ++i, pos += 3)
        d.fields.emplace_back(static_cast<unsigned char>(f[pos]),
                              static_cast<unsigned char>(f[pos + 1]));
      // A later definition for the same local type replaces the earlier one, as the FIT format
      // allows.
      defs[local] = d;
      continue;
    }
    const auto it = defs.find(local);
    if (it == defs.end()) {
      ADD_FAILURE() << "data message before its definition at " << pos;
      // Stops at once, because without a layout the rest of the stream cannot be split into
      // messages.
      return out;
    }
    ++out.messages_by_global[it->second.global];
    for (const auto& [number, size] : it->second.fields) {
      // Global 20 is the record message, with field 3 for heart rate and 253 for timestamp. Global
      // 0 is file_id, with field 3 for serial number and 4 for creation time.
      if (it->second.global == 20 && number == 3) out.heart_rates.push_back(le(f, pos, size));
      if (it->second.global == 20 && number == 253) out.timestamps.push_back(le(f, pos, size));
      if (it->second.global == 0 && number == 3) out.serial_number = le(f, pos, size);
      if (it->second.global == 0 && number == 4) out.time_created = le(f, pos, size);
      pos += size;
    }
  }
  // If the last message runs past the data size or stops short of it, pos and end differ.
  EXPECT_EQ(pos, end) << "messages end exactly at the data size";
  return out;
}

TEST(FitCrc, MatchesTheReferenceCheckValue) {
  EXPECT_EQ(fit_crc16("123456789"), 0xBB3D);
  EXPECT_EQ(fit_crc16(""), 0);
  // The second argument is a starting CRC. Feeding "12345" and then "6789" must give the same
  // result as one pass over "123456789".
  EXPECT_EQ(fit_crc16("6789", fit_crc16("12345")), 0xBB3D) << "continues from a running CRC";
}

TEST(FitFile, IsValidAndExactlyTheRequestedSize) {
  for (const FitShape shape : {FitShape::simple, FitShape::recorded}) {
    // Sizes 0 and 1 below min_fit_size are raised to min_fit_size (see the size check below). The
    // other values sit around points where the record count changes, plus two large files.
    for (std::size_t size : {std::size_t{0}, min_fit_size, min_fit_size + 1, std::size_t{101},
                             std::size_t{102}, std::size_t{130}, std::size_t{131},
                             std::size_t{8192}, std::size_t{100000}}) {
      const std::string f = make_fit_file(1000001, 1, size, shape);
      ASSERT_EQ(f.size(), std::max(size, min_fit_size));
      Parsed p = parse_fit(f);
      EXPECT_EQ(p.messages_by_global[0], 1) << "one file_id, size " << size;
      EXPECT_EQ(p.messages_by_global[20], static_cast<int>(fit_record_count(size, shape)))
          << "records, size " << size;
      EXPECT_GE(p.messages_by_global[20], 1) << "records, size " << size;
      for (auto hr : p.heart_rates) EXPECT_TRUE(hr >= 60 && hr <= 190) << hr;
      // Consecutive records are exactly one second apart.
      for (std::size_t i = 1; i < p.timestamps.size(); ++i)
        EXPECT_EQ(p.timestamps[i], p.timestamps[i - 1] + 1);
    }
  }
}

TEST(FitFile, RecordedShapeHoldsARunsRecordsOfThirtyFourBytes) {
  // Header, file_id, the record definition of 12 fields, CRC: 96 bytes, then 34 per record.
  EXPECT_EQ(fit_record_count(1000, FitShape::recorded), 26u);
  EXPECT_EQ(fit_record_count(131, FitShape::recorded), 1u);
  EXPECT_EQ(fit_record_count(130, FitShape::recorded), 4u) << "too small: a simple file";
  const Parsed p = parse_fit(make_fit_file(1000001, 1, 2097152, FitShape::recorded));
  // (2097152 − 96) / 34 rounds down to 61678, which leaves 4 bytes over.
  EXPECT_EQ(p.messages_by_global.at(20), 61678);
  // The heart rate drifts: it moves, but by a beat or two from one second to the next.
  std::uint32_t lowest = 255, highest = 0;
  for (std::size_t i = 0; i < p.heart_rates.size(); ++i) {
    lowest = std::min(lowest, p.heart_rates[i]);
    highest = std::max(highest, p.heart_rates[i]);
    if (i == 0) continue;
    // Takes the larger minus the smaller so the unsigned difference cannot wrap below zero.
    const std::uint32_t step = std::max(p.heart_rates[i], p.heart_rates[i - 1]) -
                               std::min(p.heart_rates[i], p.heart_rates[i - 1]);
    EXPECT_LE(step, 3u) << i;
  }
  EXPECT_GE(highest - lowest, 10u);
  // At the same identity, seed and size, the recorded shape must produce bytes different from the
  // default shape.
  EXPECT_NE(make_fit_file(1000001, 1, 4000, FitShape::recorded), make_fit_file(1000001, 1, 4000));
}

TEST(FitFile, ContentFollowsExerciseAndSeedOnly) {
  const std::string base = make_fit_file(1000001, 7, 4000);
  EXPECT_EQ(make_fit_file(1000001, 7, 4000), base);
  EXPECT_NE(make_fit_file(1000002, 7, 4000), base);
  EXPECT_NE(make_fit_file(1000001, 8, 4000), base);
}

TEST(FitFile, FileIdCarriesAnIdentityUniquePerSession) {
  EXPECT_EQ(fit_identity(1000001, 1).serial_number, 1000001u);
  EXPECT_EQ(fit_identity(1000001, 1).time_created, 1104719723u);  // 2025-01-02 02:35:23 UTC
  std::set<std::pair<std::uint32_t, std::uint32_t>> seen;
  // Identities are compared with fit_identity under both seeds, but uniqueness is only checked
  // across the 300 ids of seed 1.
  for (std::uint64_t seed : {1, 2}) {
    for (std::uint64_t id = 1000001; id < 1000301; ++id) {
      const FitIdentity expected = fit_identity(id, seed);
      const Parsed p = parse_fit(make_fit_file(id, seed, 200));
      EXPECT_EQ(p.serial_number, expected.serial_number) << id;
      EXPECT_EQ(p.time_created, expected.time_created) << id;
      EXPECT_EQ(p.timestamps.front(), expected.time_created) << "records start then";
      if (seed == 1) {
        EXPECT_TRUE(seen.insert({p.serial_number, p.time_created}).second) << id;
      }
    }
  }
  EXPECT_NE(fit_identity(1000001, 2).time_created, fit_identity(1000001, 1).time_created);
  // The one-argument form counts records for the default shape.
  EXPECT_EQ(fit_record_count(89), 1u);
  EXPECT_EQ(fit_record_count(1000), 71u);
}

}  // namespace
}  // namespace flow_sim
