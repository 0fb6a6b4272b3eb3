#include "cloud/encoding/json_builder.h"

#include <string>
#include <vector>

namespace brenvik {
namespace {

using json = nlohmann::ordered_json;

// Builds the document in place: every value, containers included, is attached to its parent
// as soon as it begins, so what was read stays put when the parser stops at an error.
class Builder {
public:
    using number_integer_t = json::number_integer_t;
    using number_unsigned_t = json::number_unsigned_t;
    using number_float_t = json::number_float_t;
    using string_t = json::string_t;
    using binary_t = json::binary_t;

    bool null() { return put(json(nullptr)); }
    bool boolean(bool v) { return put(json(v)); }
    bool number_integer(number_integer_t v) { return put(json(v)); }
    bool number_unsigned(number_unsigned_t v) { return put(json(v)); }
    bool number_float(number_float_t v, const string_t&) { return put(json(v)); }
    bool string(string_t& v) { return put(json(std::move(v))); }
    bool binary(binary_t& v) { return put(json::binary(std::move(v))); }
    bool start_object(std::size_t) { return open(json::object()); }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(json::array()); }
    bool end_array() { return close(); }
    bool key(string_t& k) {
        key_ = std::move(k);
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        failed_ = true;
        return false;
    }

    JsonParse result(bool lenient) {
        JsonParse r;
        r.complete = !failed_ && stack_.empty() && has_root_;
        if (r.complete || (lenient && has_root_)) r.root = std::move(root_);
        return r;
    }

private:
    // Where the value goes: the root, the end of an array, or a new member of an object.
    // Nowhere (nullptr) for a repeated member name: the first member of a name counts.
    json* place(json&& v) {
        if (skip_depth_ > 0) return nullptr;
        if (stack_.empty()) {
            root_ = std::move(v);
            has_root_ = true;
            return &root_;
        }
        // Pointers into the open containers stay valid: a container grows only while it is
        // the innermost one.
        json& parent = *stack_.back();
        if (parent.is_object()) {
            if (parent.contains(key_)) return nullptr;
            return &*parent.emplace(key_, std::move(v)).first;
        }
        parent.push_back(std::move(v));
        return &parent.back();
    }
    bool put(json&& v) {
        place(std::move(v));
        return true;
    }
    bool open(json&& container) {
        // Writing, comparing and copying a document recurse once per level, so a body nested
        // deeper than any answer of the service could overflow the stack; it ends the reading
        // like a syntax error does.
        if (stack_.size() + skip_depth_ >= kMaxJsonDepth) {
            failed_ = true;
            return false;
        }
        if (json* placed = place(std::move(container)))
            stack_.push_back(placed);
        else
            ++skip_depth_;  // a repeated member's container: read past it
        return true;
    }
    bool close() {
        if (skip_depth_ > 0)
            --skip_depth_;
        else
            stack_.pop_back();
        return true;
    }

    json root_;
    bool has_root_ = false;
    std::vector<json*> stack_;
    std::size_t skip_depth_ = 0;
    std::string key_;
    bool failed_ = false;
};

}  // namespace

JsonParse ParseJsonText(std::string_view utf8, bool lenient) {
    Builder b;
    json::sax_parse(utf8.begin(), utf8.end(), &b, nlohmann::detail::input_format_t::json, !lenient);
    return b.result(lenient);
}

}  // namespace brenvik
