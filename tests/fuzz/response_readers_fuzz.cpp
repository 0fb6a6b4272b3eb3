// The readers of the service's answers take any body without raising. What they find in a
// whole JSON object does not change when more text follows it, the exercise list only ever
// appends, and the token answer counts as read exactly when a token came out of it.
#include <cstdlib>
#include <string>
#include <vector>

#include "cloud/encoding/json_builder.h"
#include "common/text.h"
#include "import/answers/response_readers.h"

namespace {

struct Reading {
    std::string member, transaction, token, user;
    int32_t expire = 0;
    int token_result = 0;
    std::vector<std::u16string> exercises;
    bool listed = false;
};

Reading ReadAll(const std::string& body) {
    Reading r;
    r.member = brenvik::ReadMemberID(body);
    r.transaction = brenvik::ReadTransactionID(body);

    // Entries already in the list stay in front, and the result says whether it holds any.
    r.exercises = {u"kept"};
    r.listed = brenvik::ReadExerciseList(body, &r.exercises);
    if (!r.listed || r.exercises.empty() || r.exercises.front() != u"kept") std::abort();
    r.exercises.erase(r.exercises.begin());
    std::vector<std::u16string> fresh;
    if (brenvik::ReadExerciseList(body, &fresh) != !fresh.empty() || fresh != r.exercises) std::abort();
    if (brenvik::ReadExerciseList(body, nullptr)) std::abort();

    r.token = "old token";
    r.user = "old user";
    r.expire = 77;
    r.token_result = brenvik::ReadTokenResponse(body, {r.token, r.user, r.expire});
    if (r.token_result != (r.token.empty() ? -1 : 1)) std::abort();
    return r;
}

bool Same(const Reading& a, const Reading& b) {
    return a.member == b.member && a.transaction == b.transaction && a.token == b.token &&
           a.user == b.user && a.expire == b.expire && a.token_result == b.token_result &&
           a.exercises == b.exercises && a.listed == b.listed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    const Reading whole = ReadAll(body);

    // A body that is no object leaves every token field as it was.
    const size_t first = body.find_first_not_of(" \t\r\n");
    if (first == std::string::npos || body[first] != '{') {
        if (whole.token != "old token" || whole.user != "old user" || whole.expire != 77) std::abort();
    }

    // Text after a complete object is never read, whatever it is.
    const brenvik::JsonParse strict =
        brenvik::ParseJsonText(brenvik::u16_to_utf8(brenvik::ansi_to_u16(body)), false);
    if (strict.complete && strict.root->is_object()) {
        if (!Same(whole, ReadAll(body + body))) std::abort();
        if (!Same(whole, ReadAll(body + "\"member-id\":\"x\"}"))) std::abort();
    }
    return 0;
}
