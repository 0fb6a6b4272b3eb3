// The exercise list reader and the exercise ledger on arbitrary bytes. A list is read only from
// a complete array (so the same body cut before its last "]" is refused); every entry has an id
// and the upload time its own text gives. The ledger's stored form holds only characters an ini
// line keeps, reads back to the same ledger, and keeps any id, whatever bytes it holds. Due
// gives only ids the ledger lacks, oldest first, within the limit; Forget never drops a listed id.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "cloud/encoding/json_builder.h"
#include "common/text.h"
#include "import/bookkeeping/exercise_ledger.h"
#include "import/answers/exercise_summaries.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

brenvik::ExerciseLedger Reparsed(const brenvik::ExerciseLedger& ledger, size_t max_chars) {
    brenvik::ExerciseLedger back;
    for (const auto& values : {brenvik::FormatListSeen(ledger, max_chars), brenvik::FormatFitKeys(ledger, max_chars)}) {
        for (const std::string& v : values) {
            bool single_item = v.find(',') == std::string::npos;
            Check(v.size() <= max_chars || single_item);
            for (const char c : v) {
                const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                   c == '-' || c == '.' || c == '_' || c == '~' || c == '%' || c == ':' || c == ',';
                Check(plain);
            }
        }
    }
    for (const std::string& v : brenvik::FormatListSeen(ledger, max_chars)) brenvik::ParseListSeen(v, back);
    for (const std::string& v : brenvik::FormatFitKeys(ledger, max_chars)) brenvik::ParseFitKeys(v, back);
    return back;
}

void ListRules(const std::string& body) {
    const auto list = brenvik::ReadExerciseSummaries(body);
    if (!list) return;
    const std::string utf8 = brenvik::u16_to_utf8(brenvik::ansi_to_u16(body));
    const brenvik::JsonParse strict = brenvik::ParseJsonText(utf8, false);
    Check(strict.complete && strict.root->is_array() && list->size() <= strict.root->size());
    for (const brenvik::ExerciseSummary& s : *list) {
        Check(!s.id.empty());
        Check(s.upload_time == brenvik::ParseUploadTime(brenvik::u16_to_utf8(s.upload_time_text)));
    }
    const size_t last = body.find_last_not_of(" \t\r\n");
    Check(last != std::string::npos && body[last] == ']');
    Check(!brenvik::ReadExerciseSummaries(body.substr(0, last)));

    // Due and Forget against a ledger that remembers every other entry.
    brenvik::ExerciseLedger ledger;
    for (size_t i = 0; i < list->size(); i += 2) {
        brenvik::Remember(ledger, (*list)[i].id, 0, brenvik::ExerciseFate::handed_over);
    }
    const size_t limit = body.size() % 5;
    const std::vector<brenvik::ExerciseSummary> due = brenvik::Due(ledger, *list, limit);
    Check(due.size() <= limit);
    for (size_t i = 0; i < due.size(); ++i) {
        Check(ledger.seen.count(due[i].id) == 0);
        if (i > 0 && due[i - 1].upload_time && due[i].upload_time)
            Check(*due[i - 1].upload_time <= *due[i].upload_time);
        if (i > 0) Check(due[i - 1].upload_time.has_value() || !due[i].upload_time.has_value());
    }
    brenvik::Forget(ledger, *list, 4000000000);
    for (size_t i = 0; i < list->size(); i += 2) Check(ledger.seen.count((*list)[i].id) == 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    ListRules(bytes);

    const auto t = brenvik::ParseUploadTime(bytes);
    if (t) Check(*t >= -62167219200 - 86400 && *t <= 253402300800 + 86400);  // years 0000 to 9999

    // Stored values as they come: whatever is kept reads back the same.
    brenvik::ExerciseLedger parsed;
    brenvik::ParseListSeen(bytes, parsed);
    brenvik::ParseFitKeys(bytes, parsed);
    const size_t max_chars = 1 + size % 64;
    Check(Reparsed(parsed, max_chars) == parsed);
    Check(Reparsed(parsed, brenvik::kLedgerValueChars) == parsed);

    // Ids of any bytes (split at a NUL) survive the stored form.
    brenvik::ExerciseLedger made;
    size_t start = 0;
    int64_t n = 0;
    while (start <= bytes.size()) {
        size_t end = bytes.find('\0', start);
        if (end == std::string::npos) end = bytes.size();
        const std::string id = bytes.substr(start, end - start);
        brenvik::Remember(made, id, n * 86400 - 5, static_cast<brenvik::ExerciseFate>(n % 3));
        brenvik::RememberFitKey(made, id, -n);
        ++n;
        start = end + 1;
    }
    Check(Reparsed(made, max_chars) == made);
    return 0;
}
