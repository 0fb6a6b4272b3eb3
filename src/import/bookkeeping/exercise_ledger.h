#pragma once
// The bookkeeping of the exercise-list import mode, per user (pure logic, no I/O).
//
// The list (`GET /v3/exercises`) shows each session for about 30 days after its upload and
// nothing is ever committed, so the ledger remembers every session it has dealt with by its id
// (handed over to the host, known to have no FIT file, or gone at the service), with its upload
// time. It also remembers the keys (FitFileKey: "<serial>-<time_created>", or a digest of a file
// without them) of FIT files handed over in EITHER mode, each with the time it was recorded: a session delivered
// through the transactional mode still appears in the list for up to 30 days under an id the
// ledger never saw, and its downloaded file is recognised by the key and not handed over twice.
//
// Forgetting: an id goes only when a complete list no longer holds it AND its upload time is
// more than kLedgerKeepSeconds (30 days + 2 days margin) in the past; a key goes when it was
// recorded more than kLedgerKeepSeconds ago both by the local clock and by the newest upload
// time in the list (the service's clock): one run with the local clock far ahead must not
// forget every key (without a list, the transaction mode's runs, the newest time a key was
// recorded stands in for the service's clock). A time more than a day in the future (a clock that was wrong) is re-stamped
// with `now` by Forget so that it ages out normally. A doubt goes with its id leaving the list.
//
// Stored form (ini values; ASCII only, never a blank, quote, ';', '=' or line break):
//   ListSeen=<id>:<upload>:<fate>,<id>:<upload>:<fate>,...     fate: h handed_over, n no_file, g gone
//   ListSeen also holds the doubts, as items of four parts (which readers of three skip):
//            <id>:<verdict_time>:<last_failed>:<verdict letter><failed_runs>
//   FitKeys=<key>:<recorded>,<key>:<recorded>,...
// <upload> and <recorded> are decimal seconds since 1970-01-01T00:00:00Z (may be negative).
// <id> and <key> are percent-encoded: every byte but A-Z a-z 0-9 - . _ ~ is written %XX
// (upper-case hex), so ',' and ':' never occur inside one. An item that does not read back
// exactly in this form (a missing part, a bad escape, a number out of range, an empty id, an
// unknown fate) is skipped; the first of several items with the same id or key wins.
//
// The stored form is split into values of at most kLedgerValueChars characters, never inside
// an item, so that each stays readable through a 2047-character buffer (older readers of the
// same file, and earlier versions of this plug-in): the first under the
// plain key (ListSeen), the next ones under ListSeen2, ListSeen3, ... (see exercise_ledger_store.h).
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "import/answers/exercise_summaries.h"

namespace brenvik {

enum class ExerciseFate : uint8_t { handed_over, no_file, gone };

struct LedgerEntry {
    int64_t upload_time = 0;  // seconds since 1970 UTC
    ExerciseFate fate = ExerciseFate::handed_over;
    bool operator==(const LedgerEntry&) const = default;
};

// What is not yet decided about a session that the service answered oddly. A verdict (gone, or
// without a file) is final only when two runs at least kVerdictGapSeconds apart agree; until
// then the session is asked again. `failed_runs` counts the runs in a row in which fetching it
// failed (any other fault); after kFailedRunsToName the status names it.
struct SessionDoubt {
    ExerciseFate verdict = ExerciseFate::handed_over;  // handed_over here means: no verdict yet
    int64_t verdict_time = 0;                          // when a run first gave that verdict
    int32_t failed_runs = 0;
    int64_t last_failed = 0;  // when the last failing run was, so one run counts once
    bool operator==(const SessionDoubt&) const = default;
};

struct ExerciseLedger {
    std::map<std::string, LedgerEntry> seen;  // by session id
    std::map<std::string, int64_t> fit_keys;  // identity key -> when it was recorded
    std::map<std::string, SessionDoubt> doubts;  // by session id; never in `seen` at once
    bool operator==(const ExerciseLedger&) const = default;
};

inline constexpr int64_t kVerdictGapSeconds = 3600;
inline constexpr int32_t kFailedRunsToName = 3;

inline constexpr int64_t kLedgerKeepSeconds = (30 + 2) * 86400;
inline constexpr size_t kLedgerValueChars = 2000;

// The summaries whose id the ledger does not hold, oldest upload first (an unknown upload time
// counts as newest; equal times keep list order), at most `limit_count`. An id listed twice
// appears once (its first entry).
std::vector<ExerciseSummary> Due(const ExerciseLedger& ledger, const std::vector<ExerciseSummary>& summaries,
                                 size_t limit_count);

// Records a session's fate under its id (replacing an earlier record, ending its doubt). For a summary without a
// known upload time pass the current time. An empty id is not recorded.
void Remember(ExerciseLedger& ledger, const std::string& id, int64_t upload_time, ExerciseFate fate);

// Identity keys of handed-over FIT files. An empty key is neither recorded nor known.
void RememberFitKey(ExerciseLedger& ledger, const std::string& key, int64_t now);
bool KnowsFitKey(const ExerciseLedger& ledger, const std::string& key);

// A verdict of this run (gone, or without a file) on a listed session: final, and recorded in
// `seen`, only when a run at least kVerdictGapSeconds earlier gave the same one; until then it
// is kept as a doubt and the session is asked again. Returns whether it is final.
bool Judge(ExerciseLedger& ledger, const std::string& id, int64_t upload_time, ExerciseFate verdict, int64_t now);
// A failed fetch of a session in the run that started at `run_time`; a run counts once.
// Returns the runs in a row that failed it.
int32_t NoteFailedRun(ExerciseLedger& ledger, const std::string& id, int64_t run_time);

// Drops what may be forgotten (see above). Call only with a complete list.
void Forget(ExerciseLedger& ledger, const std::vector<ExerciseSummary>& complete_list, int64_t now);
// The FIT keys' part of it, the one rule of both modes: a key goes when it was recorded more than
// kLedgerKeepSeconds before `now` and before a time known to have passed: `service_time` (the
// newest upload the list shows) when there is one, else the newest time a key was recorded (the
// transactions tell no time). Times more than a day ahead of `now` are re-stamped first.
void ForgetFitKeys(ExerciseLedger& ledger, int64_t now, std::optional<int64_t> service_time);

// The stored form, split into values of at most `max_chars` characters each (an item longer
// than that gets a value of its own). An empty ledger gives no values.
std::vector<std::string> FormatListSeen(const ExerciseLedger& ledger, size_t max_chars = kLedgerValueChars);
std::vector<std::string> FormatFitKeys(const ExerciseLedger& ledger, size_t max_chars = kLedgerValueChars);
// Adds the items of one stored value to the ledger (what it already holds wins); never throws.
void ParseListSeen(std::string_view value, ExerciseLedger& ledger);
void ParseFitKeys(std::string_view value, ExerciseLedger& ledger);

// The fate's letter in the stored form and its name for the protocol ("handed_over", ...).
char FateLetter(ExerciseFate fate);
const char* FateName(ExerciseFate fate);

}  // namespace brenvik
