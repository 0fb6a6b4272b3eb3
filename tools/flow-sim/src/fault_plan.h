// Picks the scenario fault, if any, that applies to a request, counting matches per fault.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "endpoint.h"
#include "scenario.h"

namespace flow_sim {

class FaultPlan {
 public:
  explicit FaultPlan(std::vector<FaultSpec> faults);

  // Every fault whose selector matches counts the request; the first one due fires.
  std::optional<FaultSpec> select(std::optional<Endpoint> endpoint, std::string_view method,
                                  std::string_view path);

 private:
  struct Entry {
    FaultSpec rule;
    int matches = 0;
    int fired = 0;
  };
  std::vector<Entry> entries_;
};

}  // namespace flow_sim
