/*
 * Maps requests onto the service's operations and matches fault selectors against them. A fixed
 * name table converts between Endpoint values and their names. classify walks a table of method
 * and path patterns in order, with "{}" standing for an id segment, and splits both paths into
 * segments to collect the ids. path_matches uses a separate glob syntax for selectors.
 * selector_matches combines an endpoint name, a method and a path pattern, skipping each part that
 * is empty. No function keeps state between calls.
 */
#include "endpoint.h"

#include <array>
#include <utility>

namespace flow_sim {

namespace {

// Searched linearly in both directions. register_user is named "register". An Endpoint missing
// from this table gets an empty name, and a selector that names an endpoint then never matches it.
constexpr std::array<std::pair<Endpoint, std::string_view>, 12> names{{
    {Endpoint::authorize, "authorize"},
    {Endpoint::token, "token"},
    {Endpoint::get_user, "get_user"},
    {Endpoint::register_user, "register"},
    {Endpoint::delete_user, "delete_user"},
    {Endpoint::create_transaction, "create_transaction"},
    {Endpoint::list_exercises, "list_exercises"},
    {Endpoint::get_fit, "get_fit"},
    {Endpoint::commit, "commit"},
    {Endpoint::list_recent_exercises, "list_recent_exercises"},
    {Endpoint::get_exercise_fit, "get_exercise_fit"},
    {Endpoint::get_exercise, "get_exercise"},
}};

// One row of the routing table. classify returns the first row whose method matches, whose segment
// count is equal and whose literal segments are equal.
struct Pattern {
  std::string_view method;
  std::string_view path;
  Endpoint endpoint;
};

// '{}' marks an id segment.
constexpr std::array<Pattern, 13> patterns{{
    {"GET", "/oauth2/authorization", Endpoint::authorize},
    {"POST", "/oauth2/authorization", Endpoint::authorize},  // the user's decision on the page
    {"POST", "/v2/oauth2/token", Endpoint::token},
    {"GET", "/v3/users/{}", Endpoint::get_user},
    {"POST", "/v3/users", Endpoint::register_user},
    {"DELETE", "/v3/users/{}", Endpoint::delete_user},
    {"POST", "/v3/users/{}/exercise-transactions", Endpoint::create_transaction},
    {"GET", "/v3/users/{}/exercise-transactions/{}", Endpoint::list_exercises},
    {"GET", "/v3/users/{}/exercise-transactions/{}/exercises/{}/fit", Endpoint::get_fit},
    {"GET", "/v3/users/{}/exercise-transactions/{}/exercises/{}", Endpoint::get_exercise},
    {"PUT", "/v3/users/{}/exercise-transactions/{}", Endpoint::commit},
    {"GET", "/v3/exercises", Endpoint::list_recent_exercises},
    {"GET", "/v3/exercises/{}/fit", Endpoint::get_exercise_fit},
}};

// Drops at most one leading slash, then splits on '/' and keeps empty pieces: "/a//b/" gives {"a",
// "", "b", ""}, and "" or "/" gives {""}. A trailing slash therefore adds a segment, so
// "/v3/users/" fails to match "/v3/users".
std::vector<std::string_view> segments(std::string_view path) {
  std::vector<std::string_view> out;
  if (path.starts_with('/')) path.remove_prefix(1);
  std::size_t pos = 0;
  while (true) {
    const auto slash = path.find('/', pos);
    out.push_back(path.substr(pos, slash == std::string_view::npos ? slash : slash - pos));
    if (slash == std::string_view::npos) break;
    pos = slash + 1;
  }
  return out;
}

}  // namespace

std::string_view endpoint_name(Endpoint e) {
  for (const auto& [ep, name] : names)
    if (ep == e) return name;
  return "";
}

bool is_transactional(Endpoint e) {
  return e == Endpoint::create_transaction || e == Endpoint::list_exercises ||
         e == Endpoint::get_fit || e == Endpoint::get_exercise || e == Endpoint::commit;
}

std::optional<Endpoint> endpoint_from_name(std::string_view name) {
  for (const auto& [ep, n] : names)
    if (n == name) return ep;
  return std::nullopt;
}

// The pattern is re-split for each row. Ids are collected while the row is walked and are dropped
// with the route if a later segment fails. For example, PUT /v3/users/7/exercise-transactions/42
// yields commit with params {"7", "42"}, while "/v3/users//exercise-transactions/42" matches
// nothing because an id must be non-empty.
std::optional<Route> classify(std::string_view method, std::string_view path) {
  const auto got = segments(path);
  for (const auto& p : patterns) {
    if (p.method != method) continue;
    const auto want = segments(p.path);
    if (want.size() != got.size()) continue;
    Route route{p.endpoint, {}};
    bool ok = true;
    for (std::size_t i = 0; i < want.size() && ok; ++i) {
      if (want[i] == "{}") {
        ok = !got[i].empty();
        route.params.emplace_back(got[i]);
      } else {
        ok = want[i] == got[i];
      }
    }
    if (ok) return route;
  }
  return std::nullopt;
}

bool path_matches(std::string_view pattern, std::string_view path) {
  const bool any_rest = pattern.ends_with("/**");
  if (any_rest) pattern.remove_suffix(3);
  // This case is handled separately because an empty pattern splits into one empty segment, which
  // would only match a path whose first segment is empty.
  if (any_rest && pattern.empty()) return path.starts_with('/');
  const auto want = segments(pattern);
  const auto got = segments(path);
  if (got.size() < want.size() || (!any_rest && got.size() != want.size())) return false;
  for (std::size_t i = 0; i < want.size(); ++i) {
    if (want[i] == "*" ? got[i].empty() : want[i] != got[i]) return false;
  }
  return true;
}

// All three parts must pass. A non-empty endpoint name fails whenever the request has no endpoint,
// that is, whenever classify found none.
bool selector_matches(std::string_view endpoint, std::string_view method, std::string_view path,
                      std::optional<Endpoint> request_endpoint, std::string_view request_method,
                      std::string_view request_path) {
  if (!endpoint.empty() && (!request_endpoint || endpoint_name(*request_endpoint) != endpoint))
    return false;
  if (!method.empty() && method != request_method) return false;
  if (!path.empty() && !path_matches(path, request_path)) return false;
  return true;
}

}  // namespace flow_sim
