// The service's answers as a client sees them, without sockets.
#include "simulator.h"

#include <algorithm>
#include <set>

#include "fit_file.h"
#include "service_state.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace flow_sim {
namespace {

using nlohmann::json;

// Base that the simulated API listener advertises; absolute URIs such as resource-uri and listed
// exercise addresses are expected to start with it unless a scenario sets api_host or
// listed_host_form.
constexpr const char* base = "https://localhost:4443";

// Builds a request with the protocol version fixed to HTTP/1.1, so tests only name the method,
// target, headers and body they care about.
Request request(std::string method, std::string target, HeaderLines headers = {},
                std::string body = {}) {
  return Request{std::move(method), std::move(target), "HTTP/1.1", std::move(headers),
                 std::move(body)};
}

HeaderLines bearer(const std::string& token) { return {{"Authorization", "Bearer " + token}}; }

// Returns the value of the first Location header, or nullopt when there is none; callers use
// value_or("") so a missing redirect fails the string comparison instead of throwing.
std::optional<std::string> location_of(const Response& r) {
  for (const auto& [n, v] : r.headers)
    if (n == "Location") return v;
  return std::nullopt;
}

// Base of the second server that redirect faults point at; the Faults test expects every Location
// it builds to start with this value.
constexpr const char* elsewhere = "https://localhost:4999";

// Wraps a Simulator with a clock the test moves by hand and a journal the test can read back;
// members initialize in declaration order, so now and journal exist before sim is built with them.
struct Sim {
  // The clock lambda captures this and reads now on each call, so raising sim.now between requests
  // ages codes and exercises without any sleeping.
  explicit Sim(const std::string& scenario_json)
      : journal(std::make_shared<Journal>("")),
        sim(
            parse_scenario(scenario_json), 1, [this] { return now; }, journal) {}
  // Sends a request as if it arrived on the HTTPS listener, where the service routes live; control
  // routes under /_sim/users answer 404 here.
  Response operator()(const Request& r) {
    return sim.handle(r, Listener{"https", base, elsewhere});
  }
  // A request to the plain HTTP port (where the /_sim/users control routes live).
  Response http(const Request& r) { return sim.handle(r, Listener{"http", base, elsewhere}); }
  // Starts at 0, so every wait in the tests is an offset from the scenario's start.
  std::int64_t now = 0;  // the sim's monotonic clock, seconds
  std::shared_ptr<Journal> journal;
  Simulator sim;
};

// Authorization request with the client_id the scenarios register and response_type=code; the
// tests append &state=... to it.
constexpr const char* authorize_target =
    "/oauth2/authorization?client_id=cid&response_type=code&scope=accesslink.read_all";

// Defaults form a token request the scenario client accepts; each refused case changes exactly one
// argument so the error names that one fault.
Request token_request(const std::string& code,
                      std::string credentials = "Basic Y2lkOnNlY3JldA==" /* cid:secret */,
                      std::string content_type = "application/x-www-form-urlencoded") {
  return request(
      "POST", "/v2/oauth2/token",
      {{"Authorization", std::move(credentials)}, {"Content-Type", std::move(content_type)}},
      "grant_type=authorization_code&code=" + code);
}

// Each case pairs a scenario with extra query text and the exact redirect; the issued code is
// checked for form and then replaced by {CODE}, since its value differs per run.
TEST(Authorization, RedirectsPerConsentWithStateAndScope) {
  // "{CODE}" stands for the issued code: 32 lowercase hex digits.
  const struct {
    const char* scenario;
    const char* query_extra;
    const char* expected;
  } cases[] = {
      {R"({"client":{"id":"cid"}})", "", "http://localhost:8889/?code={CODE}"},
      {R"({"client":{"id":"cid"}})", "&state=a%20b", "http://localhost:8889/?code={CODE}&state=a%20b"},
      {R"({"client":{"id":"cid"},"append_scope":true})", "&state=s",
       "http://localhost:8889/?code={CODE}&state=s&scope=accesslink.read_all"},
      {R"({"client":{"id":"cid"},"consent":"deny","append_scope":true})", "&state=s",
       "http://localhost:8889/?error=access_denied&state=s"},
      {R"({"client":{"id":"cid"},"consent":"deny","denial_error":"server_error",
           "redirect_uri":"http://localhost:9/cb"})",
       "", "http://localhost:9/cb?error=server_error"},
  };
  // A fresh Sim per case, so a code issued in one case cannot leak into another.
  for (const auto& c : cases) {
    Sim sim(c.scenario);
    const Response r = sim(request("GET", std::string(authorize_target) + c.query_extra));
    EXPECT_EQ(r.status, 302) << c.scenario;
    // An empty location finds no "code=" and then fails the final comparison, which reports a
    // missing redirect.
    std::string location = location_of(r).value_or("");
    const auto at = location.find("code=");
    // Denied requests carry error= instead of code=, so the normalization step only runs when a
    // code was issued.
    if (at != std::string::npos) {
      // Takes the 32 characters after "code="; any character outside lowercase hex fails the next
      // check.
      const std::string code = location.substr(at + 5, 32);
      EXPECT_EQ(code.find_first_not_of("0123456789abcdef"), std::string::npos) << location;
      location.replace(at + 5, 32, "{CODE}");
    }
    EXPECT_EQ(location, c.expected);
  }
  // An unknown client_id or a response_type other than code is answered with 400 directly, not
  // with a redirect to the client.
  Sim sim(R"({"client":{"id":"cid"}})");
  EXPECT_EQ(sim(request("GET", "/oauth2/authorization?client_id=other&response_type=code")).status,
            400);
  EXPECT_EQ(sim(request("GET", "/oauth2/authorization?client_id=cid&response_type=token")).status,
            400);
}

