// The service's answers as a client sees them, without sockets.
#include "simulator.h"

#include <algorithm>

#include "fit_file.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace flow_sim {
namespace {

using nlohmann::json;

constexpr const char* base = "https://localhost:4443";

Request request(std::string method, std::string target, HeaderLines headers = {},
                std::string body = {}) {
  return Request{std::move(method), std::move(target), "HTTP/1.1", std::move(headers),
                 std::move(body)};
}

HeaderLines bearer(const std::string& token) { return {{"Authorization", "Bearer " + token}}; }

std::optional<std::string> location_of(const Response& r) {
  for (const auto& [n, v] : r.headers)
    if (n == "Location") return v;
  return std::nullopt;
}

struct Sim {
  explicit Sim(const std::string& scenario_json)
      : journal(std::make_shared<Journal>("")),
        sim(
            parse_scenario(scenario_json), 1, [] { return std::int64_t{0}; }, journal) {}
  Response operator()(const Request& r) { return sim.handle(r, Listener{"https", base}); }
  std::shared_ptr<Journal> journal;
  Simulator sim;
};

constexpr const char* authorize_target =
    "/oauth2/authorization?client_id=cid&response_type=code&scope=accesslink.read_all";

Request token_request(const std::string& code,
                      std::string credentials = "Basic Y2lkOnNlY3JldA==" /* cid:secret */,
                      std::string content_type = "application/x-www-form-urlencoded") {
  return request(
      "POST", "/v2/oauth2/token",
      {{"Authorization", std::move(credentials)}, {"Content-Type", std::move(content_type)}},
      "grant_type=authorization_code&code=" + code);
}

TEST(Authorization, RedirectsPerConsentWithStateAndScope) {
  const struct {
    const char* scenario;
    const char* query_extra;
    const char* expected_prefix;
    const char* expected_suffix;
  } cases[] = {
      {R"({"client":{"id":"cid"}})", "", "http://localhost:8889/?code=", ""},
      {R"({"client":{"id":"cid"}})", "&state=a%20b",
       "http://localhost:8889/?code=", "&state=a%20b"},
      {R"({"client":{"id":"cid"},"append_scope":true})", "&state=s",
       "http://localhost:8889/?code=", "&state=s&scope=accesslink.read_all"},
      {R"({"client":{"id":"cid"},"consent":"deny","append_scope":true})", "&state=s",
       "http://localhost:8889/?error=access_denied&state=s", ""},
      {R"({"client":{"id":"cid"},"consent":"deny","denial_error":"server_error",
           "redirect_uri":"http://localhost:9/cb"})",
       "", "http://localhost:9/cb?error=server_error", ""},
  };
  for (const auto& c : cases) {
    Sim sim(c.scenario);
    const Response r = sim(request("GET", std::string(authorize_target) + c.query_extra));
    EXPECT_EQ(r.status, 302) << c.scenario;
    const std::string location = location_of(r).value_or("");
    EXPECT_TRUE(location.starts_with(c.expected_prefix)) << location;
    EXPECT_TRUE(location.ends_with(c.expected_suffix)) << location;
  }
  Sim sim(R"({"client":{"id":"cid"}})");
  EXPECT_EQ(sim(request("GET", "/oauth2/authorization?client_id=other&response_type=code")).status,
            400);
  EXPECT_EQ(sim(request("GET", "/oauth2/authorization?client_id=cid&response_type=token")).status,
            400);
}

