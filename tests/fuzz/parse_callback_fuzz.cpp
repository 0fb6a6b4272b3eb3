// A redirect's query: only the sign-in's own state ever yields a code or an error, a code
// never reaches past the next parameter, and an error never yields a code.
#include <cstdlib>
#include <string_view>

#include "import/sign_in.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static constexpr std::string_view kState = "0123456789abcdef0123456789abcdef";
    const std::string_view query(reinterpret_cast<const char*>(data), size);
    const brenvik::CallbackResult r = brenvik::ParseCallback(query, kState);
    const bool has_state = query.find(std::string("state=") + std::string(kState)) != std::string_view::npos;
    if (r.kind != brenvik::CallbackKind::forged && !has_state) std::abort();
    if (r.code.find('&') != std::string::npos) std::abort();
    if (r.kind == brenvik::CallbackKind::code && (r.result != 2 || query.find("error=") != std::string_view::npos))
        std::abort();
    if (r.kind != brenvik::CallbackKind::code && !r.code.empty()) std::abort();
    return 0;
}
