/*
 * Routes each request through the simulator's layers under one mutex: /_sim/ control routes first,
 * then the rate limiter, then a fault chosen for the endpoint, then the service, and finally the
 * journal, which records each answer handle builds outside the control routes. The service, fault
 * plan and rate limiter are rebuilt together by reset from the fixed scenario, seed and clock, so
 * POST /_sim/reset returns every user and counter to the scenario's start. A fault's delivery
 * options (delay, drop, truncate, framing, stall) are attached to whatever answer was chosen,
 * unless the request was rate limited.
 */
#include "simulator.h"

#include <algorithm>
#include <charconv>

#include <nlohmann/json.hpp>

#include "fit_file.h"

namespace flow_sim {

std::string api_base_for(const Request& request, int https_port) {
  std::string host = request.header("Host").value_or("");
  host = host.substr(0, host.find(':'));
  const bool plain = !host.empty() && host.find_first_not_of(
                                          "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                          "0123456789.-") == std::string::npos;
  return "https://" + (plain ? host : std::string("localhost")) + ":" + std::to_string(https_port);
}

// Without a status the fault answers 500. A body starting with '{' is labelled JSON and any other
// body plain text; with no body, statuses from 400 up get the standard error body, while lower
// ones such as a 302 stay empty. Location and the fault's headers are set after that replacement,
// so they survive it.
Response fault_response(const FaultSpec& fault, const std::string& elsewhere_base) {
  Response r;
  r.status = fault.status.value_or(500);
  if (!fault.body.empty()) {
    r.body = fault.body;
    r.set_header("Content-Type", fault.body.front() == '{' ? "application/json;charset=UTF-8"
                                                           : "text/plain;charset=UTF-8");
  } else if (r.status >= 400) {
    r = error_response(r.status, "simulated fault");
  }
  if (!fault.redirect_to.empty()) r.set_header("Location", elsewhere_base + fault.redirect_to);
  for (const auto& [name, value] : fault.headers) {
    std::string v = value;
    // Replaces every "{elsewhere}" occurrence, which is 11 characters long, with the base.
    for (auto at = v.find("{elsewhere}"); at != std::string::npos; at = v.find("{elsewhere}"))
      v.replace(at, 11, elsewhere_base);
    r.set_header(name, v);
  }
  return r;
}

Simulator::Simulator(Scenario scenario, std::uint64_t seed, Clock clock,
                     std::shared_ptr<Journal> journal)
    : scenario_(std::move(scenario)),
      seed_(seed),
      clock_(std::move(clock)),
      journal_(std::move(journal)) {
  // Builds the first service, fault plan and rate limiter; handle needs all three to exist.
  reset();
}

// Drops all users, codes, tokens and fault and rate-limit state by building fresh objects from the
// unchanged scenario and seed; the journal is kept.
void Simulator::reset() {
  service_ = std::make_unique<Service>(scenario_, seed_, clock_);
  faults_ = std::make_unique<FaultPlan>(scenario_.faults);
  rate_ = std::make_unique<RateLimiter>(scenario_.rate_limit);
}

// Answers the control route for a user's exercises. POST adds those parsed from the body and
// answers 201 listing only the new ones; GET answers 200 with all of them. A body that does not
// parse gives 400, and an unknown user gives 404.
Response Simulator::user_exercises(const Request& request, std::uint64_t user_id) {
  ServiceState& state = service_->state();
  if (!state.user(user_id)) return error_response(404, "no such user");
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  std::vector<Exercise> shown;
  if (request.method == "POST") {
    try {
      shown = state.add_exercises(user_id, parse_added_exercises(request.body));
    } catch (const ScenarioError& e) {
      return error_response(400, e.what());
    }
  } else {
    shown = state.user(user_id)->exercises;
  }
  const std::int64_t now = state.wall_now();
  for (const auto& e : shown) {
    const FitIdentity fit = fit_identity(e.id, seed_);
    nlohmann::ordered_json j;
    j["exercise_id"] = e.id;
    j["id"] = e.hashed_id;
    j["has_fit"] = e.has_fit;
    // A listed size smaller than min_fit_size is raised to it, and the size is 0 when the exercise
    // has no FIT file.
    j["fit_size"] = e.has_fit ? std::max(e.fit_size, min_fit_size) : 0;
    j["fit_serial_number"] = fit.serial_number;
    j["fit_time_created"] = fit.time_created;
    j["upload_unix"] = e.upload_unix;
    j["committed"] = e.committed;
    // The same 30-day test as recent_exercises, against the sim's wall clock: an exercise uploaded
    // exactly 30 days ago is not recent.
    j["recent"] = now - e.upload_unix < recent_window_seconds;
    list.push_back(j);
  }
  return json_response(request.method == "POST" ? 201 : 200, list.dump());
}

// Control routes skip the rate limiter and faults and are not journaled.
Response Simulator::control(const Request& request, const Listener& listener) {
  const std::string path = request.path();
  if (path.starts_with("/_sim/users/")) {
    // /_sim/users/{uid}/exercises: on the plain HTTP port only.
    if (listener.name != "http") return error_response(404, "control route on the HTTP port only");
    // Skips "/_sim/users/" (12 characters), leaving "{uid}/exercises".
    std::string_view rest = std::string_view(path).substr(12);
    const auto slash = rest.find('/');
    std::uint64_t uid = 0;
    const auto id = rest.substr(0, slash);
    const auto [p, ec] = std::from_chars(id.data(), id.data() + id.size(), uid);
    // The id must be all digits up to the slash and the rest exactly "/exercises"; e.g.
    // "/_sim/users/31x/exercises" or "/_sim/users/31/exercises/" give 404.
    if (slash == std::string_view::npos || ec != std::errc() || p != id.data() + id.size() ||
        rest.substr(slash) != "/exercises" || (request.method != "GET" && request.method != "POST"))
      return error_response(404, "unknown control request");
    return user_exercises(request, uid);
  }
  if (request.method == "GET" && path == "/_sim/journal") {
    Response r;
    r.set_header("Content-Type", "application/x-ndjson");
    r.body = journal_->text();
    return r;
  }
  if (request.method == "POST" && path == "/_sim/reset") {
    reset();
    return empty_response(204);
  }
  return error_response(404, "unknown control request");
}

Response Simulator::handle(const Request& request, const Listener& listener) {
  // One lock serialises every request, so the service, limiter and fault plan see requests one at
  // a time.
  std::lock_guard lock(mutex_);
  const std::string path = request.path();
  if (path.starts_with("/_sim/")) return control(request, listener);

  const auto route = classify(request.method, path);
  const auto endpoint = route ? std::optional(route->endpoint) : std::nullopt;
  Response limits;
  // Both the limiter and the fault plan are consulted for every request, whether or not either
  // ends up deciding the answer; limits receives headers to copy onto the answer.
  const bool limited = rate_->count(endpoint, request.method, path, limits);
  const auto fault = faults_->select(endpoint, request.method, path);

  Response response;
  if (limited) {
    response = error_response(429, "rate limit exceeded");
  } else if (fault && (fault->status || fault->drop)) {
    // Status and drop stand in for the service: it never sees the request.
    response = fault_response(*fault, listener.elsewhere_base);
  } else if (route) {
    response = service_->answer(request, *route, listener.api_base);
  } else if (request.method == "GET" && path.starts_with("/confirm/")) {
    // Stands in for the confirmation page the plug-in's listener sends the browser to.
    response.set_header("Content-Type", "text/plain;charset=UTF-8");
    response.body = "confirmation: " + request.query() + "\n";
  } else {
    response = error_response(404, "not found");
  }
  // Rate-limit headers go on every answer, faults and 404s included.
  for (auto& [n, v] : limits.headers) response.set_header(n, v);
  // A rate-limited answer is sent as is, without the fault's delay, drop, truncation, framing or
  // stall.
  if (fault && !limited) {
    response.delay_ms += fault->delay_ms;
    if (fault->drop)
      response.delivery = Delivery::drop;
    else if (fault->truncate)
      response.delivery = Delivery::truncate;
    if (!fault->framing.empty()) response.framing = *framing_from_name(fault->framing);
    response.stall_body_ms += fault->stall_body_ms;
  }
  journal_->record(listener.name, request, response);
  return response;
}

// Answers 200 echoing method and target, and journals it under listener and server "elsewhere"; it
// takes no lock and never consults faults or limits.
Response Simulator::elsewhere(const Request& request) {
  Response r;
  r.set_header("Content-Type", "text/plain;charset=UTF-8");
  r.body = "elsewhere: " + request.method + " " + request.target + "\n";
  journal_->record("elsewhere", request, r, "elsewhere");
  return r;
}

}  // namespace flow_sim
