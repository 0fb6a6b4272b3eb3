#pragma once
// The one parser of a redirect's query: parameters split at '&', names matched whole, names and
// values percent-decoded once ('+' is a space, as browsers send forms).
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brenvik {

class QueryString {
public:
    explicit QueryString(std::string_view query);
    // The decoded value of the first parameter of that exact name.
    std::optional<std::string> Get(std::string_view name) const;

private:
    std::vector<std::pair<std::string, std::string>> params_;
};

// Percent-decoding; a '%' without two hex digits stays as it is.
std::string PercentDecode(std::string_view text);
// Form encoding of a value: unreserved characters stay, everything else becomes %XX.
std::string FormEncode(std::string_view text);

}  // namespace brenvik
