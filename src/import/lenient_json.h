#pragma once
// Lenient JSON parsing: the document as far as it could be read. Values completed before a
// syntax error are kept, so a truncated answer still yields the members in front of the fault.
#include <nlohmann/json.hpp>
#include <string_view>

namespace brenvik {

// Parses UTF-8 text; returns the partial document (null when nothing was read).
nlohmann::ordered_json ParseLenient(std::string_view utf8);

}  // namespace brenvik