// With consent "ask" the service answers with an HTML form instead of redirecting; the form's
// hidden fields carry the request back, and the posted decision chooses between code and error.
TEST(Authorization, AskingPageCarriesTheStateAndItsFormDecides) {
  Sim sim(R"({"client":{"id":"cid"},"consent":"ask"})");
  const Response page = sim(request("GET", std::string(authorize_target) + "&state=a%2Fb"));
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find(R"(<form id="consent" method="post" action="/oauth2/authorization">)"),
            std::string::npos);
  // The state stays percent-encoded inside the page, so a%2Fb shows as typed in the query.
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
  // Form encoding turns %25 into %, so a%252Fb decodes to a%2Fb, the state the page showed; the
  // redirect must carry it back unchanged.
  const Response approved = post("client_id=cid&state=a%252Fb&decision=approve");
  EXPECT_EQ(approved.status, 302);
  const std::string location = location_of(approved).value_or("");
  // The location must be exactly the expected redirect plus a 32-character code.
  ASSERT_EQ(location.size(), std::string("http://localhost:8889/?code=&state=a%2Fb").size() + 32)
      << location;
  // The first 28 characters run up to and including "code=" and the code fills positions 28 to 59,
  // so joining the parts around it must give the redirect without its code.
  EXPECT_EQ(location.substr(0, 28) + location.substr(60), "http://localhost:8889/?code=&state=a%2Fb");
  EXPECT_EQ(location_of(post("client_id=cid&state=s&decision=deny")).value_or(""),
            "http://localhost:8889/?error=access_denied&state=s");
  // A posted decision with a wrong client_id, or with no decision field at all, gets 400 rather
  // than a redirect.
  EXPECT_EQ(post("client_id=other&state=s&decision=approve").status, 400);
  EXPECT_EQ(post("client_id=cid&state=s").status, 400);
}

// Cuts the code out of a redirect: with "code=abc&state=s" the length is find('&') - at - 5 = 3;
// with no '&' find returns npos, the length is huge and substr takes the rest of the string; with
// no "code=" it returns "".
std::string code_from(const Response& r) {
  const std::string location = location_of(r).value_or("");
  const auto at = location.find("code=");
  return at == std::string::npos ? "" : location.substr(at + 5, location.find('&', at) - at - 5);
}

// One code exchanged against wrong credentials, wrong content types and a wrong code, then
// correctly once, then again.
TEST(TokenEndpoint, ExchangesACodeOnceWithTheClientsCredentials) {
  Sim sim(R"({"client":{"id":"cid","secret":"secret"},"expires_in":31535999,
              "users":[{"user_id":4711}]})");
  const std::string code = code_from(sim(request("GET", authorize_target)));
  ASSERT_FALSE(code.empty());

  // Each refused request has to leave the code unused, because the exchange at the end of this
  // test still succeeds with the same code.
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
  // expires_in comes from the scenario unchanged, and x_user_id names the scenario's only user.
  EXPECT_EQ(body["expires_in"], 31535999);
  EXPECT_EQ(body["x_user_id"], 4711);
  EXPECT_TRUE(body["access_token"].is_string());
  EXPECT_EQ(sim(token_request(code)).status, 400) << "a code works once";

  // The issued token authorizes that user's route; 204 is the answer for a user who exists but has
  // not registered.
  EXPECT_EQ(sim(request("GET", "/v3/users/4711", bearer(body["access_token"]))).status, 204);
}

// Each row: request, expected status, and a check on the body when not empty.
TEST(AccessLink, UsersAndTransactionsLifecycle) {
  // User 5 has two exercises, the second without a FIT file; user 6 has not given consents; user 7
  // starts registered with a member id.
  Sim sim(R"({"users":[
      {"user_id":5,"token":"t5","exercises":[{"size":500},{"size":600,"has_fit":false}]},
      {"user_id":6,"token":"t6","consents":false},
      {"user_id":7,"token":"t7","registered":true,"member_id":"M7"}]})");
  // Transaction and exercise ids come from counters that start at 101 and 1000001, as the expected
  // URIs in the rows show.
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
  // The step index only labels failure messages.
  int i = 0;
  for (const auto& s : steps) {
    const Response r = sim(s.req);
    EXPECT_EQ(r.status, s.status) << "step " << i << " " << s.req.method << " " << s.req.target;
    if (s.body_key) {
      EXPECT_EQ(json::parse(r.body)[s.body_key], s.body_value) << "step " << i << ": " << r.body;
    }
    // Any 204 must come with an empty body, whatever route produced it.
    if (r.status == 204) {
      EXPECT_EQ(r.body, "") << "step " << i;
    }
    ++i;
  }
}

