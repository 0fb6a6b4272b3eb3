/*
 * Holds each fault rule together with its own match and fire counters, which persist across select
 * calls. A rule's nth and times therefore count over every request passed to select, in the order
 * the calls are made.
 */
#include "fault_plan.h"

namespace flow_sim {

FaultPlan::FaultPlan(std::vector<FaultSpec> faults) {
  for (auto& f : faults) entries_.push_back(Entry{std::move(f)});
}

std::optional<FaultSpec> FaultPlan::select(std::optional<Endpoint> endpoint,
                                           std::string_view method, std::string_view path) {
  std::optional<FaultSpec> chosen;
  for (auto& e : entries_) {
    if (!selector_matches(e.rule.endpoint, e.rule.method, e.rule.path, endpoint, method, path))
      continue;
    ++e.matches;
    // With nth 3, the third and every later match is due. A times of 0 means no limit. A later due
    // rule still counts the match but does not fire.
    const bool due = e.matches >= e.rule.nth && (e.rule.times == 0 || e.fired < e.rule.times);
    if (due && !chosen) {
      ++e.fired;
      chosen = e.rule;
    }
  }
  return chosen;
}

}  // namespace flow_sim
