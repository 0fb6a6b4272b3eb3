// Routing of requests to endpoints, and the selectors faults and rate limits use.
#include <gtest/gtest.h>

#include "endpoint.h"
#include "fault_plan.h"
#include "rate_limiter.h"

namespace flow_sim {
namespace {

// classify returns nothing for an unknown method and path pair. Otherwise it gives the endpoint
// and the numeric ids in path order.
TEST(Classify, MapsMethodAndPathToEndpointAndIds) {
  const struct {
    const char* method;
    const char* path;
    std::optional<Endpoint> endpoint;
    std::vector<std::string> params;
  } cases[] = {
      {"GET", "/oauth2/authorization", Endpoint::authorize, {}},
      {"POST", "/v2/oauth2/token", Endpoint::token, {}},
      {"GET", "/v3/users/5", Endpoint::get_user, {"5"}},
      {"POST", "/v3/users", Endpoint::register_user, {}},
      {"DELETE", "/v3/users/5", Endpoint::delete_user, {"5"}},
      {"POST", "/v3/users/5/exercise-transactions", Endpoint::create_transaction, {"5"}},
      {"GET", "/v3/users/5/exercise-transactions/7", Endpoint::list_exercises, {"5", "7"}},
      {"PUT", "/v3/users/5/exercise-transactions/7", Endpoint::commit, {"5", "7"}},
      {"GET",
       "/v3/users/5/exercise-transactions/7/exercises/9/fit",
       Endpoint::get_fit,
       {"5", "7", "9"}},
      {"GET", "/v3/users/5/exercise-transactions/7/exercises/9", Endpoint::get_exercise, {"5", "7", "9"}},
      {"PUT", "/v3/users/5/exercise-transactions/7/exercises/9", std::nullopt, {}},
      {"PUT", "/v3/users/5", std::nullopt, {}},
      {"GET", "/v3/users/", std::nullopt, {}},
      {"GET", "/v3/users//exercise-transactions/7", std::nullopt, {}},
  };
  for (const auto& c : cases) {
    const auto route = classify(c.method, c.path);
    ASSERT_EQ(route.has_value(), c.endpoint.has_value()) << c.method << " " << c.path;
    if (!route) continue;
    EXPECT_EQ(route->endpoint, *c.endpoint) << c.path;
    EXPECT_EQ(route->params, c.params) << c.path;
  }
}

TEST(PathPattern, StarIsOneSegmentDoubleStarTheRest) {
  const struct {
    const char* pattern;
    const char* path;
    bool match;
  } cases[] = {
      {"/v3/users/*", "/v3/users/5", true},
      {"/v3/users/*", "/v3/users/5/x", false},
      {"/v3/users/*", "/v3/users/", false},
      {"/v3/users/*/**", "/v3/users/5", true},
      {"/v3/users/*/**", "/v3/users/5/exercise-transactions/7", true},
      {"/v3/users/*/**", "/v2/users/5", false},
      {"/**", "/anything/at/all", true},
      {"/v2/oauth2/token", "/v2/oauth2/token", true},
      {"/v2/oauth2/token", "/v2/oauth2/tokens", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(path_matches(c.pattern, c.path), c.match) << c.pattern << " vs " << c.path;
}

// Builds a fault selected by endpoint name alone, with no method or path.
FaultSpec fault(std::string endpoint, int status, int nth, int times) {
  FaultSpec f;
  f.endpoint = std::move(endpoint);
  f.status = status;
  f.nth = nth;
  f.times = times;
  return f;
}

// Which of six get_fit calls a fault hits.
TEST(FaultPlan, FiresFromTheNthMatchAtMostTimesTimes) {
  const struct {
    int nth, times;
    // times 0 means no upper bound. Otherwise the fault fires on matching calls nth through nth +
    // times − 1, so 3,2 hits calls 3 and 4.
    std::vector<bool> hits;
  } cases[] = {
      {1, 0, {true, true, true, true, true, true}},
      {1, 1, {true, false, false, false, false, false}},
      {2, 1, {false, true, false, false, false, false}},
      {3, 2, {false, false, true, true, false, false}},
      {5, 0, {false, false, false, false, true, true}},
  };
  for (const auto& c : cases) {
    FaultPlan plan({fault("get_fit", 500, c.nth, c.times)});
    std::vector<bool> hits;
    for (int i = 0; i < 6; ++i) {
      // Requests the selector does not match are not counted.
      EXPECT_FALSE(plan.select(Endpoint::commit, "PUT", "/v3/users/1/exercise-transactions/2"));
      hits.push_back(plan.select(Endpoint::get_fit, "GET", "/f").has_value());
    }
    EXPECT_EQ(hits, c.hits) << "nth " << c.nth << " times " << c.times;
  }
}

// Faults are checked in list order and the first due one wins. Every matching fault still counts
// the request, which is why by_path reaches its nth of 2 on the second call.
TEST(FaultPlan, FirstDueFaultWinsButAllCount) {
  FaultSpec by_path;
  by_path.method = "GET";
  by_path.path = "/v3/users/*/**";
  by_path.status = 502;
  by_path.nth = 2;
  FaultPlan plan({fault("get_fit", 503, 1, 1), by_path});
  const char* fit = "/v3/users/1/exercise-transactions/2/exercises/3/fit";
  EXPECT_EQ(plan.select(Endpoint::get_fit, "GET", fit).value().status, 503);
  EXPECT_EQ(plan.select(Endpoint::get_fit, "GET", fit).value().status, 502);
  // get_user matches by_path's pattern, so its third match still fires with 502.
  EXPECT_EQ(plan.select(Endpoint::get_user, "GET", "/v3/users/1").value().status, 502);
  // "/v3/users" has no segment for "*", so by_path does not match it.
  EXPECT_FALSE(plan.select(Endpoint::register_user, "POST", "/v3/users"));
}

TEST(RateLimiter, RefusesBeyondTheAllowanceAndReportsUsage) {
  RateLimitSpec config;
  config.endpoint = "token";
  config.after = 2;
  config.limit = 20;
  config.reset = 30;
  RateLimiter limiter(config);
  // With after 2, the first two token calls pass and the next two are refused.
  const std::vector<bool> refused_expected{false, false, true, true};
  for (std::size_t i = 0; i < refused_expected.size(); ++i) {
    Response r;
    EXPECT_FALSE(limiter.count(Endpoint::get_user, "GET", "/v3/users/1", r));
    EXPECT_TRUE(r.headers.empty()) << "not covered";
    EXPECT_EQ(limiter.count(Endpoint::token, "POST", "/v2/oauth2/token", r), refused_expected[i]);
    // Usage counts refused calls too, so it reaches i + 1 on the i-th loop. get_user calls are not
    // covered and leave it unchanged.
    const HeaderLines expected{{"RateLimit-Usage", std::to_string(i + 1)},
                               {"RateLimit-Limit", "20"},
                               {"RateLimit-Reset", "30"}};
    EXPECT_EQ(r.headers, expected);
  }
  Response r;
  // Without a configuration the limiter refuses nothing.
  EXPECT_FALSE(RateLimiter(std::nullopt).count(Endpoint::token, "POST", "/", r));
}

}  // namespace
}  // namespace flow_sim
