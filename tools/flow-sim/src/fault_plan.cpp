#include "fault_plan.h"

namespace flow_sim {

FaultPlan::FaultPlan(std::vector<FaultSpec> faults) {
  for (auto& f : faults) entries_.push_back(Entry{std::move(f)});
}

std::optional<FaultSpec> FaultPlan::select(std::optional<Endpoint> endpoint,
                                           std::string_view method, std::string_view path) {
  std::optional<FaultSpec> chosen;
  for (auto& e : entries_) {
    if (!selector_matches(e.spec.endpoint, e.spec.method, e.spec.path, endpoint, method, path))
      continue;
    ++e.matches;
    const bool due = e.matches >= e.spec.nth && (e.spec.times == 0 || e.fired < e.spec.times);
    if (due && !chosen) {
      ++e.fired;
      chosen = e.spec;
    }
  }
  return chosen;
}

}  // namespace flow_sim
