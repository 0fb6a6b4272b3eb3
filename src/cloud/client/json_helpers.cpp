// Reading single values out of JSON documents.
#include "cloud/client/int_parse.h"
#include "cloud/encoding/json_builder.h"
#include "cloud/client/service_client.h"
#include "common/error.h"
#include "common/number_format.h"
#include "common/text.h"
#include "common/decimal_separator.h"

namespace brenvik {
namespace {

[[noreturn]] void invalid_type() { throw Error("Invalid class typecast"); }

// The value text: a string's content, a number in the general format with the user's
// decimal separator, and the empty text for everything else.
std::u16string value_text(const TJSONValue& v) {
    if (v.is_string()) return utf8_to_u16(v.get_ref<const std::string&>());
    if (v.is_number()) return FormatGeneralNumber(v.get<double>(), UserDecimalSeparator());
    return {};
}

// A stream read as lines: every kind of line break becomes CR LF, and CR LF ends the last
// line too; a UTF-8 byte-order mark is dropped.
std::string stream_lines(const std::string& bytes) {
    std::string out;
    size_t i = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    for (; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\r' || c == '\n') {
            out += "\r\n";
            if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
        } else {
            out.push_back(c);
        }
    }
    if (!out.empty() && (out.size() < 2 || out.compare(out.size() - 2, 2, "\r\n") != 0)) out += "\r\n";
    return out;
}

}  // namespace

std::unique_ptr<TJSONObject> TServiceClient::GetJSONObject(const std::u16string& url) {
    TMemoryStream stream;
    HttpsGet(url, stream, 0);
    // Decoded as UTF-8 (invalid sequences become U+FFFD) and parsed.
    const std::string text = u16_to_utf8(utf8_to_u16(stream_lines(stream.Data)));
    JsonParse parsed = ParseJsonText(text, false);
    if (!parsed.complete) return nullptr;
    if (!parsed.root->is_object()) invalid_type();
    return std::make_unique<TJSONObject>(std::move(*parsed.root));
}

std::u16string TServiceClient::GetJSONValue(const std::u16string& url, const std::u16string& ID) {
    const std::unique_ptr<TJSONObject> o = GetJSONObject(url);
    if (!o) return {};
    const TJSONValue* v = GetJSONValue(o.get(), ID);
    return v ? value_text(*v) : std::u16string();
}

const TJSONValue* TServiceClient::GetJSONValue(const TJSONObject* O, const std::u16string& ID) {
    if (!O || !O->is_object()) return nullptr;
    const auto it = O->find(u16_to_utf8(ID));
    return it == O->end() ? nullptr : &*it;
}

std::u16string TServiceClient::GetJSONProp(const TJSONObject* O, const std::u16string& ID) {
    const TJSONValue* v = GetJSONValue(O, ID);
    return v ? value_text(*v) : std::u16string();
}

std::u16string TServiceClient::GetJSONProp(const std::u16string& JSON, const std::u16string& ID) {
    const JsonParse parsed = ParseJsonText(u16_to_ascii(JSON), true);
    if (!parsed.root || !parsed.root->is_object()) return {};
    return GetJSONProp(&*parsed.root, ID);
}

int32_t TServiceClient::GetJSONInt(const TJSONObject* O, const std::u16string& ID) {
    const TJSONValue* v = GetJSONValue(O, ID);
    if (!v) return 0;
    if (!v->is_number()) invalid_type();
    // A fraction, an exponent or a value beyond 64 bits reads as a floating-point number.
    if (v->is_number_float()) throw Error("'" + v->dump() + "' is not a valid integer value");
    int32_t out = 0;
    if (!TryStrToInt(utf8_to_u16(v->dump()), out)) throw Error("'" + v->dump() + "' is not a valid integer value");
    return out;
}

int64_t TServiceClient::GetJSONInt64(const TJSONObject* O, const std::u16string& ID) {
    const std::u16string text = GetJSONProp(O, ID);
    return text.empty() ? 0 : StrToInt64(text);
}

}  // namespace brenvik