TEST(Authorization, AskingPageCarriesTheStateAndItsFormDecides) {
  Sim sim(R"({"client":{"id":"cid"},"consent":"ask"})");
  const Response page = sim(request("GET", std::string(authorize_target) + "&state=a%2Fb"));
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find(R"(<form id="consent" method="post" action="/oauth2/authorization">)"),
            std::string::npos);
  EXPECT_NE(page.body.find(R"(<input type="hidden" name="state" value="a%2Fb">)"),
            std::string::npos)
      << page.body;
  EXPECT_NE(page.body.find(R"(name="decision" value="approve")"), std::string::npos);
  EXPECT_NE(page.body.find(R"(name="decision" value="deny")"), std::string::npos);

  // The browser posts the hidden fields form-encoded; the state goes back as it was sent.
  const auto post = [&](const std::string& body) {
    return sim(request("POST", "/oauth2/authorization",
                       {{"Content-Type", "application/x-www-form-urlencoded"}}, body));
  };
  const Response approved = post("client_id=cid&state=a%252Fb&decision=approve");
  EXPECT_EQ(approved.status, 302);
  const std::string location = location_of(approved).value_or("");
  EXPECT_TRUE(location.starts_with("http://localhost:8889/?code=")) << location;
  EXPECT_TRUE(location.ends_with("&state=a%2Fb")) << location;
  EXPECT_EQ(location_of(post("client_id=cid&state=s&decision=deny")).value_or(""),
            "http://localhost:8889/?error=access_denied&state=s");
  EXPECT_EQ(post("client_id=other&state=s&decision=approve").status, 400);
  EXPECT_EQ(post("client_id=cid&state=s").status, 400);
}

std::string code_from(const Response& r) {
  const std::string location = location_of(r).value_or("");
  const auto at = location.find("code=");
  return at == std::string::npos ? "" : location.substr(at + 5, location.find('&', at) - at - 5);
}

TEST(TokenEndpoint, ExchangesACodeOnceWithTheClientsCredentials) {
  Sim sim(R"({"client":{"id":"cid","secret":"secret"},"expires_in":31535999,
              "users":[{"user_id":4711}]})");
  const std::string code = code_from(sim(request("GET", authorize_target)));
  ASSERT_FALSE(code.empty());

  const struct {
    Request req;
    int status;
    const char* error;
  } refused[] = {
      {token_request(code, "Basic Y2lkOndyb25n"), 401, "invalid_client"},
      {token_request(code, "Bearer Y2lkOnNlY3JldA=="), 401, "invalid_client"},
      {token_request(code, "Basic Y2lkOnNlY3JldA==", "application/json"), 400, "invalid_request"},
      {token_request("nope"), 400, "invalid_grant"},
  };
  for (const auto& c : refused) {
    const Response r = sim(c.req);
    EXPECT_EQ(r.status, c.status) << c.error;
    EXPECT_EQ(json::parse(r.body)["error"], c.error);
  }
  const Response ok = sim(token_request(code));
  ASSERT_EQ(ok.status, 200) << ok.body;
  const json body = json::parse(ok.body);
  EXPECT_EQ(body["token_type"], "bearer");
  EXPECT_EQ(body["expires_in"], 31535999);
  EXPECT_EQ(body["x_user_id"], 4711);
  EXPECT_TRUE(body["access_token"].is_string());
  EXPECT_EQ(sim(token_request(code)).status, 400) << "a code works once";

  EXPECT_EQ(sim(request("GET", "/v3/users/4711", bearer(body["access_token"]))).status, 204);
}

