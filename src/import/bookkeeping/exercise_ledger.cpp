/*
 * Keeps the per-user record of listed sessions, open doubts and handed-over FIT keys, and turns it
 * to and from comma-separated stored text. Due picks the sessions to fetch. Remember, Judge and
 * NoteFailedRun record a run's answers, and Judge moves a doubt into `seen` once two answers
 * agree. Forget and ForgetFitKeys prune after a complete list. Formatting walks the maps in key
 * order through Pack, and parsing uses Split, Unescape and ParseSeconds, skipping any item that
 * does not read exactly. An id in `seen` is kept out of `doubts`.
 */
#include "import/bookkeeping/exercise_ledger.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <optional>
#include <set>
#include <utility>

#include "import/bookkeeping/item_escape.h"

namespace brenvik {
namespace {

// Restamped adds this slack to `now`, so `now` is first checked against the int64 maximum.
constexpr int64_t kFutureSlack = 86400;

// The raw text of an escaped one; false for an empty text or one not in the written form.
bool Unescape(std::string_view text, std::string& out) {
    auto raw = UnescapeItem(text);
    out = raw ? std::move(*raw) : std::string();
    return raw.has_value();
}

// A decimal int64 as written: an optional "-", then 1 to 19 digits, no leading zeros but "0".
bool ParseSeconds(std::string_view text, int64_t& out) {
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) text.remove_prefix(1);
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
        // Example: "a:b:" gives "a", "b" and an empty last part. The check after the push fails
        // the call at the first part too many.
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
        // Example with max_chars 10: "ab:1:h" opens a value, and "cd:2:n" would need 6 + 1 + 6 =
        // 13, so it opens a second one. An item over max_chars always stands alone.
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

// Example: now 3,000,000 and t 200,000 are 2,800,000 apart, over the 2,764,800 of
// kLedgerKeepSeconds, so t is aged. A t at or after now never is.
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
        // Only `seen` ids are skipped, so a doubted session stays due and is asked again. An id
        // listed twice is due once, from its first entry.
        if (s.id.empty() || ledger.seen.count(s.id) != 0 || !listed.insert(s.id).second) continue;
        due.push_back(&s);
    }
    std::stable_sort(due.begin(), due.end(), [](const ExerciseSummary* a, const ExerciseSummary* b) {
        // When a time is missing, a sorts first only if it has one and b does not. Two missing
        // times compare equal, and stable_sort keeps their list order.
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
    ledger.doubts.erase(id);
}

bool Judge(ExerciseLedger& ledger, const std::string& id, int64_t upload_time, ExerciseFate verdict, int64_t now) {
    if (id.empty()) return false;
    // operator[] creates a doubt with no verdict (handed_over, time 0) for an id first met here.
    SessionDoubt& d = ledger.doubts[id];
    d.failed_runs = 0;  // an answer, not a failure: the failing runs are no longer in a row
    // Example: a run at 10000 says gone and the verdict is stored. One at 12000 agrees only 2000 s
    // later and returns false. One at 13600 makes it final. Remember erases this doubt, so `d` is
    // not used after it.
    if (d.verdict == verdict && now >= d.verdict_time && now - d.verdict_time >= kVerdictGapSeconds) {
        Remember(ledger, id, upload_time, verdict);
        return true;
    }
    // A new verdict, or a clock gone back behind the stored time, restarts the wait from now.
    if (d.verdict != verdict || now < d.verdict_time) {
        d.verdict = verdict;
        d.verdict_time = now;
    }
    return false;
}

int32_t NoteFailedRun(ExerciseLedger& ledger, const std::string& id, int64_t run_time) {
    if (id.empty()) return 0;
    SessionDoubt& d = ledger.doubts[id];
    // A run counts once: failures at 500, 500 and 900 give 1, 1, 2. The `failed_runs == 0` test
    // lets a fresh doubt, whose last_failed is 0, count a run at time 0.
    if (d.failed_runs == 0 || d.last_failed != run_time) ++d.failed_runs;
    d.last_failed = run_time;
    return d.failed_runs;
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
    // The newest upload the service lists: the real time is at least that, whatever the local
    // clock says.
    std::optional<int64_t> newest_upload;
    for (const ExerciseSummary& s : complete_list) {
        listed.insert(s.id);
        if (s.upload_time && (!newest_upload || *s.upload_time > *newest_upload)) newest_upload = s.upload_time;
    }
    // Doubts are restamped and leave with their id, without waiting out kLedgerKeepSeconds.
    for (auto it = ledger.doubts.begin(); it != ledger.doubts.end();) {
        it->second.verdict_time = Restamped(it->second.verdict_time, now);
        it = listed.count(it->first) == 0 ? ledger.doubts.erase(it) : std::next(it);
    }
    for (auto it = ledger.seen.begin(); it != ledger.seen.end();) {
        it->second.upload_time = Restamped(it->second.upload_time, now);
        if (listed.count(it->first) == 0 && Aged(it->second.upload_time, now)) {
            it = ledger.seen.erase(it);
        } else {
            ++it;
        }
    }
    // When no listed session has an upload time, newest_upload stays empty and ForgetFitKeys falls
    // back to the newest key.
    ForgetFitKeys(ledger, now, newest_upload);
}

void ForgetFitKeys(ExerciseLedger& ledger, int64_t now, std::optional<int64_t> service_time) {
    std::optional<int64_t> newest_key;
    for (auto& [key, recorded] : ledger.fit_keys) {
        // Restamped before newest_key is taken, so a key stamped far ahead counts as recorded now.
        recorded = Restamped(recorded, now);
        if (!newest_key || recorded > *newest_key) newest_key = recorded;
    }
    const std::optional<int64_t> passed = service_time ? service_time : newest_key;
    for (auto it = ledger.fit_keys.begin(); it != ledger.fit_keys.end();) {
        // Example: a key recorded 40 days before now but 1 day before the newest upload is aged
        // only by now, so it stays.
        if (Aged(it->second, now) && passed && Aged(it->second, *passed)) {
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
        items.push_back(EscapeItem(id) + ':' + std::to_string(entry.upload_time) + ':' + FateLetter(entry.fate));
    }
    for (const auto& [id, d] : ledger.doubts) {
        if (id.empty() || ledger.seen.count(id) != 0) continue;
        // Example: a gone verdict at 10000 with two failed runs, the last at 9000, gives
        // "id:10000:9000:g2".
        items.push_back(EscapeItem(id) + ':' + std::to_string(d.verdict_time) + ':' + std::to_string(d.last_failed) + ':' +
                        FateLetter(d.verdict) + std::to_string(d.failed_runs));
    }
    return Pack(items, max_chars);
}

std::vector<std::string> FormatFitKeys(const ExerciseLedger& ledger, size_t max_chars) {
    std::vector<std::string> items;
    for (const auto& [key, recorded] : ledger.fit_keys) {
        if (key.empty()) continue;
        items.push_back(EscapeItem(key) + ':' + std::to_string(recorded));
    }
    return Pack(items, max_chars);
}

void ParseListSeen(std::string_view value, ExerciseLedger& ledger) {
    std::vector<std::string_view> parts;
    std::string id;
    ForEachItem(value, [&](std::string_view item) {
        // Four parts means a doubt. An item with three parts passes through to the `seen` reading
        // below, and one with more than four fails both splits and is skipped.
        if (Split(item, ':', parts, 4) && parts.size() == 4) {
            SessionDoubt d;
            int64_t failed = 0;
            // The last part is letter then count: "g2" is gone with 2 runs. A missing count, one
            // outside 0..1000000, or an id already in `seen` drops the item.
            if (Unescape(parts[0], id) && ParseSeconds(parts[1], d.verdict_time) &&
                ParseSeconds(parts[2], d.last_failed) && !parts[3].empty() &&
                FateOfLetter(parts[3].substr(0, 1), d.verdict) && ParseSeconds(parts[3].substr(1), failed) &&
                failed >= 0 && failed <= 1000000 && ledger.seen.count(id) == 0) {
                d.failed_runs = static_cast<int32_t>(failed);
                ledger.doubts.emplace(id, d);
            }
            return;
        }
        LedgerEntry entry;
        if (!Split(item, ':', parts, 3) || parts.size() != 3 || !Unescape(parts[0], id) ||
            !ParseSeconds(parts[1], entry.upload_time) || !FateOfLetter(parts[2], entry.fate))
            return;
        // A `seen` entry that is new displaces a doubt read earlier for the same id, so item order
        // within the text does not matter.
        if (ledger.seen.emplace(id, entry).second) ledger.doubts.erase(id);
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
        ledger.fit_keys.emplace(key, recorded);
    });
}

char FateLetter(ExerciseFate fate) {
    switch (fate) {
    case ExerciseFate::handed_over: return 'h';
    case ExerciseFate::no_file: return 'n';
    case ExerciseFate::gone: return 'g';
    }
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
