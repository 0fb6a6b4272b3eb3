#pragma once
// The rule every string getter of the host interface follows.
#include <cstdint>
#include <string_view>

namespace brenvik {

// Only the low 16 bits of MaxLen count. A null Buffer or a length of 0 writes nothing;
// otherwise up to MaxLen characters of `text` and a terminating zero after them, so the
// buffer must hold MaxLen + 1 bytes.
void CopyToHostBuffer(char* Buffer, uint32_t MaxLen, std::string_view text);

}  // namespace brenvik
