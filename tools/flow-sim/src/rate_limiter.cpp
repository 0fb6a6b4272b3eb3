/*
 * Counts each request that falls inside the configured limit's selector and writes
 * RateLimit-Usage, -Limit and -Reset onto its response, as one number each or as "short,long"
 * pairs per window; counts only grow for this object's life.
 */
#include "rate_limiter.h"

namespace flow_sim {

bool RateLimiter::count(std::optional<Endpoint> endpoint, std::string_view method,
                        std::string_view path, Response& response) {
  if (!spec_ ||
      !selector_matches(spec_->endpoint, spec_->method, spec_->path, endpoint, method, path))
    return false;
  if (spec_->windows) {
    const auto pair = [](int a, int b) { return std::to_string(a) + "," + std::to_string(b); };
    ++usage_[0];
    ++usage_[1];
    response.set_header("RateLimit-Usage", pair(usage_[0], usage_[1]));
    response.set_header("RateLimit-Limit", pair(spec_->limits[0], spec_->limits[1]));
    response.set_header("RateLimit-Reset", pair(spec_->resets[0], spec_->resets[1]));
    // Example: with limits [500,5000] and usage starting at [499,0], the first request makes 500
    // and passes; the second makes 501 and is refused.
    return usage_[0] > spec_->limits[0] || usage_[1] > spec_->limits[1];
  }
  ++used_;
  response.set_header("RateLimit-Usage", std::to_string(used_));
  response.set_header("RateLimit-Limit", std::to_string(spec_->limit));
  response.set_header("RateLimit-Reset", std::to_string(spec_->reset));
  return used_ > spec_->after;
}

}  // namespace flow_sim