// Each row: request, expected status, and a check on the body when not empty.
TEST(AccessLink, UsersAndTransactionsLifecycle) {
  Sim sim(R"({"users":[
      {"user_id":5,"token":"t5","exercises":[{"size":500},{"size":600,"has_fit":false}]},
      {"user_id":6,"token":"t6","consents":false},
      {"user_id":7,"token":"t7","registered":true,"member_id":"M7"}]})");
  const std::string tx = "/v3/users/5/exercise-transactions";
  const struct {
    Request req;
    int status;
    const char* body_key;
    json body_value;
  } steps[] = {
      {request("GET", "/v3/users/5"), 401, "error", "invalid_token"},
      {request("GET", "/v3/users/5", bearer("unknown")), 401, "error", "invalid_token"},
      {request("GET", "/v3/users/5", bearer("t5")), 204, nullptr, nullptr},
      {request("GET", "/v3/users/7", bearer("t7")), 200, "member-id", "M7"},
      {request("GET", "/v3/users/7", bearer("t5")), 403, "error", "user does not match the token"},
      {request("POST", tx, bearer("t5")), 403, "error", "user not registered"},
      {request("POST", "/v3/users", bearer("t5"), "{\"member-id\""), 400, "error",
       "member-id missing"},
      {request("POST", "/v3/users", bearer("t6"), R"({"member-id": "{M6}"})"), 403, "error",
       "consents missing"},
      {request("POST", "/v3/users", bearer("t5"), R"({"member-id": "{M5}"})"), 200, "member-id",
       "{M5}"},
      {request("POST", "/v3/users", bearer("t5"), R"({"member-id": "{M5}"})"), 409, nullptr,
       nullptr},
      {request("GET", "/v3/users/5", bearer("t5")), 200, "polar-user-id", 5},
      {request("POST", tx, bearer("t5")), 201, "resource-uri", std::string(base) + tx + "/101"},
      {request("GET", tx + "/101", bearer("t5")), 200, "exercises",
       json::array({std::string(base) + tx + "/101/exercises/1000001",
                    std::string(base) + tx + "/101/exercises/1000002"})},
      {request("GET", tx + "/999", bearer("t5")), 404, nullptr, nullptr},
      {request("GET", tx + "/101/exercises/1000002/fit", bearer("t5")), 204, nullptr, nullptr},
      {request("GET", tx + "/101/exercises/1000003/fit", bearer("t5")), 404, nullptr, nullptr},
      {request("PUT", tx + "/999", bearer("t5")), 404, nullptr, nullptr},
      {request("PUT", tx + "/101", bearer("t5")), 200, nullptr, nullptr},
      {request("PUT", tx + "/101", bearer("t5")), 404, nullptr, nullptr},
      {request("POST", tx, bearer("t5")), 204, nullptr, nullptr},
      {request("DELETE", "/v3/users/5", bearer("t5")), 204, nullptr, nullptr},
      {request("GET", "/v3/users/5", bearer("t5")), 401, nullptr, nullptr},
      {request("GET", "/v3/users/7", bearer("t7")), 200, "member-id", "M7"},
      {request("GET", "/v3/nothing", bearer("t7")), 404, nullptr, nullptr},
  };
  int i = 0;
  for (const auto& s : steps) {
    const Response r = sim(s.req);
    EXPECT_EQ(r.status, s.status) << "step " << i << " " << s.req.method << " " << s.req.target;
    if (s.body_key) {
      EXPECT_EQ(json::parse(r.body)[s.body_key], s.body_value) << "step " << i << ": " << r.body;
    }
    if (r.status == 204) {
      EXPECT_EQ(r.body, "") << "step " << i;
    }
    ++i;
  }
}

TEST(AccessLink, FitIsTheGeneratedFileOfTheExercise) {
  Sim sim(R"({"users":[{"user_id":5,"token":"t5","registered":true,"exercises":[{"size":777}]}]})");
  ASSERT_EQ(sim(request("POST", "/v3/users/5/exercise-transactions", bearer("t5"))).status, 201);
  const Response r = sim(
      request("GET", "/v3/users/5/exercise-transactions/101/exercises/1000001/fit", bearer("t5")));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, make_fit_file(1000001, 1, 777));
}

