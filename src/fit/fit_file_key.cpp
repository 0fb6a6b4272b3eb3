/*
 * Derives the key a file is recognised by. The identity key from its file_id is used when both
 * fields are present; otherwise the key is built from an FNV-1a hash of every byte plus the byte
 * count. The result is empty when the file cannot be opened or a read fails.
 */
#include "fit/fit_file_key.h"

#include <cstdio>
#include <fstream>
#include <vector>

#include "common/file_ops.h"
#include "fit/fit_identity.h"

namespace brenvik {
namespace {

std::string FallbackKey(uint64_t hash, uint64_t length) {
    char hex[17];
    // Sixteen digits plus the terminator fill hex exactly, so hash 0xab with length 5 gives
    // "fnv-00000000000000ab-5".
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return "fnv-" + std::string(hex) + "-" + std::to_string(length);
}

}  // namespace

uint64_t Fnv1a64(std::string_view bytes, uint64_t hash) {
    for (const char c : bytes) {
        hash ^= static_cast<uint8_t>(c);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

std::string FitFileKey(const std::u16string& path) {
    if (const auto identity = ReadFitIdentityFile(path)) {
        std::string key = FitIdentityKey(*identity);
        if (!key.empty()) return key;
    }
    std::ifstream in(SystemPath(path), std::ios::binary);
    if (!in) return {};
    std::vector<char> piece(64 * 1024);
    uint64_t hash = kFnvOffset;
    uint64_t length = 0;
    while (in) {
        in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
        // The last read stops at end of file with a short count, and gcount still holds that
        // partial piece, so it is hashed before the loop ends; only bad() below marks a real
        // failure.
        const auto got = static_cast<size_t>(in.gcount());
        hash = Fnv1a64(std::string_view(piece.data(), got), hash);
        length += got;
    }
    if (in.bad()) return {};
    return FallbackKey(hash, length);
}

}  // namespace brenvik
