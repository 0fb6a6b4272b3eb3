/*
 * Pulls a FIT file's identity out of its record stream by replaying definition messages. Each
 * definition fills one of sixteen local slots with its field list, byte order, global number and
 * total data size. Each data message is then stepped over by its slot's size, until one whose
 * global number is file_id is decoded. Cursor bounds every read; ReadFitIdentityFile and
 * FitIdentityKey wrap the parser for files and bookkeeping.
 */
#include "fit/fit_identity.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <vector>

#include "common/file_ops.h"

namespace brenvik {
namespace {

constexpr uint16_t kFileIdMessage = 0;

struct FieldDef {
    uint8_t number = 0;
    uint8_t size = 0;
};

struct LocalDef {
    bool defined = false;
    bool big_endian = false;
    uint16_t global = 0;
    std::vector<FieldDef> fields;
    size_t data_size = 0;  // the fields' and the developer fields' sizes together
};

// Reads a cursor over [pos, end) of the record stream; every read checks the bytes are there.
class Cursor {
public:
    Cursor(const uint8_t* p, size_t size) : p_(p), end_(size) {}
    // Written as end_ - pos_ so a huge n cannot overflow; this relies on pos_ never passing end_,
    // which holds because every Take and Byte follows a Has or an AtEnd check.
    bool Has(size_t n) const { return end_ - pos_ >= n; }
    uint8_t Byte() { return p_[pos_++]; }  // only after Has(1)
    const uint8_t* Take(size_t n) {        // only after Has(n)
        const uint8_t* at = p_ + pos_;
        pos_ += n;
        return at;
    }
    bool AtEnd() const { return pos_ >= end_; }

private:
    const uint8_t* p_;
    size_t pos_ = 0;
    size_t end_;
};

uint32_t Unsigned(const uint8_t* p, size_t n, bool big_endian) {
    uint32_t v = 0;
    // Builds the value from the most significant byte down: little-endian bytes 34 12 give
    // p[1]=0x12 first, then p[0]=0x34, for 0x1234.
    for (size_t i = 0; i < n; ++i) v = v << 8 | p[big_endian ? i : n - 1 - i];
    return v;
}

FitIdentity IdentityOf(const LocalDef& def, const uint8_t* data) {
    FitIdentity id;
    size_t at = 0;
    // Fields sit in definition order, so each offset is the sum of the sizes before it. These
    // sizes add up to at most def.data_size, so p stays inside the data taken. The first valid
    // occurrence of a field number wins.
    for (const FieldDef& f : def.fields) {
        const uint8_t* p = data + at;
        at += f.size;
        switch (f.number) {
        case 1:
            if (f.size == 2 && !id.manufacturer) {
                const auto v = static_cast<uint16_t>(Unsigned(p, 2, def.big_endian));
                if (v != 0xFFFF) id.manufacturer = v;
            }
            break;
        case 2:
            if (f.size == 2 && !id.product) {
                const auto v = static_cast<uint16_t>(Unsigned(p, 2, def.big_endian));
                if (v != 0xFFFF) id.product = v;
            }
            break;
        case 3:
            if (f.size == 4 && !id.serial_number) {
                const uint32_t v = Unsigned(p, 4, def.big_endian);
                if (v != 0) id.serial_number = v;
            }
            break;
        case 4:
            if (f.size == 4 && !id.time_created) {
                const uint32_t v = Unsigned(p, 4, def.big_endian);
                if (v != 0xFFFFFFFF) id.time_created = v;
            }
            break;
        default: break;
        }
    }
    return id;
}

}  // namespace

std::optional<FitIdentity> ReadFitIdentity(std::string_view bytes) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    // At least 12 bytes must be present before byte 0 and the signature bytes 8-11 are read.
    if (bytes.size() < 12) return std::nullopt;
    const size_t header_size = p[0];
    if ((header_size != 12 && header_size != 14) || bytes.size() < header_size) return std::nullopt;
    if (p[8] != '.' || p[9] != 'F' || p[10] != 'I' || p[11] != 'T') return std::nullopt;
    const uint64_t data_size = static_cast<uint64_t>(p[4]) | static_cast<uint64_t>(p[5]) << 8 |
                               static_cast<uint64_t>(p[6]) << 16 | static_cast<uint64_t>(p[7]) << 24;
    const size_t available = bytes.size() - header_size;
    // The cursor ends at the header's data size or at the end of the bytes given, whichever comes
    // first. A prefix cut short still parses up to where it stops, and when the data size fits,
    // the trailing CRC lies beyond the cursor.
    Cursor in(p + header_size, data_size < available ? static_cast<size_t>(data_size) : available);

