/*
 * Reads reply bodies block by block under a byte bound. A failed read, a body cut short and an
 * oversize body each become their own error, and the oversize error carries its limit as text.
 * ReadWholeBody collects the blocks that ReadBody hands on. AnnouncedWaitSeconds passes the four
 * rate-limit headers, as UTF-8, to RateLimitWaitSeconds.
 */
#include "cloud/transport/body_read.h"

#include <vector>

#include "cloud/transport/rate_limit.h"
#include "cloud/transport/transport_text.h"
#include "common/error.h"
#include "common/text.h"

namespace brenvik {
namespace {

std::string LimitText(uint64_t limit) {
    constexpr uint64_t kMB = 1u << 20;
    // 16777216 gives "16 MB", while 1572864 (one and a half MB) gives "1572864 bytes".
    if (limit >= kMB && limit % kMB == 0) return std::to_string(limit / kMB) + " MB";
    return std::to_string(limit) + " bytes";
}

}  // namespace

AnswerTooLargeError::AnswerTooLargeError(uint64_t limit_bytes)
    : Error(Status(StatusId::kAnswerTooLarge, {ascii_to_u16(LimitText(limit_bytes))})), limit_(limit_bytes) {}

void ReadBody(Transport& transport, HttpReply& reply, const std::u16string& what, uint64_t limit,
              const std::function<void(const char*, uint32_t)>& on_block) {
    const std::optional<uint64_t> announced = reply.ContentLength();
    // Announced too large: nothing is read or held.
    if (announced && *announced > limit) throw AnswerTooLargeError(limit);
    // One buffer is allocated and reused for every read.
    std::vector<char> block(kReadBlock);
    uint64_t total = 0;
    for (;;) {
        const ReadResult r = reply.Read(block.data(), kReadBlock);
        if (r.error != 0)
            throw BodyReadError(PlatformErrorStatus(u"InternetReadFile", r.error, transport.ErrorText(r.error)),
                                r.error);
        // A zero-byte read ends the body. A cut can be seen only when a length was announced.
        if (r.read == 0 && announced && total < *announced) throw BodyCutError(what);
        // Not announced, or more than announced: the bound holds all the same.
        if (r.read > limit - total) throw AnswerTooLargeError(limit);
        total += r.read;
        // The final empty block is handed on too, before the return.
        on_block(block.data(), r.read);
        if (r.read == 0) return;
    }
}

std::string ReadWholeBody(Transport& transport, HttpReply& reply, const std::u16string& what, uint64_t limit) {
    std::string body;
    ReadBody(transport, reply, what, limit, [&](const char* data, uint32_t size) { body.append(data, size); });
    return body;
}

int32_t AnnouncedWaitSeconds(HttpReply& reply) {
    return RateLimitWaitSeconds(u16_to_utf8(reply.Header(u"RateLimit-Usage")), u16_to_utf8(reply.Header(u"RateLimit-Limit")),
                                u16_to_utf8(reply.Header(u"RateLimit-Reset")), u16_to_utf8(reply.Header(u"Retry-After")));
}

}  // namespace brenvik
