// The service's answers: authorization page, token endpoint and the AccessLink operations.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "endpoint.h"
#include "http_message.h"
#include "scenario.h"
#include "service_state.h"

namespace flow_sim {

// One entry of GET /v3/exercises; `base` prefixes polar_user; `shape`, of the FIT files.
nlohmann::ordered_json exercise_summary(const Exercise& e, const User& user, std::uint64_t seed,
                                        const std::string& base, FitShape shape = FitShape::simple);
// The same as a transaction's exercise answers it: names with "-", the id a number.
nlohmann::ordered_json transaction_exercise(const Exercise& e, const User& user, std::uint64_t seed,
                                            const std::string& base, FitShape shape = FitShape::simple);

class Service {
 public:
  Service(Scenario scenario, std::uint64_t seed, Clock clock);

  // `api_base` ("https://host:port") prefixes the exercise addresses in transaction lists.
  Response answer(const Request& request, const Route& route, const std::string& api_base);

  const ServiceState& state() const { return state_; }
  ServiceState& state() { return state_; }
  std::uint64_t seed() const { return seed_; }

 private:
  Response authorize(const Request& request);
  Response decide(const std::string& client_id, bool approve,
                  const std::optional<std::string>& raw_state);
  Response token(const Request& request);
  Response api(const Request& request, const Route& route, const std::string& api_base);
  Response user_object(const User& user) const;
  // The API operations, one each, after the token has named the user.
  Response register_user(const Request& request, std::uint64_t user_id);
  Response create_transaction(const User& user, const std::string& api_base);
  Response list_exercises(const User& user, std::uint64_t transaction_id,
                          const std::string& api_base);
  Response get_fit(const User& user, std::uint64_t transaction_id, std::uint64_t exercise_id);
  Response recent_exercises(const User& user, const std::string& api_base) const;
  Response recent_fit(const User& user, const std::string& hashed_id) const;
  Response fit_answer(const Exercise& e) const;
  bool transactions_removed() const;
  // The base written into resource-uri (the scenario's api_host, else the addressed one).
  std::string advertised_base(const std::string& api_base) const;
  // The base of the listed exercise addresses: the advertised one in the scenario's form.
  std::string listed_base(const std::string& api_base) const;
  static std::string transaction_uri(const User& user, std::uint64_t transaction_id,
                                     const std::string& api_base);

  Scenario scenario_;
  std::uint64_t seed_;
  ServiceState state_;
};

}  // namespace flow_sim
