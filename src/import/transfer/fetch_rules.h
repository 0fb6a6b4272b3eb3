#pragma once
// What happens with every answer to a session's FIT download, and every fault of it, in both
// import modes: one table, read by the one fetch path (ExerciseTransfer::Fetch) and nothing else.
//
// Where the modes differ, and why: the transaction mode commits, and a commit deletes the
// transaction's sessions at the service for good. So there any answer that does not prove the
// session delivered (or documented as without a file: 204) stops the run uncommitted; the next
// run asks again. The list mode never commits: one session failing must not keep the others
// from the host (they leave the list after 30 days), so it is left for the next run and the
// run goes on; a verdict that it is gone (404, 410) or has no file (an empty 200) counts only
// when two runs at least an hour apart agree, as one odd answer must not write a session off.
#include <cstdint>
#include <string>

namespace brenvik {

enum class FetchKind : uint8_t {
    file,           // 2xx with a whole, checked FIT file: under its final name now
    known,          // a whole FIT file whose identity key the ledger knows: handed over before
    no_file,        // 204: the service has no FIT file for it (entered by hand)
    empty,          // 2xx without a body
    redirect,       // 3xx: never followed, it would carry the token elsewhere
    token_refused,  // 401
    consents,       // 403: data-sharing consents missing
    not_found,      // 404
    gone,           // 410
    busy,           // 429
    server_error,   // 5xx, or no status at all
    other_status,   // any other answer
    no_answer,      // the request could not be made or its answer not read
    cut,            // the body ended short of its announced length
    stalled,        // the receive timeout ended the body
    too_large,      // the body exceeds the download bound
    not_fit,        // not a whole FIT file
    bad_address,    // the session's address or id is not of the service's form: never asked
    disk_full,      // the file could not be written: no space
    cancelled,      // the user stopped the run
};

// What follows in one mode.
enum class FetchThen : uint8_t {
    hand_over,     // the session reached the host: remembered at once, the bookkeeping saved
    remembered,    // handed over before (the FIT key): remembered as handed over, no new file
    without_file,  // transactions: counts as dealt with (the commit may follow), told in the status
    verdict,       // list: a verdict (gone / without a file), final when two runs an hour apart agree
    retry,         // list: left for the next run, the run goes on; transactions: the run stops uncommitted
    refused,       // the service refuses the run: it stops, nothing more is asked (and nothing committed)
    sign_in,       // the token was refused: a new sign-in, then the run goes on
    raise,         // the run stops with an error box (a full disk): no later download could be written
    abort,         // stop at once, nothing more asked, never a commit
};

struct FetchRule {
    FetchKind kind;
    FetchThen transaction;
    FetchThen list;
    bool counts_failure;  // list: counts toward naming the session after kFailedRunsToName runs
};

// The rule of a kind (every kind has exactly one).
const FetchRule& RuleOf(FetchKind kind);

// The kind of an answer before its body is checked: `body_bytes` is the body's length. A 2xx
// with a body is `file` here; the FIT check decides between `file`, `known` and `not_fit`.
FetchKind KindOfAnswer(int32_t status, uint64_t body_bytes);

// For the protocol: "file", "no_file", ...
const char* FetchKindName(FetchKind kind);

// What one fetch came to.
struct FetchResult {
    FetchKind kind = FetchKind::no_answer;
    int32_t status = 0;     // the HTTP status, 0 when none came
    std::u16string file;    // the final name of a handed-over file (kind == file)
    std::string fit_key;    // the identity key of a whole FIT file (file, known)
    std::u16string detail;  // what went wrong, for the protocol
    bool bad_id = false;    // bad_address: the session's id, not its address, is of another form
};

}  // namespace brenvik
