/*
 * Implements the hold rule: which failure codes count as a short hold, and how long each retry
 * waits.
 */
#include "common/file_hold.h"

#include <algorithm>

namespace brenvik {

bool IsTransientHold(uint32_t code) {
    return code == kHoldCodeSharingViolation || code == kHoldCodeLockViolation || code == kHoldCodeAccessDenied;
}

std::optional<uint32_t> NextHoldWait(int retry, uint32_t waited_ms) {
    if (retry < 1) return std::nullopt;
    // For example, retry 3 waits 75 ms, and from retry 10 on every wait is 250 ms.
    const uint32_t wait = static_cast<uint32_t>(std::min(retry, 10)) * 25u;
    // Testing waited_ms first keeps the subtraction from wrapping below zero.
    if (waited_ms > kHoldWaitBudgetMs || wait > kHoldWaitBudgetMs - waited_ms) return std::nullopt;
    return wait;
}

}  // namespace brenvik