// The FIT bytes served for an exercise must equal make_fit_file called with the exercise id, 1 and
// the scenario's size, so a client can check content and not just status.
TEST(AccessLink, FitIsTheGeneratedFileOfTheExercise) {
  Sim sim(R"({"users":[{"user_id":5,"token":"t5","registered":true,"exercises":[{"size":777}]}]})");
  ASSERT_EQ(sim(request("POST", "/v3/users/5/exercise-transactions", bearer("t5"))).status, 201);
  const Response r = sim(
      request("GET", "/v3/users/5/exercise-transactions/101/exercises/1000001/fit", bearer("t5")));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, make_fit_file(1000001, 1, 777));
}

// Each fault names an endpoint; nth picks which call to that endpoint it hits, counting from 1,
// and times limits how often it fires, so later calls answer normally.
TEST(Faults, ReplaceDelayOrCutTheServicesAnswer) {
  // "exercises":2 creates two default exercises; the fit URL below uses the first of them.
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

// With after 1 and limit 1 the first request passes and the second gets 429.
TEST(RateLimit, AnswersTooManyRequestsWithItsHeaders) {
  Sim sim(
      R"({"users":[{"user_id":5,"token":"t5"}],"rate_limit":{"after":1,"limit":1,"reset":60}})");
  EXPECT_EQ(sim(request("GET", "/v3/users/5", bearer("t5"))).status, 204);
  const Response r = sim(request("GET", "/v3/users/5", bearer("t5")));
  EXPECT_EQ(r.status, 429);
  // The check takes the last three headers, so the rate limit headers must come last and in this
  // order.
  const HeaderLines limit_headers(r.headers.end() - 3, r.headers.end());
  const HeaderLines expected{
      {"RateLimit-Usage", "2"}, {"RateLimit-Limit", "1"}, {"RateLimit-Reset", "60"}};
  EXPECT_EQ(limit_headers, expected);
}

// The journal holds one JSON line per service request; control requests are left out, and reset
// puts users back to the scenario's initial state.
TEST(Control, JournalListsServiceRequestsAndResetRestoresTheScenario) {
  Sim sim(R"({"users":[{"user_id":5,"token":"t5"}]})");
  ASSERT_EQ(sim(request("POST", "/v3/users", bearer("t5"), R"({"member-id":"m"})")).status, 200);
  ASSERT_EQ(sim(request("GET", "/v3/users/5", bearer("t5"))).status, 200);

  const Response journal = sim(request("GET", "/_sim/journal"));
  EXPECT_EQ(journal.status, 200);
  // The control route serves the same text that the shared Journal object holds.
  EXPECT_EQ(journal.body, sim.journal->text());
  const auto first_line = journal.body.substr(0, journal.body.find('\n'));
  EXPECT_EQ(json::parse(first_line)["target"], "/v3/users");
  // Two lines, one per /v3 request, so reading the journal did not add itself.
  EXPECT_EQ(std::count(journal.body.begin(), journal.body.end(), '\n'), 2)
      << "control requests stay out of the journal";

  EXPECT_EQ(sim(request("POST", "/_sim/reset")).status, 204);
  // Before reset this user was registered and answered 200; after reset the same request is back
  // to the unregistered answer 204.
  EXPECT_EQ(sim(request("GET", "/v3/users/5", bearer("t5"))).status, 204) << "registration undone";
}

// api_base_for keeps the host named in the Host header, drops its port and puts the given HTTPS
// port in its place; a missing, IPv6 bracketed or malformed host falls back to localhost.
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
    // An empty host in the table means the request carries no Host header at all.
    if (*c.host) r.headers = {{"Host", c.host}};
    EXPECT_EQ(api_base_for(r, 4443), c.base) << c.host;
  }
}

std::string header_of(const Response& r, std::string_view name) {
  for (const auto& [n, v] : r.headers)
    if (n == name) return v;
  return "<none>";
}

// The service's answers as its documentation lists them (2026).

TEST(Consents, MissingConsentsRefuseEveryDataRequestWith403) {
  // The user is registered but has no consents; every data route, registration and both
  // recent-exercise routes included, must answer 403 with exactly this body.
  Sim sim(R"({"users":[{"user_id":5,"token":"t5","registered":true,"consents":false,
                        "exercises":2}]})");
  const std::string tx = "/v3/users/5/exercise-transactions";
  const Request refused[] = {
      request("GET", "/v3/users/5", bearer("t5")),
      request("POST", "/v3/users", bearer("t5"), R"({"member-id":"m"})"),
      request("POST", tx, bearer("t5")),
      request("GET", tx + "/101", bearer("t5")),
      request("GET", tx + "/101/exercises/1000001/fit", bearer("t5")),
      request("PUT", tx + "/101", bearer("t5")),
      request("GET", "/v3/exercises", bearer("t5")),
      request("GET", "/v3/exercises/" + hashed_exercise_id(1000001, 1) + "/fit", bearer("t5")),
  };
  for (const auto& r : refused) {
    const Response a = sim(r);
    EXPECT_EQ(a.status, 403) << r.method << " " << r.target;
    EXPECT_EQ(a.body, R"({"error":"consents missing"})") << r.method << " " << r.target;
  }
  // Deregistration is exempt from the consent check.
  EXPECT_EQ(sim(request("DELETE", "/v3/users/5", bearer("t5"))).status, 204)
      << "deregistration stays possible";
}

