#pragma once
// The one read loop of every reply body, with the one failure policy: a failed read, or a body
// that ends before its announced length, raises. A short body must never pass for a whole one
// (a cut exercise list would commit sessions never downloaded).
#include <cstdint>
#include <functional>
#include <string>

#include "cloud/transport.h"

namespace brenvik {

// Bytes asked for per read: large blocks for speed; progress still reports position and total.
inline constexpr uint32_t kReadBlock = 262144;

// Hands every block to on_block, the final empty one included (progress counts it). `what`
// names the address in the error of a cut reply.
void ReadBody(Transport& transport, HttpReply& reply, const std::u16string& what,
              const std::function<void(const char* data, uint32_t size)>& on_block);

// The whole body as bytes.
std::string ReadWholeBody(Transport& transport, HttpReply& reply, const std::u16string& what);

// The wait, in seconds, that a refusing reply announces: RateLimit-Reset, else Retry-After
// (seconds); -1 when it names none.
int32_t AnnouncedWaitSeconds(HttpReply& reply);

}  // namespace brenvik