TEST(Faults, ReplaceDelayOrCutTheServicesAnswer) {
  Sim sim(R"({"users":[{"user_id":5,"token":"t5","registered":true,"exercises":2}],
    "faults":[
      {"endpoint":"create_transaction","status":503,"times":1},
      {"endpoint":"list_exercises","drop":true,"times":1},
      {"endpoint":"get_fit","truncate":true,"delay_ms":30,"nth":2,"times":1},
      {"endpoint":"commit","status":500,"body":"{\"error\":\"later\"}","nth":1,"times":1}]})");
  const std::string tx = "/v3/users/5/exercise-transactions";
  const std::string fit = tx + "/101/exercises/1000001/fit";
  const struct {
    Request req;
    int status;
    Delivery delivery;
    int delay_ms;
  } steps[] = {
      {request("POST", tx, bearer("t5")), 503, Delivery::normal, 0},
      {request("POST", tx, bearer("t5")), 201, Delivery::normal,
       0},  // 101: the fault left no trace
      {request("GET", tx + "/101", bearer("t5")), 500, Delivery::drop, 0},
      {request("GET", tx + "/101", bearer("t5")), 200, Delivery::normal, 0},
      {request("GET", fit, bearer("t5")), 200, Delivery::normal, 0},
      {request("GET", fit, bearer("t5")), 200, Delivery::truncate, 30},
      {request("GET", fit, bearer("t5")), 200, Delivery::normal, 0},
      {request("PUT", tx + "/101", bearer("t5")), 500, Delivery::normal, 0},
      {request("PUT", tx + "/101", bearer("t5")), 200, Delivery::normal, 0},
  };
  int i = 0;
  for (const auto& s : steps) {
    const Response r = sim(s.req);
    EXPECT_EQ(r.status, s.status) << "step " << i;
    EXPECT_EQ(r.delivery, s.delivery) << "step " << i;
    EXPECT_EQ(r.delay_ms, s.delay_ms) << "step " << i;
    ++i;
  }
}

TEST(RateLimit, AnswersTooManyRequestsWithItsHeaders) {
  Sim sim(
      R"({"users":[{"user_id":5,"token":"t5"}],"rate_limit":{"after":1,"limit":1,"reset":60}})");
  EXPECT_EQ(sim(request("GET", "/v3/users/5", bearer("t5"))).status, 204);
  const Response r = sim(request("GET", "/v3/users/5", bearer("t5")));
  EXPECT_EQ(r.status, 429);
  const HeaderLines limit_headers(r.headers.end() - 3, r.headers.end());
  const HeaderLines expected{
      {"RateLimit-Usage", "2"}, {"RateLimit-Limit", "1"}, {"RateLimit-Reset", "60"}};
  EXPECT_EQ(limit_headers, expected);
}

TEST(Control, JournalListsServiceRequestsAndResetRestoresTheScenario) {
  Sim sim(R"({"users":[{"user_id":5,"token":"t5"}]})");
  ASSERT_EQ(sim(request("POST", "/v3/users", bearer("t5"), R"({"member-id":"m"})")).status, 200);
  ASSERT_EQ(sim(request("GET", "/v3/users/5", bearer("t5"))).status, 200);

  const Response journal = sim(request("GET", "/_sim/journal"));
  EXPECT_EQ(journal.status, 200);
  EXPECT_EQ(journal.body, sim.journal->text());
  const auto first_line = journal.body.substr(0, journal.body.find('\n'));
  EXPECT_EQ(json::parse(first_line)["target"], "/v3/users");
  EXPECT_EQ(std::count(journal.body.begin(), journal.body.end(), '\n'), 2)
      << "control requests stay out of the journal";

  EXPECT_EQ(sim(request("POST", "/_sim/reset")).status, 204);
  EXPECT_EQ(sim(request("GET", "/v3/users/5", bearer("t5"))).status, 204) << "registration undone";
}

TEST(ApiBase, UsesTheAddressedHostWithTheHttpsPort) {
  const struct {
    const char* host;
    const char* base;
  } cases[] = {{"localhost:8443", "https://localhost:4443"},
               {"127.0.0.1", "https://127.0.0.1:4443"},
               {"", "https://localhost:4443"},
               {"[::1]:8443", "https://localhost:4443"},
               {"evil/x:1", "https://localhost:4443"}};
  for (const auto& c : cases) {
    Request r = request("GET", "/");
    if (*c.host) r.headers = {{"Host", c.host}};
    EXPECT_EQ(api_base_for(r, 4443), c.base) << c.host;
  }
}

}  // namespace
}  // namespace flow_sim
