/*
 * Parses JSON through nlohmann's SAX interface so that the values read before a syntax error
 * survive. PartialDomBuilder keeps a stack of pointers to the open containers plus the last key
 * seen. Each value goes into the innermost open container, or becomes the root when none is open.
 * Because parse_error returns false, parsing stops at the first fault, and the root keeps
 * everything already placed, including the completed members of containers that were still open.
 */
#include "import/lenient_json.h"

#include <string>
#include <vector>

namespace brenvik {
namespace {

using json = nlohmann::ordered_json;

// Builds the document like the library's own DOM builder, but leaves what was built in place
// when the parser stops at an error.
class PartialDomBuilder : public nlohmann::json_sax<json> {
public:
    explicit PartialDomBuilder(json& root) : root_(root) {}

    bool null() override { return put(json(nullptr)); }
    bool boolean(bool v) override { return put(json(v)); }
    bool number_integer(number_integer_t v) override { return put(json(v)); }
    bool number_unsigned(number_unsigned_t v) override { return put(json(v)); }
    bool number_float(number_float_t v, const string_t&) override { return put(json(v)); }
    bool string(string_t& v) override { return put(json(v)); }
    // Binary values are stored as null.
    bool binary(binary_t&) override { return put(json(nullptr)); }
    bool start_object(std::size_t) override { return open(json::object()); }
    bool key(string_t& k) override {
        key_ = k;
        return true;
    }
    bool end_object() override {
        stack_.pop_back();
        return true;
    }
    bool start_array(std::size_t) override { return open(json::array()); }
    bool end_array() override {
        stack_.pop_back();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    // A pointer on the stack is used only while its container is open. Nothing is added to a
    // parent while one of its children is open, so a parent never reallocates under a pointer that
    // is still in use.
    json* place(json&& v) {
        if (stack_.empty()) {
            root_ = std::move(v);
            return &root_;
        }
        json& parent = *stack_.back();
        if (parent.is_object()) {
            // A repeated key replaces the earlier value.
            parent[key_] = std::move(v);
            return &parent[key_];
        }
        parent.push_back(std::move(v));
        return &parent.back();
    }
    bool put(json&& v) {
        place(std::move(v));
        return true;
    }
    bool open(json&& container) {
        stack_.push_back(place(std::move(container)));
        return true;
    }

    json& root_;
    std::vector<json*> stack_;
    std::string key_;
};

}  // namespace

json ParseLenient(std::string_view utf8) {
    json root;
    PartialDomBuilder builder(root);
    // Strict mode is off, so any text after the first complete value is ignored.
    json::sax_parse(utf8.begin(), utf8.end(), &builder, nlohmann::detail::input_format_t::json, false);
    // For `{"a":1,"b":` this returns {"a":1}; for empty input it returns null.
    return root;
}

}  // namespace brenvik
