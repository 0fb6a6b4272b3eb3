// One request in, one answer out: rate limit, faults, the service itself and the journal.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "fault_plan.h"
#include "journal.h"
#include "rate_limiter.h"
#include "service.h"

namespace flow_sim {

struct Listener {
  std::string name;      // "https", "http" or "elsewhere"
  std::string api_base;  // "https://localhost:PORT", prefix of the exercise addresses
  std::string elsewhere_base = "https://localhost:0";  // the second server, for redirects
};

class Simulator {
 public:
  Simulator(Scenario scenario, std::uint64_t seed, Clock clock, std::shared_ptr<Journal> journal);

  // Safe to call from several connection threads.
  Response handle(const Request& request, const Listener& listener);
  // The second server ("elsewhere"): journals the request and answers 200.
  Response elsewhere(const Request& request);

 private:
  Response control(const Request& request, const Listener& listener);
  Response user_exercises(const Request& request, std::uint64_t user_id);
  void reset();

  const Scenario scenario_;
  const std::uint64_t seed_;
  const Clock clock_;
  std::shared_ptr<Journal> journal_;
  std::mutex mutex_;
  std::unique_ptr<Service> service_;
  std::unique_ptr<FaultPlan> faults_;
  std::unique_ptr<RateLimiter> rate_;
};

// "https://HOST:PORT": the host the client addressed (when it is a plain name or IPv4 address,
// else localhost) with the HTTPS port, so listed addresses lead back to this sim.
std::string api_base_for(const Request& request, int https_port);

// The answer a fault with a status gives in place of the service's; "{elsewhere}" in a header
// value stands for `elsewhere_base`, and redirect_to leads there.
Response fault_response(const FaultSpec& fault,
                        const std::string& elsewhere_base = "https://localhost:0");

}  // namespace flow_sim
