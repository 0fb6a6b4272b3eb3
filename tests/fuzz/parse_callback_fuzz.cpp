// A redirect's query: only the sign-in's own state ever yields a code or an error, a code
// never reaches past the next parameter, and an error never yields a code.
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "import/sign_in/sign_in.h"

namespace {

int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "%XX" decoded and "+" a blank, as a browser encodes a query.
std::string Decoded(std::string_view raw) {
    std::string out;
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '+') {
            out += ' ';
        } else if (raw[i] == '%' && i + 2 < raw.size() && Hex(raw[i + 1]) >= 0 && Hex(raw[i + 2]) >= 0) {
            out += static_cast<char>(Hex(raw[i + 1]) * 16 + Hex(raw[i + 2]));
            i += 2;
        } else {
            out += raw[i];
        }
    }
    return out;
}

// Whether the query has a parameter named `name` (the whole name, decoded: "staterror=" is no
// error parameter, "%65rror=" is one), and with `value` when one is given.
bool HasParameter(std::string_view query, std::string_view name, std::optional<std::string_view> value = {}) {
    size_t start = 0;
    while (start <= query.size()) {
        const size_t amp = std::min(query.find('&', start), query.size());
        const std::string_view item = query.substr(start, amp - start);
        const size_t eq = item.find('=');
        const std::string_view raw_value = eq == std::string_view::npos ? std::string_view() : item.substr(eq + 1);
        if (Decoded(item.substr(0, eq)) == name && (!value || Decoded(raw_value) == *value)) return true;
        start = amp + 1;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static constexpr std::string_view kState = "0123456789abcdef0123456789abcdef";
    const std::string_view query(reinterpret_cast<const char*>(data), size);
    const brenvik::CallbackResult r = brenvik::ParseCallback(query, kState);
    const bool has_state = HasParameter(query, "state", kState);
    if (r.kind != brenvik::CallbackKind::forged && !has_state) std::abort();
    if (r.code.find('&') != std::string::npos) std::abort();
    if (r.kind == brenvik::CallbackKind::code && (r.result != 2 || HasParameter(query, "error"))) std::abort();
    if (r.kind != brenvik::CallbackKind::code && !r.code.empty()) std::abort();
    return 0;
}
