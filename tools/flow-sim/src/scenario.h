// The scenario: who the service knows, what it offers and how it misbehaves.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace flow_sim {

struct ScenarioError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct ExerciseSpec {
  std::size_t fit_size = 0;
  bool has_fit = true;
};

struct UserSpec {
  std::uint64_t user_id = 0;
  std::string token;  // pre-issued access token, empty for none
  bool registered = false;
  std::string member_id;
  bool consents = true;
  std::vector<ExerciseSpec> exercises;
};

// A fault matches by endpoint name, or by method and path pattern ('*' stands for one path
// segment, a trailing "/**" for any rest). It fires from the nth matching request on, at most
// `times` times (0: no limit).
struct FaultSpec {
  std::string endpoint;
  std::string method;
  std::string path;
  std::optional<int> status;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;  // added to a status answer
  int delay_ms = 0;
  bool drop = false;
  bool truncate = false;
  int nth = 1;
  int times = 0;
};

// Requests matching the selector beyond `after` are refused with 429.
struct RateLimitSpec {
  std::string endpoint;
  std::string method;
  std::string path;
  int after = 0;
  int limit = 0;  // shown in RateLimit-Limit; defaults to `after`
  int reset = 900;
};

struct Scenario {
  std::string client_id = "sim-client";
  std::string client_secret = "sim-secret";
  std::string redirect_uri = "http://localhost:8889/";
  bool consent = true;    // the decision given at once, as for a user who approved before
  bool ask_user = false;  // show the page on which the user approves or denies instead
  std::string denial_error = "access_denied";
  bool append_scope = false;
  std::optional<std::uint64_t> login_user;  // who signs in on the authorization page
  std::int64_t expires_in = 31535999;
  int max_exercises_per_transaction = 50;
  std::vector<UserSpec> users;
  std::vector<FaultSpec> faults;
  std::optional<RateLimitSpec> rate_limit;

  const UserSpec* signing_in_user() const;
};

constexpr std::size_t default_fit_size = 8192;

// The scenario used without a file: one unregistered user with three exercises.
Scenario default_scenario();
// Throws ScenarioError naming the offending member.
Scenario parse_scenario(std::string_view json_text);
Scenario load_scenario_file(const std::string& path);

extern const char* const scenario_help;

}  // namespace flow_sim
