// Which operation of the service a request addresses, and the selectors faults use to pick one.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace flow_sim {

enum class Endpoint {
  authorize,
  token,
  get_user,
  register_user,
  delete_user,
  create_transaction,
  list_exercises,
  get_fit,
  commit,
  list_recent_exercises,  // GET /v3/exercises (non-transactional)
  get_exercise_fit,       // GET /v3/exercises/{id}/fit (non-transactional)
  get_exercise,           // GET a transaction's exercise: its summary
};

// The routes of the exercise transactions (which a scenario can remove).
bool is_transactional(Endpoint e);

struct Route {
  Endpoint endpoint;
  std::vector<std::string> params;  // path segments that stand for ids, in path order
};

std::string_view endpoint_name(Endpoint e);
std::optional<Endpoint> endpoint_from_name(std::string_view name);

// None when the method and path address no operation of the service.
std::optional<Route> classify(std::string_view method, std::string_view path);

// '*' matches one non-empty path segment; a final "/**" matches any (possibly empty) rest.
bool path_matches(std::string_view pattern, std::string_view path);

// A selector (endpoint name, method, path pattern; empty parts match anything).
bool selector_matches(std::string_view endpoint, std::string_view method, std::string_view path,
                      std::optional<Endpoint> request_endpoint, std::string_view request_method,
                      std::string_view request_path);

}  // namespace flow_sim
