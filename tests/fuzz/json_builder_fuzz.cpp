// The JSON builder on arbitrary bytes: a strict read succeeds exactly when the text is one
// JSON value, a lenient read of such a text gives the same document whatever follows it, and
// whatever either read gives is a document no deeper than the limit that writes out and
// reads back unchanged.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "cloud/encoding/json_builder.h"

namespace {

using json = nlohmann::ordered_json;

// How deep the containers of a text nest, counted by nlohmann's own reader.
struct NestingCounter : nlohmann::json_sax<json> {
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return open(); }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(); }
    bool end_array() override { return close(); }
    bool key(string_t&) override { return true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
    bool open() {
        deepest = std::max(deepest, ++depth);
        return true;
    }
    bool close() {
        --depth;
        return true;
    }
    size_t depth = 0, deepest = 0;
};

size_t Depth(const json& doc) {
    size_t deepest = 0;
    if (doc.is_structured()) {
        for (const json& v : doc) deepest = std::max(deepest, Depth(v));
        ++deepest;
    }
    return deepest;
}

void RoundTrips(const json& doc) {
    const std::string text = doc.dump();
    const brenvik::JsonParse again = brenvik::ParseJsonText(text, false);
    if (!again.complete || again.root->dump() != text) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const brenvik::JsonParse strict = brenvik::ParseJsonText(text, false);
    const brenvik::JsonParse lenient = brenvik::ParseJsonText(text, true);

    NestingCounter nesting;
    const bool valid = json::sax_parse(text, &nesting);
    if (strict.complete != (valid && nesting.deepest <= brenvik::kMaxJsonDepth)) std::abort();
    if (strict.complete != strict.root.has_value()) std::abort();
    if (lenient.complete && !lenient.root) std::abort();
    if (strict.complete) {
        if (!lenient.complete || lenient.root->dump() != strict.root->dump()) std::abort();
        RoundTrips(*strict.root);
        // Whatever follows a whole value is not read (a number could go on, so a blank ends it).
        const brenvik::JsonParse longer = brenvik::ParseJsonText(text + " " + text, true);
        if (!longer.complete || longer.root->dump() != strict.root->dump()) std::abort();
    }
    if (lenient.root) {
        RoundTrips(*lenient.root);
        if (Depth(*lenient.root) > brenvik::kMaxJsonDepth) std::abort();
    }
    return 0;
}
