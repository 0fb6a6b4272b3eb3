// The scenario: who the service knows, what it offers and how it misbehaves.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "fit_file.h"

namespace flow_sim {

struct ScenarioError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct ExerciseSpec {
  std::size_t fit_size = 0;
  bool has_fit = true;
  // Age of the upload when the sim starts, in days (fractions allowed); none: a few minutes,
  // in list order (the last one newest).
  std::optional<double> uploaded_days_ago;
  // Members of the exercise's summary that replace its defaults (JSON object text, written
  // with "_"; the transaction's exercise address answers them with "-"); empty: none.
  std::string summary;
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
  // How the body travels: "length" (Content-Length, the default), "chunked", "chunked_cut"
  // (cut inside a chunk, then closed), "close" (no length, ends when the connection closes),
  // "close_cut" (no length, half the body, then closed without TLS close_notify).
  std::string framing;
  int stall_body_ms = 0;    // the head goes out, the body only after this wait
  std::string redirect_to;  // a path on the elsewhere server: Location, status 302 by default
  int nth = 1;
  int times = 0;
};

// Single form: requests matching the selector beyond `after` are refused with 429 and the
// headers hold one number each. Window form (`windows`): two counters, the 15-minute ("short")
// and the 24-hour ("long") window, each header holds "short,long"; a request is refused when
// either count exceeds its limit.
struct RateLimitSpec {
  std::string endpoint;
  std::string method;
  std::string path;
  int after = 0;
  int limit = 0;  // shown in RateLimit-Limit; defaults to `after`
  int reset = 900;
  bool windows = false;
  std::array<int, 2> limits{500, 5000};
  std::array<int, 2> usage{0, 0};  // counts before the first request
  std::array<int, 2> resets{900, 86400};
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
  std::int64_t code_lifetime_seconds = 600;
  int commit_status = 200;  // 200 or 204
  int list_status = 200;    // 200, or 204: the transaction's list answers 204 without a body
  // Host (and port) written into resource-uri and the listed exercise addresses; empty: the
  // host the client addressed, with the HTTPS port. Without a port the HTTPS port is added.
  std::string api_host;
  // Host form of the listed exercise addresses: "" (as advertised), "bare" (without a leading
  // "www.") or "www" (with one).
  std::string listed_host_form;
  // The transactional routes are gone after this many successful commits (0: from the start).
  std::optional<int> transactions_removed_after_commits;
  int transactions_removed_status = 404;  // what POST create answers then (404 or 410)
  FitShape fit_shape = FitShape::simple;  // the records of every FIT file served
  // The sim's wall clock at start (Unix seconds); none: the real time.
  std::optional<std::int64_t> now_unix;

  const UserSpec* signing_in_user() const;
};

constexpr std::size_t default_fit_size = 8192;

// The scenario used without a file: one unregistered user with three exercises.
Scenario default_scenario();
// Throws ScenarioError naming the offending member.
Scenario parse_scenario(std::string_view json_text);
Scenario load_scenario_file(const std::string& path);

// Parses "YYYY-MM-DDTHH:MM:SS[.fff]Z" into Unix seconds.
std::optional<std::int64_t> parse_utc_time(std::string_view text);

// The body of the control route that adds exercises: {"count":N, "fit_size":..,
// "has_fit":.., "uploaded_days_ago":..} or {"exercises":[...as in a user...], defaults...}.
std::vector<ExerciseSpec> parse_added_exercises(std::string_view json_text);

extern const char* const scenario_help;

}  // namespace flow_sim
