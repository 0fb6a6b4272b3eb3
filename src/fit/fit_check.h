#pragma once
// The check of a downloaded FIT file before it is accepted: a file counts as whole only when
// its own header says how long it is, it is exactly that long, and its CRCs agree. A body cut
// off (or run on) has no way to pass.
//
// Layout: a header of 12 or 14 bytes (byte 0 its size, byte 1 the protocol version, bytes 2-3
// the profile version, bytes 4-7 the data size (LE), bytes 8-11 ".FIT", with 14 bytes also
// bytes 12-13 the header CRC (LE, 0 = not computed)), then `data size` bytes of records, then
// the file CRC (2 bytes, LE) over every byte before it. Chained FIT files (several files one
// after another in one body) are refused as size_mismatch; the service sends single files.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace brenvik {

// Which check failed, in the order they are made.
enum class FitCheck : uint8_t {
    ok,
    too_short,        // fewer bytes than the header (12 bytes, or 14 when byte 0 says so)
    bad_header_size,  // byte 0 is neither 12 nor 14
    bad_signature,    // bytes 8-11 are not ".FIT"
    bad_header_crc,   // a 14-byte header whose non-zero CRC does not match bytes 0-11
    size_mismatch,    // header + data size + 2 differs from the bytes received (cut or run on)
    bad_crc,          // the file CRC does not match
    unreadable,       // the file could not be opened or read to its end (file variant only)
};

struct FitCheckResult {
    FitCheck check = FitCheck::unreadable;
    uint64_t size = 0;           // the bytes received (the file's size)
    uint64_t expected_size = 0;  // header + data size + 2 once the header was read, else 0
    bool ok() const { return check == FitCheck::ok; }
};

// The FIT CRC-16 (the same as CRC-16/ARC), continued from `crc`
// (start with 0) over `size` bytes.
uint16_t FitCrc16(uint16_t crc, const void* data, size_t size);

// Checks a whole downloaded body.
FitCheckResult CheckFitBytes(std::string_view bytes);
// Checks a file, reading it in blocks of 64 KB (never whole); the path is UTF-16 (a native
// build takes it as UTF-8 through std::filesystem::path).
FitCheckResult CheckFitFile(const std::u16string& path);

// The check's name for the protocol, e.g. "size_mismatch".
const char* FitCheckName(FitCheck check);
// A short English description for the status text, e.g.
// "FIT file cut off or too long: 1200 bytes, 4096 expected".
std::u16string DescribeFitCheck(const FitCheckResult& result);

}  // namespace brenvik
