/*
 * Keeps the per-user record of sessions dealt with and of FIT keys handed over, and converts it to
 * and from comma-separated stored text. Due picks the sessions not yet in `seen`, Remember and
 * RememberFitKey record, and Forget prunes after a complete list. The format functions escape ids
 * and keys and pack the items with Pack. The parse functions read them back through Split,
 * Unescape and ParseSeconds, skip any item that does not read exactly, and keep the first of
 * duplicate ids or keys.
 */
#include "import/exercise_ledger.h"

#include <algorithm>
#include <limits>
#include <set>

namespace brenvik {
namespace {

// Restamped adds this slack to `now`, so `now` is first checked against the int64 maximum.
constexpr int64_t kFutureSlack = 86400;

bool Unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

std::string Escape(std::string_view raw) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : raw) {
        const auto c = static_cast<unsigned char>(ch);
        if (Unreserved(c)) {
            out.push_back(ch);
        } else {
            // High nibble first, then low: a blank becomes "%20".
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
        }
    }
    return out;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;  // only upper case is written
}

// The raw text of an escaped one; false for an empty text or one not in the written form.
bool Unescape(std::string_view text, std::string& out) {
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '%') {
            // A '%' needs two upper-case hex digits after it.
            if (text.size() - i < 3) return false;
            const int hi = HexValue(text[i + 1]), lo = HexValue(text[i + 2]);
            if (hi < 0 || lo < 0) return false;
            const auto decoded = static_cast<unsigned char>(hi << 4 | lo);
            // Example: "%41" would be 'A', which is always written plain, so the text is rejected
            // and each id has one form only.
            if (Unreserved(decoded)) return false;  // never written escaped: not our form
            out.push_back(static_cast<char>(decoded));
            i += 2;
        } else if (Unreserved(c)) {
            out.push_back(static_cast<char>(c));
        } else {
            return false;
        }
    }
    return !out.empty();
}

// A decimal int64 as written: an optional "-", then 1 to 19 digits, no leading zeros but "0".
bool ParseSeconds(std::string_view text, int64_t& out) {
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) text.remove_prefix(1);
    // Example: "007" and "" fail here. At most 19 digits keep v below 10^19, inside uint64, before
    // the range check.
    if (text.empty() || text.size() > 19 || (text.size() > 1 && text[0] == '0')) return false;
    if (negative && text == "0") return false;
    uint64_t v = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    // The negative side reaches one further: "-9223372036854775808" gives v = 2^63, and 0 - v
    // wraps to the int64 minimum.
    const uint64_t limit = negative ? static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + 1
                                    : static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    if (v > limit) return false;
    out = negative ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
    return true;
}

bool FateOfLetter(std::string_view text, ExerciseFate& out) {
    if (text == "h")
        out = ExerciseFate::handed_over;
    else if (text == "n")
        out = ExerciseFate::no_file;
    else if (text == "g")
        out = ExerciseFate::gone;
    else
        return false;
    return true;
}

// Splits at `sep` into at most `max_parts` parts; false when there are more.
bool Split(std::string_view text, char sep, std::vector<std::string_view>& parts, size_t max_parts) {
    parts.clear();
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(sep, start);
        // Example: "a:b:" gives "a", "b" and an empty part, so a trailing ':' still counts as a
        // part.
        parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (parts.size() > max_parts) return false;
        if (at == std::string_view::npos) return true;
        start = at + 1;
    }
}

// Calls `item` with each comma-separated item of a value.
template <typename F>
void ForEachItem(std::string_view value, F item) {
    size_t start = 0;
    // `<=` lets the piece after a last comma be looked at, and empty pieces are skipped, so
    // "a,,b," calls `item` for a and b only.
    while (start <= value.size()) {
        size_t end = value.find(',', start);
        if (end == std::string_view::npos) end = value.size();
        if (end > start) item(value.substr(start, end - start));
        start = end + 1;
    }
}

// Packs items into values of at most max_chars characters.
std::vector<std::string> Pack(const std::vector<std::string>& items, size_t max_chars) {
    std::vector<std::string> values;
    for (const std::string& item : items) {
        // Example with max_chars 10: two 6-character items need 6 + 1 + 6 = 13, so the second
        // opens a new value. An item over max_chars always stands alone.
        if (values.empty() || values.back().size() + 1 + item.size() > max_chars) {
            values.push_back(item);
        } else {
            values.back() += ',';
            values.back() += item;
        }
    }
    return values;
}

int64_t Restamped(int64_t t, int64_t now) {
    // Example: now 1000 and t 90000, past 1000 + 86400, give 1000; t 80000 stays.
    return now < std::numeric_limits<int64_t>::max() - kFutureSlack && t > now + kFutureSlack ? now : t;
}

// Example: now 3,000,000 and t 200,000 are 2,800,000 apart, over the 2,764,800 kept, so t is aged.
// A t at or after now never is.
bool Aged(int64_t t, int64_t now) {
    // now - t > keep, without overflow
    return t<now&& static_cast<uint64_t>(now) - static_cast<uint64_t>(t)> static_cast<uint64_t>(kLedgerKeepSeconds);
}

}  // namespace