// list_status and commit_status let a scenario choose between 200 and 204 for listing and commit
// independently; their default is 200.
TEST(Transactions, CommitAndListAnswerAsTheScenarioChooses) {
  const struct {
    const char* options;
    int list_status;
    int commit_status;
  } cases[] = {
      {"", 200, 200},
      {R"("commit_status":204,)", 200, 204},
      {R"("list_status":204,)", 204, 200},
      {R"("list_status":204,"commit_status":204,)", 204, 204},
  };
  for (const auto& c : cases) {
    // Each options string ends with a comma, so placing it between "{" and the users member still
    // gives valid JSON; the empty option gives the plain scenario.
    Sim sim(std::string("{") + c.options +
            R"("users":[{"user_id":5,"token":"t5","registered":true,"exercises":1}]})");
    const std::string tx = "/v3/users/5/exercise-transactions";
    EXPECT_EQ(sim(request("POST", tx, bearer("t5"))).status, 201) << c.options;
    const Response list = sim(request("GET", tx + "/101", bearer("t5")));
    EXPECT_EQ(list.status, c.list_status) << c.options;
    // A 204 listing must be empty, but the FIT route still answers 200 afterwards, so the exercise
    // stayed available.
    if (c.list_status == 204) {
      EXPECT_EQ(list.body, "") << c.options;
    }
    EXPECT_EQ(sim(request("GET", tx + "/101/exercises/1000001/fit", bearer("t5"))).status, 200);
    const Response commit = sim(request("PUT", tx + "/101", bearer("t5")));
    EXPECT_EQ(commit.status, c.commit_status) << c.options;
    // Commit answers without a body whichever status the scenario picks.
    EXPECT_EQ(commit.body, "") << c.options;
    EXPECT_EQ(sim(request("POST", tx, bearer("t5"))).status, 204) << "committed: nothing new";
  }
}

// Codes expire when their age reaches the lifetime: with the default 599 seconds passes and 600
// fails, and with code_lifetime_seconds 1 a wait of 0 passes and 1 fails.
TEST(TokenEndpoint, CodesAreSingleUseAndExpireAfterTheScenarioLifetime) {
  const struct {
    const char* scenario;
    std::int64_t wait;
    int first_status;
  } cases[] = {
      {R"({"client":{"id":"cid","secret":"secret"}})", 599, 200},
      {R"({"client":{"id":"cid","secret":"secret"}})", 600, 400},
      {R"({"client":{"id":"cid","secret":"secret"},"code_lifetime_seconds":1})", 0, 200},
      {R"({"client":{"id":"cid","secret":"secret"},"code_lifetime_seconds":1})", 1, 400},
  };
  for (const auto& c : cases) {
    Sim sim(c.scenario);
    const std::string code = code_from(sim(request("GET", authorize_target)));
    // The wait is applied between issue and exchange through the Sim clock.
    sim.now += c.wait;
    const Response first = sim(token_request(code));
    EXPECT_EQ(first.status, c.first_status) << c.scenario << " after " << c.wait;
    if (c.first_status == 400) {
      EXPECT_EQ(first.body, R"({"error":"invalid_grant"})");
    }
    // Whether the first exchange succeeded or found the code expired, the code is refused
    // afterwards with invalid_grant.
    const Response second = sim(token_request(code));
    EXPECT_EQ(second.status, 400) << "a code works once";
    EXPECT_EQ(second.body, R"({"error":"invalid_grant"})");
  }
}

// Two-element arrays describe a short and a long window; the headers list both values joined by a
// comma, and the exhausted option says which window triggers 429.
TEST(RateLimit, WindowPairsNameTheExhaustedWindow) {
  const struct {
    const char* rate_limit;
    std::vector<int> statuses;  // of consecutive requests
    const char* usage;          // of the last one
    const char* limit;
    const char* reset;
  } cases[] = {
      {R"({"limit":[500,5000],"usage":[12,340],"reset":[540,86340]})", {204}, "13,341",
       "500,5000", "540,86340"},
      {R"({"limit":[500,5000],"reset":[540,86340],"exhausted":"short","after":2})",
       {204, 204, 429, 429}, "502,4", "500,5000", "540,86340"},
      {R"({"limit":[500,5000],"reset":[540,86340],"exhausted":"long","after":1})", {204, 429},
       "2,5001", "500,5000", "540,86340"},
      {R"({"limit":[500,5000],"reset":[60,3600],"exhausted":"long"})", {429}, "1,5001",
       "500,5000", "60,3600"},
      {R"({"limit":[20,5000],"usage":[19,0]})", {204, 429}, "21,2", "20,5000", "900,86400"},
      {R"({"after":1,"limit":1,"reset":60})", {204, 429}, "2", "1", "60"},
  };
  for (const auto& c : cases) {
    // The case's rate_limit object is spliced into a scenario with one unregistered user, whose
    // normal answer is 204.
    Sim sim(std::string(R"({"users":[{"user_id":5,"token":"t5"}],"rate_limit":)") + c.rate_limit +
            "}");
    // r keeps the last response, whose headers are checked after the loop.
    Response r;
    for (std::size_t i = 0; i < c.statuses.size(); ++i) {
      r = sim(request("GET", "/v3/users/5", bearer("t5")));
      EXPECT_EQ(r.status, c.statuses[i]) << c.rate_limit << " request " << i + 1;
    }
    EXPECT_EQ(header_of(r, "RateLimit-Usage"), c.usage) << c.rate_limit;
    EXPECT_EQ(header_of(r, "RateLimit-Limit"), c.limit) << c.rate_limit;
    EXPECT_EQ(header_of(r, "RateLimit-Reset"), c.reset) << c.rate_limit;
    // No row adds a Retry-After header; only the RateLimit headers report the reset.
    EXPECT_EQ(header_of(r, "Retry-After"), "<none>") << c.rate_limit;
  }
}