    // One slot per 4-bit local type; a later definition on the same local number replaces the
    // earlier one.
    std::array<LocalDef, 16> defs;
    while (!in.AtEnd()) {
        const uint8_t header = in.Byte();
        size_t local = 0;
        if (header & 0x80) {
            // Only local types 0-3 can be reached this way; the time offset in bits 0-4 is not
            // needed.
            local = (header >> 5) & 0x03;  // compressed timestamp header: always a data message
        } else {
            local = header & 0x0F;
            if (header & 0x40) {  // definition message
                if (!in.Has(5)) return std::nullopt;
                const uint8_t* fixed = in.Take(5);
                // The five fixed bytes are reserved, architecture (0 little, 1 big endian), the
                // global number in that byte order, and the field count.
                const uint8_t architecture = fixed[1];
                if (architecture > 1) return std::nullopt;
                LocalDef def;
                def.defined = true;
                def.big_endian = architecture == 1;
                def.global = def.big_endian ? static_cast<uint16_t>(fixed[2] << 8 | fixed[3])
                                            : static_cast<uint16_t>(fixed[2] | fixed[3] << 8);
                const size_t count = fixed[4];
                if (!in.Has(count * 3)) return std::nullopt;
                const uint8_t* f = in.Take(count * 3);
                for (size_t i = 0; i < count; ++i) {
                    def.fields.push_back({f[i * 3], f[i * 3 + 1]});
                    def.data_size += f[i * 3 + 1];
                }
                if (header & 0x20) {  // developer fields
                    if (!in.Has(1)) return std::nullopt;
                    const size_t dev_count = in.Byte();
                    if (!in.Has(dev_count * 3)) return std::nullopt;
                    const uint8_t* d = in.Take(dev_count * 3);
                    // Developer field contents are not decoded; only their sizes are added, so the
                    // data message is stepped over as a whole.
                    for (size_t i = 0; i < dev_count; ++i) def.data_size += d[i * 3 + 1];
                }
                defs[local] = std::move(def);
                continue;
            }
        }
        const LocalDef& def = defs[local];
        // A data message of a never-defined local type cannot be sized, so the walk stops instead
        // of guessing.
        if (!def.defined || !in.Has(def.data_size)) return std::nullopt;
        const uint8_t* data = in.Take(def.data_size);
        // The first file_id ends the walk even if all its fields turn out invalid; later messages
        // are not read.
        if (def.global == kFileIdMessage) return IdentityOf(def, data);
    }
    return std::nullopt;
}

std::optional<FitIdentity> ReadFitIdentityFile(const std::u16string& path, size_t max_bytes) {
    std::ifstream in(SystemPath(path), std::ios::binary);
    if (!in) return std::nullopt;
    std::string head(max_bytes, '\0');
    in.read(head.data(), static_cast<std::streamsize>(max_bytes));
    if (in.bad()) return std::nullopt;
    // A file shorter than max_bytes sets eof and fail but not bad, so the bytes actually read are
    // kept and parsed.
    head.resize(static_cast<size_t>(in.gcount()));
    return ReadFitIdentity(head);
}

std::string FitIdentityKey(const FitIdentity& identity) {
    if (!identity.serial_number || !identity.time_created) return {};
    return std::to_string(*identity.serial_number) + "-" + std::to_string(*identity.time_created);
}

}  // namespace brenvik