std::vector<ExerciseSummary> Due(const ExerciseLedger& ledger, const std::vector<ExerciseSummary>& summaries,
                                 size_t limit_count) {
    std::vector<const ExerciseSummary*> due;
    std::set<std::string_view> listed;
    for (const ExerciseSummary& s : summaries) {
        // An id listed twice is due once, from its first entry. `listed` holds views into
        // `summaries`, which stay valid for the call.
        if (s.id.empty() || ledger.seen.count(s.id) != 0 || !listed.insert(s.id).second) continue;
        due.push_back(&s);
    }
    std::stable_sort(due.begin(), due.end(), [](const ExerciseSummary* a, const ExerciseSummary* b) {
        // When a time is missing, a sorts first only if it has one and b does not. Two missing
        // times are equal, and stable_sort keeps their list order.
        if (!a->upload_time || !b->upload_time) return a->upload_time.has_value() && !b->upload_time.has_value();
        return *a->upload_time < *b->upload_time;
    });
    std::vector<ExerciseSummary> out;
    for (size_t i = 0; i < due.size() && i < limit_count; ++i) out.push_back(*due[i]);
    return out;
}

void Remember(ExerciseLedger& ledger, const std::string& id, int64_t upload_time, ExerciseFate fate) {
    if (id.empty()) return;
    ledger.seen[id] = LedgerEntry{upload_time, fate};
}

void RememberFitKey(ExerciseLedger& ledger, const std::string& key, int64_t now) {
    if (key.empty()) return;
    ledger.fit_keys[key] = now;
}

bool KnowsFitKey(const ExerciseLedger& ledger, const std::string& key) {
    return !key.empty() && ledger.fit_keys.count(key) != 0;
}

void Forget(ExerciseLedger& ledger, const std::vector<ExerciseSummary>& complete_list, int64_t now) {
    std::set<std::string_view> listed;
    for (const ExerciseSummary& s : complete_list) listed.insert(s.id);
    for (auto it = ledger.seen.begin(); it != ledger.seen.end();) {
        it->second.upload_time = Restamped(it->second.upload_time, now);
        // A listed id stays however old. An unlisted one goes only once its upload is aged.
        if (listed.count(it->first) == 0 && Aged(it->second.upload_time, now)) {
            it = ledger.seen.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = ledger.fit_keys.begin(); it != ledger.fit_keys.end();) {
        // Keys age by the local clock alone, after a time more than a day ahead has been pulled
        // back to now.
        it->second = Restamped(it->second, now);
        if (Aged(it->second, now)) {
            it = ledger.fit_keys.erase(it);
        } else {
            ++it;
        }
    }
}

std::vector<std::string> FormatListSeen(const ExerciseLedger& ledger, size_t max_chars) {
    std::vector<std::string> items;
    for (const auto& [id, entry] : ledger.seen) {
        if (id.empty()) continue;
        // Map order makes the same ledger give the same text.
        items.push_back(Escape(id) + ':' + std::to_string(entry.upload_time) + ':' + FateLetter(entry.fate));
    }
    return Pack(items, max_chars);
}

std::vector<std::string> FormatFitKeys(const ExerciseLedger& ledger, size_t max_chars) {
    std::vector<std::string> items;
    for (const auto& [key, recorded] : ledger.fit_keys) {
        if (key.empty()) continue;
        items.push_back(Escape(key) + ':' + std::to_string(recorded));
    }
    return Pack(items, max_chars);
}

void ParseListSeen(std::string_view value, ExerciseLedger& ledger) {
    std::vector<std::string_view> parts;
    std::string id;
    ForEachItem(value, [&](std::string_view item) {
        LedgerEntry entry;
        // A four-part item fails the three-part split and is skipped.
        if (!Split(item, ':', parts, 3) || parts.size() != 3 || !Unescape(parts[0], id) ||
            !ParseSeconds(parts[1], entry.upload_time) || !FateOfLetter(parts[2], entry.fate))
            return;
        // emplace keeps the first of duplicate ids, including one the ledger already holds.
        ledger.seen.emplace(id, entry);
    });
}

void ParseFitKeys(std::string_view value, ExerciseLedger& ledger) {
    std::vector<std::string_view> parts;
    std::string key;
    ForEachItem(value, [&](std::string_view item) {
        int64_t recorded = 0;
        if (!Split(item, ':', parts, 2) || parts.size() != 2 || !Unescape(parts[0], key) ||
            !ParseSeconds(parts[1], recorded))
            return;
        // emplace keeps the first of duplicate keys.
        ledger.fit_keys.emplace(key, recorded);
    });
}

char FateLetter(ExerciseFate fate) {
    switch (fate) {
    case ExerciseFate::handed_over: return 'h';
    case ExerciseFate::no_file: return 'n';
    case ExerciseFate::gone: return 'g';
    }
    // '?' is returned only for a value outside the enum, and FateOfLetter does not read it back.
    return '?';
}

const char* FateName(ExerciseFate fate) {
    switch (fate) {
    case ExerciseFate::handed_over: return "handed_over";
    case ExerciseFate::no_file: return "no_file";
    case ExerciseFate::gone: return "gone";
    }
    return "unknown";
}

}  // namespace brenvik
