/*
 * Builds an ordered JSON value from nlohmann's SAX events, keeping the first member of a repeated
 * name and, in lenient mode, returning what was read before an error. ParseJsonText hands the text
 * to sax_parse with a Builder as the handler. Each start event pushes a frame, and each scalar or
 * finished container is added to the top frame or becomes the root. result() then decides what to
 * hand back.
 */
#include "cloud/json_builder.h"

#include <string>
#include <vector>

namespace brenvik {
namespace {

using json = nlohmann::ordered_json;

class Builder {
public:
    using number_integer_t = json::number_integer_t;
    using number_unsigned_t = json::number_unsigned_t;
    using number_float_t = json::number_float_t;
    using string_t = json::string_t;
    using binary_t = json::binary_t;

    bool null() { return add(json(nullptr)); }
    bool boolean(bool v) { return add(json(v)); }
    bool number_integer(number_integer_t v) { return add(json(v)); }
    bool number_unsigned(number_unsigned_t v) { return add(json(v)); }
    bool number_float(number_float_t v, const string_t&) { return add(json(v)); }
    bool string(string_t& v) { return add(json(std::move(v))); }
    bool binary(binary_t& v) { return add(json::binary(std::move(v))); }
    bool start_object(std::size_t) {
        stack_.push_back(Frame{json::object(), {}});
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) {
        stack_.push_back(Frame{json::array(), {}});
        return true;
    }
    bool end_array() { return close(); }
    bool key(string_t& k) {
        stack_.back().key = std::move(k);
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        failed_ = true;
        return false;
    }

    JsonParse result(bool lenient) {
        JsonParse r;
        // Complete needs no error, every container closed and a root present; empty input leaves
        // root_ unset, so the result is not complete.
        r.complete = !failed_ && stack_.empty() && root_.has_value();
        if (r.complete) {
            r.root = std::move(root_);
        } else if (lenient && !stack_.empty()) {
            r.root = std::move(stack_.front().value);  // the outermost value as far as it was read
        } else if (lenient) {
            r.root = std::move(root_);
        }
        return r;
    }

private:
    struct Frame {
        json value;
        std::string key;
    };

    bool add(json v) {
        if (stack_.empty()) {
            root_ = std::move(v);
            return true;
        }
        Frame& top = stack_.back();
        if (top.value.is_object()) {
            // The first member of a name is the one that counts.
            if (!top.value.contains(top.key)) top.value.emplace(top.key, std::move(v));
        } else {
            top.value.push_back(std::move(v));
        }
        return true;
    }

    // The finished container goes into its parent, or becomes the root when no frame is left.
    bool close() {
        json done = std::move(stack_.back().value);
        stack_.pop_back();
        return add(std::move(done));
    }

    std::vector<Frame> stack_;
    std::optional<json> root_;
    bool failed_ = false;
};

}  // namespace

JsonParse ParseJsonText(std::string_view utf8, bool lenient) {
    Builder b;
    // The last argument is strict: a strict parse fails on text after the value, while a lenient
    // one lets it pass.
    json::sax_parse(utf8.begin(), utf8.end(), &b, nlohmann::detail::input_format_t::json, !lenient);
    return b.result(lenient);
}

}  // namespace brenvik
