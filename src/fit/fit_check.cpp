#include "fit/fit_check.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <vector>

#include "common/file_ops.h"
#include "common/text.h"

namespace brenvik {
namespace {

constexpr std::array<uint16_t, 16> kCrcTable = {0x0000, 0xCC01, 0xD801, 0x1400, 0xF001, 0x3C00, 0x2800, 0xE401,
                                                0xA001, 0x6C00, 0x7800, 0xB401, 0x5000, 0x9C01, 0x8801, 0x4400};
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
    for (size_t i = 0; i < size; ++i) {
        const uint8_t byte = p[i];
        uint16_t tmp = kCrcTable[crc & 0xF];
        crc = (crc >> 4) & 0x0FFF;
        crc = crc ^ tmp ^ kCrcTable[byte & 0xF];
        tmp = kCrcTable[crc & 0xF];
        crc = (crc >> 4) & 0x0FFF;
        crc = crc ^ tmp ^ kCrcTable[(byte >> 4) & 0xF];
    }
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
