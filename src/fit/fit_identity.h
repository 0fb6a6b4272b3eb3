#pragma once
// A FIT file's own identity, read from its file_id message (global message number 0), which a
// normal file holds as its first data message. The reader walks the record stream (definition
// messages, data messages with normal or compressed-timestamp headers, developer fields) only
// as far as the first file_id data message; anything malformed (an unknown header size or
// architecture, a data message of an undefined local type, a record cut off) ends the reading
// with no identity. It never reads outside the bytes given and does work linear in their size.
// It does not check CRCs or the file's length: that is CheckFitBytes/CheckFitFile's job.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brenvik {

// The fields of a file_id message; a field the definition lacks, or whose definition has a
// size other than its type's, or that holds its type's "invalid" value, is nullopt.
struct FitIdentity {
    std::optional<uint32_t> serial_number;  // field 3, uint32z (0 invalid)
    std::optional<uint32_t> time_created;   // field 4, uint32, seconds since 1989-12-31T00:00:00Z (0xFFFFFFFF invalid)
    std::optional<uint16_t> manufacturer;   // field 1, uint16 (0xFFFF invalid)
    std::optional<uint16_t> product;        // field 2, uint16 (0xFFFF invalid)
};

// Seconds from the Unix epoch to the FIT epoch 1989-12-31T00:00:00Z.
inline constexpr int64_t kFitEpochOffset = 631065600;

// The identity of the first file_id data message in a FIT file's bytes (or their first part).
std::optional<FitIdentity> ReadFitIdentity(std::string_view bytes);
// The same from a file, reading at most its first `max_bytes` bytes; nullopt when the file
// cannot be read.
inline constexpr size_t kFitIdentityReadBytes = 64 * 1024;
std::optional<FitIdentity> ReadFitIdentityFile(const std::u16string& path, size_t max_bytes = kFitIdentityReadBytes);

// The bookkeeping key "<serial_number>-<time_created>" (decimal, e.g. "3456789012-1102345678"),
// or empty when either field is missing: such a file cannot be recognised again.
std::string FitIdentityKey(const FitIdentity& identity);

}  // namespace brenvik
