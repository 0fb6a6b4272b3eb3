/*
 * Reads a reply body in fixed-size blocks under a byte limit, which is checked against the
 * announced Content-Length before anything is read and against the running total during the read.
 * A failed read, or an empty read that arrives before the announced length, raises an error.
 * ReadWholeBody gathers the blocks into one string through ReadBody's callback.
 * AnnouncedWaitSeconds takes a refusing reply's wait from its headers through the Seconds parser.
 */
#include "cloud/body_read.h"

#include <vector>

#include "cloud/transport_text.h"
#include "common/error.h"
#include "common/text.h"

namespace brenvik {
namespace {

// Whole mebibytes read as megabytes and anything else as bytes: 2097152 gives "2 MB", while
// 1000000 and 1572864 both stay in bytes.
std::string LimitText(uint64_t limit) {
    constexpr uint64_t kMB = 1u << 20;
    if (limit >= kMB && limit % kMB == 0) return std::to_string(limit / kMB) + " MB";
    return std::to_string(limit) + " bytes";
}

}  // namespace

AnswerTooLargeError::AnswerTooLargeError(uint64_t limit_bytes)
    : Error("The service's answer is larger than " + LimitText(limit_bytes) + "."), limit_(limit_bytes) {}

void ReadBody(Transport& transport, HttpReply& reply, const std::u16string& what, uint64_t limit,
              const std::function<void(const char*, uint32_t)>& on_block) {
    const std::optional<uint64_t> announced = reply.ContentLength();
    // Announced too large: nothing is read or held.
    if (announced && *announced > limit) throw AnswerTooLargeError(limit);
    // One buffer is reused for every read; on_block gets a pointer into it that is valid only
    // during that call.
    std::vector<char> block(kReadBlock);
    uint64_t total = 0;
    for (;;) {
        const ReadResult r = reply.Read(block.data(), kReadBlock);
        if (r.error != 0) throw Error(PlatformErrorMessage(u"InternetReadFile", r.error, transport.ErrorText(r.error)));
        // An empty read ends the body, so one that comes while fewer bytes than announced have
        // arrived means the body was cut short.
        if (r.read == 0 && announced && total < *announced) throw Error(u"Incomplete download " + what);
        // Not announced, or more than announced: the bound holds all the same.
        if (r.read > limit - total) throw AnswerTooLargeError(limit);
        total += r.read;
        // The final empty read is passed on as well, with size 0.
        on_block(block.data(), r.read);
        if (r.read == 0) return;
    }
}

std::string ReadWholeBody(Transport& transport, HttpReply& reply, const std::u16string& what, uint64_t limit) {
    std::string body;
    ReadBody(transport, reply, what, limit, [&](const char* data, uint32_t size) { body.append(data, size); });
    return body;
}

namespace {

// Accepts only blanks, decimal digits, blanks. Empty or all-blank text, a sign, a fraction or any
// other character gives -1, so an HTTP-date Retry-After reads as -1.
int32_t Seconds(const std::u16string& text) {
    const std::string t = u16_to_utf8(text);
    size_t i = t.find_first_not_of(' ');
    if (i == std::string::npos) return -1;
    int64_t v = 0;
    size_t digits = 0;
    // Accumulation stops once v reaches 100000000, which keeps v within int32. A longer number
    // then leaves a digit behind and is rejected below: "100000000" gives 100000000 but
    // "1000000000" gives -1.
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9' && v < 100000000; ++i, ++digits) v = v * 10 + (t[i] - '0');
    if (digits == 0 || t.find_first_not_of(' ', i) != std::string::npos) return -1;
    return static_cast<int32_t>(v);
}

}  // namespace

int32_t AnnouncedWaitSeconds(HttpReply& reply) {
    const int32_t reset = Seconds(reply.Header(u"RateLimit-Reset"));
    // RateLimit-Reset wins whenever it is a valid count, including 0. Retry-After is read only
    // when RateLimit-Reset is missing or malformed.
    return reset >= 0 ? reset : Seconds(reply.Header(u"Retry-After"));
}

}  // namespace brenvik
