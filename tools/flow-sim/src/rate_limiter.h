// Counts the requests a rate limit covers and says when to refuse them with 429.
#pragma once

#include <optional>
#include <string_view>

#include "endpoint.h"
#include "http_message.h"
#include "scenario.h"

namespace flow_sim {

class RateLimiter {
 public:
  explicit RateLimiter(std::optional<RateLimitSpec> config) : spec_(std::move(config)) {
    if (spec_) usage_ = spec_->usage;
  }

  // Counts a covered request and adds the RateLimit-* headers to `response`; true when the
  // request is over the limit and must be refused.
  bool count(std::optional<Endpoint> endpoint, std::string_view method, std::string_view path,
             Response& response);

 private:
  std::optional<RateLimitSpec> spec_;
  int used_ = 0;
  std::array<int, 2> usage_{0, 0};
};

}  // namespace flow_sim
