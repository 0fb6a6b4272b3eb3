#pragma once
// When a call on one of our own files fails because another program holds the file for a
// moment (a virus scanner, an indexer or a sync client opens every new file right after its
// writer closes it), the call is tried again after a short wait. This is the one rule of
// which failures count as such a hold and how long to wait; every Win32 call site asks it.
#include <cstdint>
#include <optional>

namespace brenvik {

// Win32 codes of a transient hold: a sharing violation, a lock violation, and access denied
// (what a file pending deletion, still open in a scanner, answers to a create or a rename).
inline constexpr uint32_t kHoldCodeAccessDenied = 5;
inline constexpr uint32_t kHoldCodeSharingViolation = 32;
inline constexpr uint32_t kHoldCodeLockViolation = 33;

bool IsTransientHold(uint32_t code);

// The waits grow by 25 ms a try up to 250 ms (a scanner's hold is short, but a busy disk may
// stretch it), and all waits of one call together stay within this budget: a hold of 2 s
// goes unnoticed, a file held for longer is told after about 3 s.
inline constexpr uint32_t kHoldWaitBudgetMs = 3000;

// The wait before try `retry` (1 for the first retry) after `waited_ms` were spent waiting
// on this call; nullopt once the budget leaves no room for it.
std::optional<uint32_t> NextHoldWait(int retry, uint32_t waited_ms);

// Calls `attempt` (0 when it succeeded, else the code of its failure) until it succeeds, fails
// for another cause, or the budget leaves no room for another wait; `wait(ms)` waits between
// tries. The last code: 0 when it succeeded.
template <typename Attempt, typename Wait>
uint32_t RetryHeld(Attempt&& attempt, Wait&& wait) {
    uint32_t waited = 0;
    for (int retry = 1;; ++retry) {
        const uint32_t code = attempt();
        if (code == 0 || !IsTransientHold(code)) return code;
        const std::optional<uint32_t> next = NextHoldWait(retry, waited);
        if (!next) return code;
        wait(*next);
        waited += *next;
    }
}

}  // namespace brenvik