// api_host changes the advertised host used in resource-uri; listed_host_form separately rewrites
// the host of exercise URIs in listings: bare drops a leading www, www adds one, and as_advertised
// or the default keeps the advertised form.
TEST(AccessLink, AdvertisedHostAndTheHostFormOfListedAddresses) {
  const std::string tx = "/v3/users/5/exercise-transactions/101";
  const struct {
    const char* options;
    const char* resource_uri;
    const char* listed;
  } cases[] = {
      {"", "https://localhost:4443", "https://localhost:4443"},
      {R"("listed_host_form":"as_advertised",)", "https://localhost:4443",
       "https://localhost:4443"},
      {R"("api_host":"www.localhost:4443",)", "https://www.localhost:4443",
       "https://www.localhost:4443"},
      {R"("api_host":"www.localhost:4443","listed_host_form":"bare",)",
       "https://www.localhost:4443", "https://localhost:4443"},
      {R"("api_host":"www.localhost","listed_host_form":"bare",)", "https://www.localhost:4443",
       "https://localhost:4443"},
      {R"("listed_host_form":"www",)", "https://localhost:4443", "https://www.localhost:4443"},
      {R"("listed_host_form":"bare",)", "https://localhost:4443", "https://localhost:4443"},
  };
  for (const auto& c : cases) {
    Sim sim(std::string("{") + c.options +
            R"("users":[{"user_id":5,"token":"t5","registered":true,"exercises":1}]})");
    const Response created =
        sim(request("POST", "/v3/users/5/exercise-transactions", bearer("t5")));
    EXPECT_EQ(json::parse(created.body)["resource-uri"], c.resource_uri + tx) << c.options;
    const Response list = sim(request("GET", tx, bearer("t5")));
    EXPECT_EQ(json::parse(list.body)["exercises"],
              json::array({c.listed + tx + "/exercises/1000001"}))
        << c.options;
  }
}

// User 5 has exercises uploaded 0, 31 and 29 days before the scenario's now, the last without a
// FIT file; user 6 is unregistered, and its exercise takes the next id, 1000004.
constexpr const char* recent_scenario = R"({"now":"2026-12-10T08:01:02Z","users":[
    {"user_id":5,"token":"t5","registered":true,"exercises":[
      {"size":1000},{"size":2000,"uploaded_days_ago":31},
      {"size":3000,"has_fit":false,"uploaded_days_ago":29}]},
    {"user_id":6,"token":"t6","exercises":1}]})";

// /v3/exercises lists the user's exercises uploaded within the last 30 days, whether or not they
// have a FIT file, with hashed ids and a summary per exercise.
TEST(RecentExercises, ListsTheLast30DaysWithTheirSummaries) {
  Sim sim(recent_scenario);
  const Response r = sim(request("GET", "/v3/exercises", bearer("t5")));
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(header_of(r, "Content-Type"), "application/json;charset=UTF-8");
  const json expected = json::parse(R"([
    {"id":"HASH1","upload_time":"2026-12-10T07:31:02.000Z",
     "polar_user":"https://localhost:4443/v3/users/5","device":"Polar Vantage V3",
     "device_id":"17156075","start_time":"2025-01-02T03:35:23","start_time_utc_offset":60,
     "duration":"PT1M11S","sport":"RUNNING","detailed_sport_info":"RUNNING","has_route":false},
    {"id":"HASH3","upload_time":"2026-11-11T08:01:02.000Z",
     "polar_user":"https://localhost:4443/v3/users/5","device":"Polar Vantage V3",
     "device_id":"17156075","start_time":"2025-01-02T07:05:25","start_time_utc_offset":60,
     "duration":"PT3M44S","sport":"RUNNING","detailed_sport_info":"RUNNING","has_route":false}
  ])");
  // Hashed ids are checked against hashed_exercise_id and then replaced by placeholders, so the
  // rest of the summary can be compared as a whole.
  json got = json::parse(r.body);
  ASSERT_EQ(got.size(), 2u) << r.body;
  EXPECT_EQ(got[0]["id"], hashed_exercise_id(1000001, 1));
  EXPECT_EQ(got[1]["id"], hashed_exercise_id(1000003, 1));
  got[0]["id"] = "HASH1";
  got[1]["id"] = "HASH3";
  EXPECT_EQ(got, expected) << r.body;

  // Unregistered users get 403 and a request without a token gets 401.
  EXPECT_EQ(sim(request("GET", "/v3/exercises", bearer("t6"))).status, 403)
      << "not registered";
  EXPECT_EQ(sim(request("GET", "/v3/exercises")).status, 401);
  // A second read gives the same body, so listing does not consume anything.
  EXPECT_EQ(sim(request("GET", "/v3/exercises", bearer("t5"))).body, r.body)
      << "reading removes nothing";

  // Two more days take the 29-day-old exercise to 31 days, outside the window, leaving only
  // 1000001.
  sim.now += 2 * 86400;  // the 29-day-old one leaves the window
  const json later = json::parse(sim(request("GET", "/v3/exercises", bearer("t5"))).body);
  ASSERT_EQ(later.size(), 1u);
  EXPECT_EQ(later[0]["id"], hashed_exercise_id(1000001, 1));
}

