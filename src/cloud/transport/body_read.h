#pragma once
// The one read loop of every reply body, with the one failure policy: a failed read, or a body
// that ends before its announced length, raises. A short body must never pass for a whole one
// (a cut exercise list would commit sessions never downloaded). A body larger than the caller's
// bound (transport_limits.h) raises AnswerTooLargeError, before it is read when its announced
// length already says so.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "cloud/transport/transport.h"
#include "common/error.h"

namespace brenvik {

// The answer exceeds its bound: "The service's answer is larger than <N> MB." (whole MB) or
// "... <N> bytes." otherwise. The caller shows it as any error of the verb.
class AnswerTooLargeError : public Error {
public:
    explicit AnswerTooLargeError(uint64_t limit_bytes);
    uint64_t Limit() const { return limit_; }

private:
    uint64_t limit_;
};

// The body ended before its announced length: "Incomplete download <what>".
class BodyCutError : public Error {
public:
    explicit BodyCutError(const std::u16string& what) : Error(Status(StatusId::kIncompleteDownload, {what})) {}
};

// A read of the body failed with the platform's code (the receive timeout among them).
class BodyReadError : public Error {
public:
    BodyReadError(Status message, uint32_t code) : Error(std::move(message)), code_(code) {}
    uint32_t Code() const { return code_; }

private:
    uint32_t code_;
};

// The platform's code of a read that the receive timeout ended (ERROR_INTERNET_TIMEOUT).
inline constexpr uint32_t kReadTimeoutCode = 12002;

// Bytes asked for per read: large blocks for speed; progress still reports position and total.
inline constexpr uint32_t kReadBlock = 262144;

// Hands every block to on_block, the final empty one included (progress counts it). `what`
// names the address in the error of a cut reply; no more than `limit` bytes are handed on.
void ReadBody(Transport& transport, HttpReply& reply, const std::u16string& what, uint64_t limit,
              const std::function<void(const char* data, uint32_t size)>& on_block);

// The whole body as bytes, at most `limit` of them.
std::string ReadWholeBody(Transport& transport, HttpReply& reply, const std::u16string& what, uint64_t limit);

// The wait, in seconds, that a refusing reply announces: RateLimit-Reset, else Retry-After
// (seconds); -1 when it names none.
int32_t AnnouncedWaitSeconds(HttpReply& reply);

}  // namespace brenvik
