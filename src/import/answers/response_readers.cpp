/*
 * Pulls single members out of the service's JSON answers. ParseBody turns the 8-bit body into a
 * value (null when nothing parses), and StringValue turns whatever is found into text.
 * ReadCompleteExerciseList alone parses strictly and changes nothing unless the whole list checks
 * out.
 */
#include "import/answers/response_readers.h"

#include "common/text.h"
#include "cloud/encoding/json_builder.h"

namespace brenvik {
namespace {

using json = nlohmann::ordered_json;

// The body arrives in the ANSI code page; the parser reads UTF-8, leniently.
json ParseBody(const std::string& Body) {
    return ParseJsonText(u16_to_utf8(ansi_to_u16(Body)), true).root.value_or(json());
}

// The string itself for a string, the JSON text of any other value, empty for null.
std::u16string StringValue(const json& v) {
    if (v.is_null()) return {};
    if (v.is_string()) return utf8_to_u16(v.get_ref<const std::string&>());
    // A number comes back as its JSON text, so 12345 gives "12345"; an object or array gives its
    // compact JSON.
    return utf8_to_u16(v.dump());
}

std::u16string MemberStringValue(const json& doc, const char* key) {
    if (!doc.is_object()) return {};
    const auto it = doc.find(key);
    return it == doc.end() ? std::u16string() : StringValue(*it);
}

}  // namespace

std::string ReadMemberID(const std::string& Body) {
    return u16_to_ansi(MemberStringValue(ParseBody(Body), "member-id"));
}

std::string ReadTransactionID(const std::string& Body) {
    return u16_to_ansi(MemberStringValue(ParseBody(Body), "transaction-id"));
}

bool ReadExerciseList(const std::string& Body, std::vector<std::u16string>* List) {
    if (List == nullptr) return false;
    const json doc = ParseBody(Body);
    if (doc.is_object()) {
        const auto it = doc.find("exercises");
        if (it != doc.end() && it->is_array()) {
            for (const auto& e : *it) List->push_back(StringValue(e));
        }
    }
    // The result looks at the whole List, so a List that was not empty on entry gives true even
    // when nothing was appended.
    return !List->empty();
}

bool ReadCompleteExerciseList(const std::string& Body, std::vector<std::u16string>& List) {
    const JsonParse parse = ParseJsonText(u16_to_utf8(ansi_to_u16(Body)), false);
    if (!parse.complete || !parse.root || !parse.root->is_object()) return false;
    const auto it = parse.root->find("exercises");
    if (it == parse.root->end() || !it->is_array()) return false;
    std::vector<std::u16string> read;
    for (const auto& e : *it) {
        // One non-string or empty element rejects the whole answer; entries are gathered locally
        // first, so List is touched only on success.
        if (!e.is_string() || e.get_ref<const std::string&>().empty()) return false;
        read.push_back(StringValue(e));
    }
    List.insert(List.end(), read.begin(), read.end());
    return true;
}

int ReadTokenResponse(const std::string& Body, TokenResponseFields Fields) {
    const json doc = ParseBody(Body);
    if (doc.is_object()) {
        // Fields are read in this order; a failure ends the reading and keeps the rest.
        const auto token = doc.find("access_token");
        // Fields holds references, so these stores reach the caller's variables even though Fields
        // is passed by value; a missing access_token clears the token and makes the result -1.
        Fields.FAToken = token == doc.end() ? std::string() : u16_to_ansi(StringValue(*token));
        const auto user = doc.find("x_user_id");
        Fields.fUserID = user == doc.end() ? std::string() : u16_to_ansi(StringValue(*user));
        const auto expire = doc.find("expires_in");
        // A missing expires_in sets 0, and one that is present but not an integer leaves the old
        // value; 4294970896 keeps its low 32 bits, giving 3600.
        if (expire == doc.end()) {
            Fields.fExpire = 0;
        } else if (expire->is_number_integer()) {
            // The low 32 bits of the JSON integer.
            Fields.fExpire = static_cast<int32_t>(static_cast<uint32_t>(expire->get<int64_t>()));
        }
    }
    return Fields.FAToken.empty() ? -1 : 1;
}

}  // namespace brenvik