// The expected value pins the hash so that any change to it shows up; the loop checks 1000
// consecutive ids for 16 lowercase hex characters, at least one non-digit and no collisions.
TEST(RecentExercises, HashedIdsAreStableDistinctAndNotNumeric) {
  EXPECT_EQ(hashed_exercise_id(1000001, 1), "9feebfbb50d3dc9d");
  std::set<std::string> seen;
  for (std::uint64_t id = 1000001; id < 1001001; ++id) {
    const std::string h = hashed_exercise_id(id, 1);
    EXPECT_EQ(h.size(), 16u);
    EXPECT_EQ(h.find_first_not_of("0123456789abcdef"), std::string::npos) << h;
    EXPECT_NE(h.find_first_not_of("0123456789"), std::string::npos) << h;
    EXPECT_TRUE(seen.insert(h).second) << h;
  }
  // The second argument changes the hash for the same exercise id.
  EXPECT_NE(hashed_exercise_id(1000001, 2), hashed_exercise_id(1000001, 1));
}

// The recent FIT route gives 200 with the file, 204 for an exercise without one, and the same 404
// body for an exercise outside the window, an unknown hash and another user's exercise.
TEST(RecentExercises, FitRouteAnswersAsDocumented) {
  Sim sim(recent_scenario);
  const struct {
    std::string id;
    int status;
    std::string body;
  } cases[] = {
      {hashed_exercise_id(1000001, 1), 200, make_fit_file(1000001, 1, 1000)},
      {hashed_exercise_id(1000003, 1), 204, ""},
      {hashed_exercise_id(1000002, 1), 404, R"({"error":"exercise not found"})"},  // 31 days old
      {"0123456789abcdef", 404, R"({"error":"exercise not found"})"},
      {hashed_exercise_id(1000004, 1), 404, R"({"error":"exercise not found"})"},  // user 6's
  };
  for (const auto& c : cases) {
    const Response r = sim(request("GET", "/v3/exercises/" + c.id + "/fit",
                                   {{"Authorization", "Bearer t5"}, {"Accept", "*/*"}}));
    EXPECT_EQ(r.status, c.status) << c.id;
    EXPECT_EQ(r.body, c.body) << c.id;
  }
}

// Both routes serve identical FIT bytes, and committing through a transaction does not remove
// exercises from the recent list or its FIT route.
TEST(RecentExercises, SameFitBytesOnBothRoutesAndCommittedOnesStayListed) {
  Sim sim(recent_scenario);
  const std::string tx = "/v3/users/5/exercise-transactions";
  ASSERT_EQ(sim(request("POST", tx, bearer("t5"))).status, 201);
  const Response via_tx = sim(request("GET", tx + "/101/exercises/1000001/fit", bearer("t5")));
  const Response via_recent = sim(
      request("GET", "/v3/exercises/" + hashed_exercise_id(1000001, 1) + "/fit", bearer("t5")));
  ASSERT_EQ(via_tx.status, 200);
  EXPECT_EQ(via_tx.body, via_recent.body);
  ASSERT_EQ(sim(request("PUT", tx + "/101", bearer("t5"))).status, 200);
  EXPECT_EQ(sim(request("POST", tx, bearer("t5"))).status, 204);
  EXPECT_EQ(json::parse(sim(request("GET", "/v3/exercises", bearer("t5"))).body).size(), 2u);
  EXPECT_EQ(sim(request("GET", "/v3/exercises/" + hashed_exercise_id(1000001, 1) + "/fit",
                        bearer("t5")))
                .status,
            200);
}

// transactions_removed_after_commits sets after how many commits the transaction routes stop
// existing; the recent-exercise route keeps answering either way.
TEST(Transactions, RoutesAreGoneAfterTheChosenNumberOfCommits) {
  const std::string tx = "/v3/users/5/exercise-transactions";
  const std::string users =
      R"("users":[{"user_id":5,"token":"t5","registered":true,"exercises":2}]})";
  const struct {
    std::string scenario;
    std::vector<std::pair<Request, int>> steps;
  } cases[] = {
      {R"({"transactions_removed_after_commits":0,)" + users,
       {{request("POST", tx, bearer("t5")), 404},
        {request("GET", tx + "/101", bearer("t5")), 404},
        {request("GET", tx + "/101/exercises/1000001/fit", bearer("t5")), 404},
        {request("PUT", tx + "/101", bearer("t5")), 404},
        {request("POST", tx), 404},
        {request("GET", "/v3/exercises", bearer("t5")), 200}}},
      {R"({"transactions_removed_after_commits":0,"transactions_removed_status":410,)" + users,
       {{request("POST", tx, bearer("t5")), 410}, {request("GET", tx + "/101", bearer("t5")), 404}}},
      {R"({"transactions_removed_after_commits":1,"max_exercises_per_transaction":1,)" + users,
       {{request("POST", tx, bearer("t5")), 201},
        {request("GET", tx + "/101", bearer("t5")), 200},
        {request("PUT", tx + "/101", bearer("t5")), 200},
        {request("POST", tx, bearer("t5")), 404},
        {request("GET", "/v3/exercises", bearer("t5")), 200}}},
  };
  for (const auto& c : cases) {
    Sim sim(c.scenario);
    int i = 0;
    for (const auto& [req, status] : c.steps) {
      EXPECT_EQ(sim(req).status, status) << c.scenario << " step " << i;
      ++i;
    }
  }
}

