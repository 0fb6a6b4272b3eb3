#pragma once
// The key a handed-over FIT file is known by again (after a crash, or in the other import mode):
// its identity key, "<serial_number>-<time_created>", or, for a file whose file_id lacks either
// field, "fnv-<FNV-1a 64 of every byte, 16 lower-case hex digits>-<length>". Without the fallback
// such a file would have no key, and one left in the queue by a call that died would be fetched
// and handed over a second time. The same bytes always give the same key.
#include <cstdint>
#include <string>
#include <string_view>

namespace brenvik {

// FNV-1a, 64 bits, continued from `hash` (start with kFnvOffset).
inline constexpr uint64_t kFnvOffset = 0xcbf29ce484222325ULL;
uint64_t Fnv1a64(std::string_view bytes, uint64_t hash = kFnvOffset);

// The key of a whole FIT file, read in pieces; empty when it cannot be read.
std::string FitFileKey(const std::u16string& path);

}  // namespace brenvik
