// The FIT check and the identity reader on arbitrary bytes, as a body and wrapped as the records
// of a well-framed file. Neither reads outside the bytes; a file that passes the check fails it
// after any one bit flips, a byte is cut or one is added; the streamed check of a file agrees
// with the check of the same bytes in memory; and the identity depends only on the records
// (not on the header's size) and, once found in a prefix, is the same in the whole.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fit/fit_check.h"
#include "fit/fit_identity.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

bool Same(const std::optional<brenvik::FitIdentity>& a, const std::optional<brenvik::FitIdentity>& b) {
    if (a.has_value() != b.has_value()) return false;
    if (!a) return true;
    return a->serial_number == b->serial_number && a->time_created == b->time_created &&
           a->manufacturer == b->manufacturer && a->product == b->product;
}

// A FIT file holding `records`, with a 12- or 14-byte header (the latter with its CRC).
std::string Framed(const std::string& records, bool long_header) {
    const auto size = static_cast<uint32_t>(records.size());
    std::string s = {static_cast<char>(long_header ? 14 : 12),
                     0x20,
                     0x54,
                     0x08,
                     static_cast<char>(size & 0xFF),
                     static_cast<char>(size >> 8 & 0xFF),
                     static_cast<char>(size >> 16 & 0xFF),
                     static_cast<char>(size >> 24),
                     '.',
                     'F',
                     'I',
                     'T'};
    if (long_header) {
        const uint16_t crc = brenvik::FitCrc16(0, s.data(), s.size());
        s += {static_cast<char>(crc & 0xFF), static_cast<char>(crc >> 8)};
    }
    s += records;
    const uint16_t crc = brenvik::FitCrc16(0, s.data(), s.size());
    s += {static_cast<char>(crc & 0xFF), static_cast<char>(crc >> 8)};
    return s;
}

void Identity(const std::string& bytes) {
    const auto whole = brenvik::ReadFitIdentity(bytes);
    if (whole) {
        const std::string key = brenvik::FitIdentityKey(*whole);
        Check(key.empty() == (!whole->serial_number || !whole->time_created));
        Check(key.find_first_not_of("0123456789-") == std::string::npos);
    }
    const std::string prefix = bytes.substr(0, bytes.size() / 2);
    const auto part = brenvik::ReadFitIdentity(prefix);
    if (part) Check(Same(part, whole));
}

void PassesAndEveryDamageFails(const std::string& file, size_t seed) {
    const brenvik::FitCheckResult r = brenvik::CheckFitBytes(file);
    Check(r.ok() && r.size == file.size() && r.expected_size == file.size());
    std::string flipped = file;
    const size_t at = seed % file.size();
    flipped[at] = static_cast<char>(flipped[at] ^ (1 << (seed % 8)));
    Check(!brenvik::CheckFitBytes(flipped).ok());
    Check(!brenvik::CheckFitBytes(file.substr(0, file.size() - 1)).ok());
    Check(!brenvik::CheckFitBytes(file + file.back()).ok());
}

void FileAgrees(const std::string& bytes) {
    static const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("brenvik_fit_check_fuzz_" + std::to_string(getpid()) + ".fit");
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
        Check(static_cast<bool>(out.flush()));
    }
    const brenvik::FitCheckResult mem = brenvik::CheckFitBytes(bytes);
    const brenvik::FitCheckResult file = brenvik::CheckFitFile(path.u16string());
    Check(mem.check == file.check && mem.size == file.size && mem.expected_size == file.expected_size);
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    const brenvik::FitCheckResult raw = brenvik::CheckFitBytes(bytes);
    Check(raw.size == size);
    Check(raw.check != brenvik::FitCheck::unreadable);
    Check(!brenvik::DescribeFitCheck(raw).empty());
    if (raw.ok()) PassesAndEveryDamageFails(bytes, size);
    FileAgrees(bytes);
    Identity(bytes);

    const std::string long_framed = Framed(bytes, true), short_framed = Framed(bytes, false);
    PassesAndEveryDamageFails(long_framed, size * 31 + 7);
    PassesAndEveryDamageFails(short_framed, size * 17 + 3);
    Identity(long_framed);
    Check(Same(brenvik::ReadFitIdentity(long_framed), brenvik::ReadFitIdentity(short_framed)));
    return 0;
}
