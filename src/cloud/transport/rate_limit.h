#pragma once
// The wait a refusing answer announces. The service sends its rate limits as pairs "short,long"
// (its 15-minute and 24-hour windows) in RateLimit-Usage, RateLimit-Limit and RateLimit-Reset
// (seconds until each window resets); other servers send one number, or Retry-After.
#include <cstdint>
#include <string_view>

namespace brenvik {

// The seconds to wait: the reset of the window whose usage has reached its limit, the larger
// reset when that cannot be told, a single number as it stands; -1 when nothing usable came.
int32_t RateLimitWaitSeconds(std::string_view usage, std::string_view limit, std::string_view reset,
                             std::string_view retry_after);

}  // namespace brenvik
