#include "rate_limiter.h"

namespace flow_sim {

bool RateLimiter::count(std::optional<Endpoint> endpoint, std::string_view method,
                        std::string_view path, Response& response) {
  if (!spec_ ||
      !selector_matches(spec_->endpoint, spec_->method, spec_->path, endpoint, method, path))
    return false;
  ++used_;
  response.set_header("RateLimit-Usage", std::to_string(used_));
  response.set_header("RateLimit-Limit", std::to_string(spec_->limit));
  response.set_header("RateLimit-Reset", std::to_string(spec_->reset));
  return used_ > spec_->after;
}

}  // namespace flow_sim
