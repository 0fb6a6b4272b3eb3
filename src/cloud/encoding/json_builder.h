#pragma once
// Builds JSON documents through nlohmann's SAX interface so that the first member of a name
// wins and, when reading leniently, what was read before a syntax error is kept.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string_view>

namespace brenvik {

struct JsonParse {
    std::optional<nlohmann::ordered_json> root;  // the value read (possibly partial)
    bool complete = false;                       // one whole JSON value was read (a lenient
                                                 // read does not look at the text after it)
};

// Containers nest at most this deep; a deeper one ends the reading as a syntax error would.
constexpr std::size_t kMaxJsonDepth = 256;

// Strict: the text must be exactly one JSON value (blanks around allowed).
// Lenient: reading stops at the first syntax error or after the first complete value; the
// values read up to there stay in place, a container cut off by the error holding what was
// read into it.
JsonParse ParseJsonText(std::string_view utf8, bool lenient);

}  // namespace brenvik