// The control route on the plain HTTP listener adds exercises to a user while the sim runs and
// lists each exercise with its FIT identity and its committed and recent flags.
TEST(Control, AddsExercisesBetweenRunsAndListsTheirFitIdentity) {
  Sim sim(R"({"now":"2026-12-10T08:01:02Z",
              "users":[{"user_id":5,"token":"t5","registered":true,"exercises":1}]})");
  const std::string add = "/_sim/users/5/exercises";
  // The same route on the HTTPS listener gives 404, as does an unknown user on the HTTP listener.
  EXPECT_EQ(sim(request("POST", add, {}, R"({"count":1})")).status, 404) << "HTTP port only";
  EXPECT_EQ(sim.http(request("POST", "/_sim/users/9/exercises", {}, R"({"count":1})")).status, 404);
  // Empty or empty-object bodies, a negative count, count combined with exercises, and an unknown
  // size field are all refused with 400.
  for (const char* bad : {"", "{}", R"({"count":-1})", R"({"count":1,"exercises":[1]})",
                          R"({"count":1,"size":3})"})
    EXPECT_EQ(sim.http(request("POST", add, {}, bad)).status, 400) << bad;

  // Advancing the clock an hour makes the added exercises' upload time differ from the scenario's
  // start.
  sim.now += 3600;
  const Response added =
      sim.http(request("POST", add, {}, R"({"count":2,"fit_size":500})"));
  ASSERT_EQ(added.status, 201) << added.body;
  const json list = json::parse(added.body);
  ASSERT_EQ(list.size(), 2u);
  // The FIT identity's serial number equals the exercise id, and its creation time is taken from
  // fit_identity so it need not be restated here.
  const FitIdentity fit2 = fit_identity(1000002, 1);
  // The added exercises take the next ids, 1000002 and 1000003; upload_unix 1796893262 is 3600
  // seconds after 1796889662, the value that the check below subtracts 600 from, so an added
  // exercise is stamped at the current sim clock.
  EXPECT_EQ(list[0], json::parse("{\"exercise_id\":1000002,\"id\":\"" +
                                 hashed_exercise_id(1000002, 1) +
                                 "\",\"has_fit\":true,\"fit_size\":500,"
                                 "\"fit_serial_number\":1000002,\"fit_time_created\":" +
                                 std::to_string(fit2.time_created) +
                                 ",\"upload_unix\":1796893262,\"committed\":false,"
                                 "\"recent\":true}"));
  EXPECT_EQ(list[1]["exercise_id"], 1000003);

  // The new ones show on both kinds of routes.
  EXPECT_EQ(json::parse(sim(request("GET", "/v3/exercises", bearer("t5"))).body).size(), 3u);
  const std::string tx = "/v3/users/5/exercise-transactions";
  ASSERT_EQ(sim(request("POST", tx, bearer("t5"))).status, 201);
  EXPECT_EQ(json::parse(sim(request("GET", tx + "/101", bearer("t5"))).body)["exercises"].size(),
            3u);
  ASSERT_EQ(sim(request("PUT", tx + "/101", bearer("t5"))).status, 200);

  // GET on the control route lists every exercise of the user, including committed ones.
  const Response all = sim.http(request("GET", add));
  ASSERT_EQ(all.status, 200);
  const json every = json::parse(all.body);
  ASSERT_EQ(every.size(), 3u);
  for (const auto& e : every) EXPECT_EQ(e["committed"], true) << e.dump();
  // The scenario's own exercise is stamped 600 seconds before the scenario's start.
  EXPECT_EQ(every[0]["upload_unix"], 1796889662 - 600) << "the scenario's one: before the start";
  EXPECT_EQ(sim(request("GET", add)).status, 404) << "HTTP port only";

  // An exercise added as 40 days old is not recent and has no FIT file; transactions still offer
  // it, but the recent list stays at 3.
  const Response older = sim.http(
      request("POST", add, {}, R"({"exercises":[{"size":700,"has_fit":false,"uploaded_days_ago":40}]})"));
  ASSERT_EQ(older.status, 201);
  EXPECT_EQ(json::parse(older.body)[0]["recent"], false);
  EXPECT_EQ(json::parse(older.body)[0]["has_fit"], false);
  EXPECT_EQ(sim(request("POST", tx, bearer("t5"))).status, 201) << "transactions offer any age";
  EXPECT_EQ(json::parse(sim(request("GET", "/v3/exercises", bearer("t5"))).body).size(), 3u);

  EXPECT_EQ(sim(request("POST", "/_sim/reset")).status, 204);
  // Reset drops added exercises and leaves the scenario's one.
  EXPECT_EQ(json::parse(sim.http(request("GET", add)).body).size(), 1u) << "reset: added ones gone";
}

