#include "fit/fit_check.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <vector>

#include "common/file_ops.h"
#include "common/text.h"

namespace brenvik {
namespace {

// The CRC runs over every byte of every download, twice per import (the fetch and the
// delivery): eight bytes per step through eight tables, not a nibble at a time.
using CrcTables = std::array<std::array<uint16_t, 256>, 8>;

constexpr CrcTables MakeCrcTables() {
    CrcTables t{};
    for (unsigned i = 0; i < 256; ++i) {
        uint16_t crc = static_cast<uint16_t>(i);
        for (int bit = 0; bit < 8; ++bit) crc = static_cast<uint16_t>((crc >> 1) ^ ((crc & 1) ? 0xA001 : 0));
        t[0][i] = crc;
    }
    for (size_t k = 1; k < t.size(); ++k)
        for (unsigned i = 0; i < 256; ++i)
            t[k][i] = static_cast<uint16_t>((t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF]);
    return t;
}

constexpr CrcTables kCrcTables = MakeCrcTables();
constexpr size_t kMinHeader = 12;
constexpr size_t kMaxHeader = 14;
constexpr size_t kBlock = 64 * 1024;

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// Checks the header in `head` (the first min(total, 14) bytes) against the total size; leaves
// check == ok when the body's CRC is what remains to be checked.
FitCheckResult CheckHeader(const uint8_t* head, size_t head_bytes, uint64_t total) {
    FitCheckResult r;
    r.size = total;
    if (total < kMinHeader || head_bytes < kMinHeader) {
        r.check = FitCheck::too_short;
        return r;
    }
    const size_t header_size = head[0];
    if (header_size != kMinHeader && header_size != kMaxHeader) {
        r.check = FitCheck::bad_header_size;
        return r;
    }
    if (total < header_size || head_bytes < header_size) {
        r.check = FitCheck::too_short;
        return r;
    }
    if (head[8] != '.' || head[9] != 'F' || head[10] != 'I' || head[11] != 'T') {
        r.check = FitCheck::bad_signature;
        return r;
    }
    if (header_size == kMaxHeader) {
        const uint16_t stored = Get16(head + 12);
        if (stored != 0 && stored != FitCrc16(0, head, 12)) {
            r.check = FitCheck::bad_header_crc;
            return r;
        }
    }
    r.expected_size = header_size + static_cast<uint64_t>(Get32(head + 4)) + 2;
    r.check = r.expected_size == total ? FitCheck::ok : FitCheck::size_mismatch;
    return r;
}

}  // namespace

uint16_t FitCrc16(uint16_t crc, const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    const auto& t = kCrcTables;
    for (; size >= 8; size -= 8, p += 8) {
        // The 16-bit state meets the first two bytes; the other six go through their tables.
        const unsigned x = crc ^ (p[0] | p[1] << 8);
        crc = static_cast<uint16_t>(t[7][x & 0xFF] ^ t[6][x >> 8] ^ t[5][p[2]] ^ t[4][p[3]] ^ t[3][p[4]] ^
                                    t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]]);
    }
    for (; size > 0; --size, ++p) crc = static_cast<uint16_t>((crc >> 8) ^ t[0][(crc ^ *p) & 0xFF]);
    return crc;
}

FitCheckResult CheckFitBytes(std::string_view bytes) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    FitCheckResult r = CheckHeader(p, bytes.size() < kMaxHeader ? bytes.size() : kMaxHeader, bytes.size());
    if (!r.ok()) return r;
    const size_t body = bytes.size() - 2;
    if (FitCrc16(0, p, body) != Get16(p + body)) r.check = FitCheck::bad_crc;
    return r;
}

FitCheckResult CheckFitFile(const std::u16string& path) {
    FitCheckResult r;
    std::ifstream in(SystemPath(path), std::ios::binary);
    if (!in) return r;
    in.seekg(0, std::ios::end);
    const std::streamoff end = in.tellg();
    in.seekg(0, std::ios::beg);
    if (end < 0 || !in) return r;
    const uint64_t total = static_cast<uint64_t>(end);

    uint8_t head[kMaxHeader] = {};
    const size_t head_bytes = total < kMaxHeader ? static_cast<size_t>(total) : kMaxHeader;
    if (!in.read(reinterpret_cast<char*>(head), static_cast<std::streamsize>(head_bytes))) {
        r.size = total;
        return r;  // unreadable
    }
    r = CheckHeader(head, head_bytes, total);
    if (!r.ok()) return r;

    // The CRC runs over every byte before the last two, read again from the start: with a
    // 12-byte header and no data the head read above already holds the CRC itself.
    if (!in.seekg(0, std::ios::beg)) {
        r.check = FitCheck::unreadable;
        return r;
    }
    uint16_t crc = 0;
    uint64_t left = total - 2;  // total >= header + 2 >= 14
    std::vector<char> block(kBlock);
    while (left > 0) {
        const size_t n = left < kBlock ? static_cast<size_t>(left) : kBlock;
        if (!in.read(block.data(), static_cast<std::streamsize>(n))) {
            r.check = FitCheck::unreadable;  // the file shrank or a read failed
            return r;
        }
        crc = FitCrc16(crc, block.data(), n);
        left -= n;
    }
    uint8_t stored[2];
    if (!in.read(reinterpret_cast<char*>(stored), 2)) {
        r.check = FitCheck::unreadable;
        return r;
    }
    // A file that grew while it was read is not the file that was measured.
    if (in.peek() != std::char_traits<char>::eof()) {
        r.check = FitCheck::unreadable;
        return r;
    }
    if (crc != Get16(stored)) r.check = FitCheck::bad_crc;
    return r;
}

const char* FitCheckName(FitCheck check) {
    switch (check) {
    case FitCheck::ok: return "ok";
    case FitCheck::too_short: return "too_short";
    case FitCheck::bad_header_size: return "bad_header_size";
    case FitCheck::bad_signature: return "bad_signature";
    case FitCheck::bad_header_crc: return "bad_header_crc";
    case FitCheck::size_mismatch: return "size_mismatch";
    case FitCheck::bad_crc: return "bad_crc";
    case FitCheck::unreadable: return "unreadable";
    }
    return "unknown";
}

std::u16string DescribeFitCheck(const FitCheckResult& r) {
    const auto num = [](uint64_t v) { return ascii_to_u16(std::to_string(v)); };
    switch (r.check) {
    case FitCheck::ok: return u"FIT file complete";
    case FitCheck::too_short: return u"FIT file too short for its header: " + num(r.size) + u" bytes";
    case FitCheck::bad_header_size: return u"Not a FIT file (unknown header size)";
    case FitCheck::bad_signature: return u"Not a FIT file (no .FIT signature)";
    case FitCheck::bad_header_crc: return u"FIT file header damaged (header CRC)";
    case FitCheck::size_mismatch:
        return (r.size < r.expected_size ? u"FIT file cut off: " : u"FIT file too long: ") + num(r.size) + u" bytes, " +
               num(r.expected_size) + u" expected";
    case FitCheck::bad_crc: return u"FIT file damaged (CRC)";
    case FitCheck::unreadable: return u"FIT file could not be read";
    }
    return u"FIT file check failed";
}

}  // namespace brenvik
