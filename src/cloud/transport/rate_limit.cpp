/*
 * Turns the rate-limit headers into one wait in seconds. Number and Numbers parse comma-separated
 * lists of plain decimal numbers and reject the whole list when any item is bad.
 * RateLimitWaitSeconds uses RateLimit-Reset first and falls back to a single Retry-After number.
 */
#include "cloud/transport/rate_limit.h"

#include <optional>
#include <vector>

namespace brenvik {
namespace {

std::optional<int64_t> Number(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    // Nine digits at most keeps the value below one billion, so the cast to int32_t holds.
    if (text.empty() || text.size() > 9) return std::nullopt;
    int64_t v = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return v;
}

// The comma-separated numbers of a header; empty when any of them is not a number.
std::vector<int64_t> Numbers(std::string_view text) {
    std::vector<int64_t> out;
    // A blank header gives an empty list. A trailing comma, as in "5,", leaves an empty last item,
    // which also empties the whole list.
    if (text.find_first_not_of(' ') == std::string_view::npos) return out;
    while (true) {
        const size_t comma = text.find(',');
        const auto n = Number(text.substr(0, comma));
        if (!n) return {};
        out.push_back(*n);
        if (comma == std::string_view::npos) return out;
        text.remove_prefix(comma + 1);
    }
}

}  // namespace

int32_t RateLimitWaitSeconds(std::string_view usage, std::string_view limit, std::string_view reset,
                             std::string_view retry_after) {
    const std::vector<int64_t> resets = Numbers(reset);
    if (resets.empty()) {
        const std::vector<int64_t> retry = Numbers(retry_after);
        // Two Retry-After numbers, like none, give -1.
        return retry.size() == 1 ? static_cast<int32_t>(retry[0]) : -1;
    }
    const std::vector<int64_t> used = Numbers(usage), limits = Numbers(limit);
    int64_t wait = -1;
    // Usage "100,900", limit "100,1000" and reset "300,40000" fill only the first window, so the
    // wait is 300.
    if (used.size() == resets.size() && limits.size() == resets.size()) {
        // The windows that are full decide; the longest of them, as all must have room again.
        for (size_t i = 0; i < resets.size(); ++i)
            if (used[i] >= limits[i] && resets[i] > wait) wait = resets[i];
    }
    // When no window is full or the list lengths differ, the largest reset is used: 40000 in that
    // example.
    if (wait < 0)
        for (const int64_t r : resets) wait = r > wait ? r : wait;
    return static_cast<int32_t>(wait);
}

}  // namespace brenvik
