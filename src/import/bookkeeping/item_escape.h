#pragma once
// The escaping of ids and keys in the bookkeeping's stored forms: every byte but A-Z a-z 0-9
// - . _ ~ is written %XX (upper-case hex), so separators never occur inside one. Only that
// exact form reads back: anything else (a bad escape, an unreserved byte escaped, an empty
// text) is damage.
#include <optional>
#include <string>
#include <string_view>

namespace brenvik {

std::string EscapeItem(std::string_view raw);
std::optional<std::string> UnescapeItem(std::string_view text);

}  // namespace brenvik
