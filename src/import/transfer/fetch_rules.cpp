#include "import/transfer/fetch_rules.h"

#include <array>
#include <iterator>

namespace brenvik {
namespace {

using K = FetchKind;
using T = FetchThen;

// clang-format off
constexpr std::array<FetchRule, 20> kRules = {{
    // kind              transaction        list             counts a failure
    {K::file,            T::hand_over,      T::hand_over,    false},
    {K::known,           T::remembered,     T::remembered,   false},
    {K::no_file,         T::without_file,   T::verdict,      false},
    // An empty 200 is no documented answer: committing on it could delete a session whose
    // file exists; the list may write it off, once two runs agree.
    {K::empty,           T::retry,          T::verdict,      false},
    {K::redirect,        T::refused,        T::refused,      false},
    // A run opens one transaction only: a refused token stops it, and the next run signs in.
    {K::token_refused,   T::retry,          T::sign_in,      false},
    {K::consents,        T::refused,        T::refused,      false},
    // A transaction's own entry is never gone: its 404 is a failure, not a verdict.
    {K::not_found,       T::retry,          T::verdict,      false},
    {K::gone,            T::retry,          T::verdict,      false},
    {K::busy,            T::refused,        T::refused,      false},
    {K::server_error,    T::retry,          T::retry,        true},
    {K::other_status,    T::retry,          T::retry,        true},
    {K::no_answer,       T::retry,          T::retry,        true},
    {K::cut,             T::retry,          T::retry,        true},
    {K::stalled,         T::retry,          T::retry,        true},
    {K::too_large,       T::retry,          T::retry,        true},
    {K::not_fit,         T::retry,          T::retry,        true},
    {K::bad_address,     T::retry,          T::retry,        false},
    {K::disk_full,       T::raise,          T::raise,        false},
    {K::cancelled,       T::abort,          T::abort,        false},
}};
// clang-format on

constexpr bool EveryKindOnceInOrder() {
    for (size_t i = 0; i < kRules.size(); ++i)
        if (static_cast<size_t>(kRules[i].kind) != i) return false;
    return true;
}
static_assert(EveryKindOnceInOrder(), "one rule per kind, in the order of FetchKind");

}  // namespace

const FetchRule& RuleOf(FetchKind kind) { return kRules[static_cast<size_t>(kind)]; }

FetchKind KindOfAnswer(int32_t status, uint64_t body_bytes) {
    if (status == 204) return K::no_file;
    if (status >= 200 && status < 300) return body_bytes == 0 ? K::empty : K::file;
    if (status >= 300 && status < 400) return K::redirect;
    switch (status) {
    case 401: return K::token_refused;
    case 403: return K::consents;
    case 404: return K::not_found;
    case 410: return K::gone;
    case 429: return K::busy;
    default: break;
    }
    if (status == 0 || status >= 500) return K::server_error;
    return K::other_status;
}

const char* FetchKindName(FetchKind kind) {
    static constexpr const char* kNames[] = {"file",          "known",        "no_file",     "empty",     "redirect",
                                             "token_refused", "consents",     "not_found",   "gone",      "busy",
                                             "server_error",  "other_status", "no_answer",   "cut",       "stalled",
                                             "too_large",     "not_fit",      "bad_address", "disk_full", "cancelled"};
    static_assert(std::size(kNames) == kRules.size());
    return kNames[static_cast<size_t>(kind)];
}

}  // namespace brenvik
