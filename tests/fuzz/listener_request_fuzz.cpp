// Bytes as a client sends them to the sign-in's listener: the parser with the listener's limits
// and the sign-in's answer. A request is either refused or read within the limits, and only a
// redirect with the right state is ever acted on.
#include <cstdlib>
#include <string_view>

#include "import/sign_in/callback_listener.h"
#include "import/sign_in/sign_in.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static constexpr std::string_view kState = "0123456789abcdef0123456789abcdef";
    const brenvik::ListenerLimits limits;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto request = brenvik::ParseListenerRequest(bytes, limits);
    if (!request) return 0;
    if (request->target.size() + request->method.size() > limits.head_bytes) std::abort();
    bool acted = false;
    const brenvik::ListenerReply reply =
        brenvik::AnswerRequest(*request, [&acted](const brenvik::ListenerRequest& r) {
            const size_t q = r.target.find('?');
            const auto parsed = brenvik::ParseCallback(
                q == std::string::npos ? std::string_view() : std::string_view(r.target).substr(q + 1), kState);
            acted = parsed.kind != brenvik::CallbackKind::forged;
            brenvik::ListenerReply out;
            out.status = acted ? 302 : 400;
            return out;
        });
    if (request->method != "GET" && (acted || reply.status != 405)) std::abort();
    if (acted && request->target.find(kState) == std::string::npos) std::abort();
    return 0;
}
