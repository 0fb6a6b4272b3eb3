#include "simulator.h"

namespace flow_sim {

std::string api_base_for(const Request& request, int https_port) {
  std::string host = request.header("Host").value_or("");
  host = host.substr(0, host.find(':'));
  const bool plain = !host.empty() && host.find_first_not_of(
                                          "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                          "0123456789.-") == std::string::npos;
  return "https://" + (plain ? host : std::string("localhost")) + ":" + std::to_string(https_port);
}

Response fault_response(const FaultSpec& fault) {
  Response r;
  r.status = fault.status.value_or(500);
  if (!fault.body.empty()) {
    r.body = fault.body;
    r.set_header("Content-Type", fault.body.front() == '{' ? "application/json;charset=UTF-8"
                                                           : "text/plain;charset=UTF-8");
  } else if (r.status >= 400) {
    r = error_response(r.status, "simulated fault");
  }
  for (const auto& [name, value] : fault.headers) r.set_header(name, value);
  return r;
}

Simulator::Simulator(Scenario scenario, std::uint64_t seed, Clock clock,
                     std::shared_ptr<Journal> journal)
    : scenario_(std::move(scenario)),
      seed_(seed),
      clock_(std::move(clock)),
      journal_(std::move(journal)) {
  reset();
}

void Simulator::reset() {
  service_ = std::make_unique<Service>(scenario_, seed_, clock_);
  faults_ = std::make_unique<FaultPlan>(scenario_.faults);
  rate_ = std::make_unique<RateLimiter>(scenario_.rate_limit);
}

Response Simulator::control(const Request& request) {
  const std::string path = request.path();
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
  std::lock_guard lock(mutex_);
  const std::string path = request.path();
  if (path.starts_with("/_sim/")) return control(request);

  const auto route = classify(request.method, path);
  const auto endpoint = route ? std::optional(route->endpoint) : std::nullopt;
  Response limits;
  const bool limited = rate_->count(endpoint, request.method, path, limits);
  const auto fault = faults_->select(endpoint, request.method, path);

  Response response;
  if (limited) {
    response = error_response(429, "rate limit exceeded");
  } else if (fault && (fault->status || fault->drop)) {
    // Status and drop stand in for the service: it never sees the request.
    response = fault_response(*fault);
  } else if (route) {
    response = service_->answer(request, *route, listener.api_base);
  } else if (request.method == "GET" && path.starts_with("/confirm/")) {
    // Stands in for the confirmation page the plug-in's listener sends the browser to.
    response.set_header("Content-Type", "text/plain;charset=UTF-8");
    response.body = "confirmation: " + request.query() + "\n";
  } else {
    response = error_response(404, "not found");
  }
  for (auto& [n, v] : limits.headers) response.set_header(n, v);
  if (fault && !limited) {
    response.delay_ms += fault->delay_ms;
    if (fault->drop)
      response.delivery = Delivery::drop;
    else if (fault->truncate)
      response.delivery = Delivery::truncate;
  }
  journal_->record(listener.name, request, response);
  return response;
}

}  // namespace flow_sim
