#include "cloud/body_read.h"

#include <vector>

#include "cloud/rate_limit.h"
#include "cloud/transport_text.h"
#include "common/error.h"
#include "common/text.h"

namespace brenvik {

void ReadBody(Transport& transport, HttpReply& reply, const std::u16string& what,
              const std::function<void(const char*, uint32_t)>& on_block) {
    const std::optional<uint64_t> announced = reply.ContentLength();
    std::vector<char> block(kReadBlock);
    uint64_t total = 0;
    for (;;) {
        const ReadResult r = reply.Read(block.data(), kReadBlock);
        if (r.error != 0) throw Error(PlatformErrorMessage(u"InternetReadFile", r.error, transport.ErrorText(r.error)));
        if (r.read == 0 && announced && total < *announced) throw Error(u"Incomplete download " + what);
        total += r.read;
        on_block(block.data(), r.read);
        if (r.read == 0) return;
    }
}

std::string ReadWholeBody(Transport& transport, HttpReply& reply, const std::u16string& what) {
    std::string body;
    ReadBody(transport, reply, what, [&](const char* data, uint32_t size) { body.append(data, size); });
    return body;
}

int32_t AnnouncedWaitSeconds(HttpReply& reply) {
    return RateLimitWaitSeconds(u16_to_utf8(reply.Header(u"RateLimit-Usage")), u16_to_utf8(reply.Header(u"RateLimit-Limit")),
                                u16_to_utf8(reply.Header(u"RateLimit-Reset")), u16_to_utf8(reply.Header(u"Retry-After")));
}

}  // namespace brenvik