// redirect_to answers 302 unless the fault gives a status, and its path is resolved against the
// elsewhere server; an explicit Location header has {elsewhere} replaced by that server's base.
TEST(Faults, RedirectsLeadToTheElsewhereServer) {
  Sim sim(R"({"users":[{"user_id":5,"token":"t5"}],"faults":[
      {"endpoint":"get_user","redirect_to":"/landing","times":1},
      {"endpoint":"get_user","status":307,"redirect_to":"/again","times":1},
      {"endpoint":"get_user","status":301,"headers":{"Location":"{elsewhere}/x?y=1"},"times":1}]})");
  const struct {
    int status;
    const char* location;
  } expected[] = {{302, "https://localhost:4999/landing"},
                  {307, "https://localhost:4999/again"},
                  {301, "https://localhost:4999/x?y=1"},
                  {204, "<none>"}};
  // The three faults fire once each in order, and the fourth request gets the normal 204 without a
  // Location.
  for (const auto& e : expected) {
    const Response r = sim(request("GET", "/v3/users/5", bearer("t5")));
    EXPECT_EQ(r.status, e.status);
    EXPECT_EQ(header_of(r, "Location"), e.location);
  }
  // The elsewhere server answers any request with its method and path in plain text, and journals
  // it with server and listener both set to elsewhere.
  const Response there = sim.sim.elsewhere(request("GET", "/landing", {{"Accept", "*/*"}}));
  EXPECT_EQ(there.status, 200);
  EXPECT_EQ(there.body, "elsewhere: GET /landing\n");
  const std::string text = sim.journal->text();
  // The journal text ends with a newline, so searching back from size - 2 skips it and finds the
  // start of the last line.
  const std::string last = text.substr(text.rfind('\n', text.size() - 2) + 1);
  EXPECT_EQ(json::parse(last)["server"], "elsewhere");
  EXPECT_EQ(json::parse(last)["listener"], "elsewhere");
  EXPECT_EQ(json::parse(last)["headers"], json::parse(R"([["Accept","*/*"]])"));
}

// Each fault fires once in order; framing faults change how the answer is framed on the wire,
// stall_body_ms pauses before the body, and the journal's fault field names the framing or drop
// but stays empty for a stall.
TEST(Faults, FramingAndStallActOnTheAnswer) {
  Sim sim(R"({"users":[{"user_id":5,"token":"t5"}],"faults":[
      {"endpoint":"get_user","framing":"chunked","times":1},
      {"endpoint":"get_user","framing":"chunked_cut","times":1},
      {"endpoint":"get_user","framing":"close","times":1},
      {"endpoint":"get_user","framing":"close_cut","times":1},
      {"endpoint":"get_user","stall_body_ms":70000,"times":1},
      {"endpoint":"get_user","delay_ms":65000,"drop":true,"times":1}]})");
  const struct {
    Framing framing;
    int stall;
    int delay;
    Delivery delivery;
    const char* journal_fault;
  } expected[] = {
      {Framing::chunked, 0, 0, Delivery::normal, "chunked"},
      {Framing::chunked_cut, 0, 0, Delivery::normal, "chunked_cut"},
      {Framing::close, 0, 0, Delivery::normal, "close"},
      {Framing::close_cut, 0, 0, Delivery::normal, "close_cut"},
      {Framing::length, 70000, 0, Delivery::normal, ""},
      {Framing::length, 0, 65000, Delivery::drop, "drop"},
      {Framing::length, 0, 0, Delivery::normal, ""},
  };
  // Each request is checked against the one fault expected to fire for it, and the last row
  // confirms a normal answer once all faults are used up.
  for (const auto& e : expected) {
    const Response r = sim(request("GET", "/v3/users/5", bearer("t5")));
    EXPECT_EQ(r.framing, e.framing) << e.journal_fault;
    EXPECT_EQ(r.stall_body_ms, e.stall);
    EXPECT_EQ(r.delay_ms, e.delay);
    EXPECT_EQ(r.delivery, e.delivery);
    const std::string text = sim.journal->text();
    const std::string last = text.substr(text.rfind('\n', text.size() - 2) + 1);
    EXPECT_EQ(json::parse(last)["fault"], e.journal_fault);
  }
}

// serialize_head and serialize_body must frame the same 18-byte JSON body in each of the five
// ways, and only the length and chunked framings keep the connection.
TEST(Wire, BodiesPerFraming) {
  Response r = json_response(200, R"({"k":"0123456789"})");  // 18 bytes
  const struct {
    Framing framing;
    const char* framing_header;
    const char* body;
    bool keeps;
  } cases[] = {
      {Framing::length, "Content-Length: 18\r\n", R"({"k":"0123456789"})", true},
      {Framing::chunked, "Transfer-Encoding: chunked\r\n",
       "12\r\n{\"k\":\"0123456789\"}\r\n0\r\n\r\n", true},
      {Framing::chunked_cut, "Transfer-Encoding: chunked\r\n", "12\r\n{\"k\":\"012", false},
      {Framing::close, "", R"({"k":"0123456789"})", false},
      {Framing::close_cut, "", R"({"k":"012)", false},
  };
  for (const auto& c : cases) {
    r.framing = c.framing;
    // The head must keep its header order: status line, Content-Type, the framing header, then a
    // Connection header that matches framing_keeps_connection.
    EXPECT_EQ(serialize_head(r, true),
              std::string("HTTP/1.1 200 OK\r\nContent-Type: application/json;charset=UTF-8\r\n") +
                  c.framing_header +
                  (c.keeps ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n"))
        << framing_name(c.framing);
    EXPECT_EQ(serialize_body(r), c.body) << framing_name(c.framing);
    EXPECT_EQ(framing_keeps_connection(c.framing), c.keeps);
  }
}

}  // namespace
}  // namespace flow_sim
