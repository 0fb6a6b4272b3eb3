/*
 * Tests parse_scenario, which turns a JSON document into a Scenario. Members that are left out
 * take the values of default_scenario. Shorthand forms are expanded: exercise counts, bare sizes,
 * per-user defaults, redirect faults and two-window rate limits. Any unknown or invalid member
 * throws ScenarioError, whose message names the JSON path of the offending member.
 */
#include "scenario.h"

#include <gtest/gtest.h>

namespace flow_sim {
namespace {

// This one document uses each shorthand once. For user 5, a bare count of 2 exercises copies that
// user's fit_size and has_fit onto both. For user 7, the list mixes a bare size, an object with a
// size, and an object that falls back to default_fit_size.
TEST(Scenario, ReadsEveryMember) {
  const Scenario s = parse_scenario(R"({
    "client": {"id": "cid", "secret": "sec"},
    "redirect_uri": "http://localhost:9000/cb",
    "consent": "deny", "denial_error": "server_error", "append_scope": true,
    "login_user": 7, "expires_in": 60, "max_exercises_per_transaction": 5,
    "users": [
      {"user_id": 5, "exercises": 2, "fit_size": 100, "has_fit": false},
      {"user_id": 7, "token": "tok", "registered": true, "member_id": "m", "consents": false,
       "exercises": [300, {"size": 400}, {"has_fit": false}]}
    ],
    "faults": [{"endpoint": "get_fit", "status": 503, "body": "busy", "nth": 2, "times": 1},
               {"method": "PUT", "path": "/v3/users/*/**", "drop": true, "delay_ms": 5}],
    "rate_limit": {"after": 3, "reset": 60, "endpoint": "token"}
  })");
  EXPECT_EQ(s.client_id, "cid");
  EXPECT_EQ(s.client_secret, "sec");
  EXPECT_EQ(s.redirect_uri, "http://localhost:9000/cb");
  // The string "deny" for consent reads as false.
  EXPECT_FALSE(s.consent);
  EXPECT_EQ(s.denial_error, "server_error");
  EXPECT_TRUE(s.append_scope);
  EXPECT_EQ(s.expires_in, 60);
  EXPECT_EQ(s.max_exercises_per_transaction, 5);
  ASSERT_EQ(s.users.size(), 2u);
  // login_user is matched against user_id, so it points at the second entry, not at index 7.
  EXPECT_EQ(s.signing_in_user(), &s.users[1]);

  const UserSpec& a = s.users[0];
  EXPECT_EQ(a.user_id, 5u);
  EXPECT_FALSE(a.registered);
  // A user who does not set consents defaults to true, while registered defaults to false.
  EXPECT_TRUE(a.consents);
  ASSERT_EQ(a.exercises.size(), 2u);
  EXPECT_EQ(a.exercises[1].fit_size, 100u);
  EXPECT_FALSE(a.exercises[1].has_fit);

  const UserSpec& b = s.users[1];
  EXPECT_EQ(b.token, "tok");
  EXPECT_TRUE(b.registered);
  EXPECT_EQ(b.member_id, "m");
  EXPECT_FALSE(b.consents);
  ASSERT_EQ(b.exercises.size(), 3u);
  EXPECT_EQ(b.exercises[0].fit_size, 300u);
  EXPECT_EQ(b.exercises[1].fit_size, 400u);
  EXPECT_EQ(b.exercises[2].fit_size, default_fit_size);
  EXPECT_FALSE(b.exercises[2].has_fit);
  // has_fit defaults to true when an exercise object leaves it out.
  EXPECT_TRUE(b.exercises[1].has_fit);

  ASSERT_EQ(s.faults.size(), 2u);
  EXPECT_EQ(s.faults[0].endpoint, "get_fit");
  EXPECT_EQ(s.faults[0].status, 503);
  EXPECT_EQ(s.faults[0].body, "busy");
  EXPECT_EQ(s.faults[0].nth, 2);
  EXPECT_EQ(s.faults[0].times, 1);
  EXPECT_EQ(s.faults[1].path, "/v3/users/*/**");
  EXPECT_TRUE(s.faults[1].drop);
  EXPECT_EQ(s.faults[1].delay_ms, 5);
  // A drop-only fault carries no status.
  EXPECT_EQ(s.faults[1].status, std::nullopt);

  ASSERT_TRUE(s.rate_limit);
  EXPECT_EQ(s.rate_limit->after, 3);
  // With only "after" given, limit here equals 3 as well.
  EXPECT_EQ(s.rate_limit->limit, 3);
  EXPECT_EQ(s.rate_limit->reset, 60);
}

TEST(Scenario, ReadsTheDocumentedAnswersKeys) {
  // This document uses the two-window form of rate_limit, redirect faults, and uploaded_days_ago
  // at both the user and the exercise level.
  const Scenario s = parse_scenario(R"({
    "code_lifetime_seconds": 1, "commit_status": 204, "list_status": 204,
    "api_host": "www.localhost:8443", "listed_host_form": "bare",
    "transactions_removed_after_commits": 2, "transactions_removed_status": 410,
    "now": "2026-12-10T08:01:02.000Z",
    "users": [{"user_id": 5, "uploaded_days_ago": 2,
               "exercises": [1000, {"size": 2000, "uploaded_days_ago": 31.5}]}],
    "faults": [{"endpoint": "get_exercise_fit", "framing": "close_cut", "stall_body_ms": 9},
               {"endpoint": "list_recent_exercises", "redirect_to": "/x"}],
    "rate_limit": {"limit": [500, 5000], "reset": [540, 86340], "exhausted": "long",
                   "after": 3}
  })");
  EXPECT_EQ(s.code_lifetime_seconds, 1);
  EXPECT_EQ(s.commit_status, 204);
  EXPECT_EQ(s.list_status, 204);
  EXPECT_EQ(s.api_host, "www.localhost:8443");
  EXPECT_EQ(s.listed_host_form, "bare");
  EXPECT_EQ(s.transactions_removed_after_commits, 2);
  EXPECT_EQ(s.transactions_removed_status, 410);
  EXPECT_EQ(s.now_unix, 1796889662);
  // The first exercise gives only a size, so it inherits the user-level uploaded_days_ago of 2.
  EXPECT_EQ(s.users[0].exercises[0].uploaded_days_ago, 2.0);
  EXPECT_EQ(s.users[0].exercises[1].uploaded_days_ago, 31.5);
  EXPECT_EQ(s.faults[0].framing, "close_cut");
  EXPECT_EQ(s.faults[0].stall_body_ms, 9);
  EXPECT_EQ(s.faults[1].redirect_to, "/x");
  // A redirect_to with no status implies 302.
  EXPECT_EQ(s.faults[1].status, 302);
  ASSERT_TRUE(s.rate_limit);
  EXPECT_TRUE(s.rate_limit->windows);
  EXPECT_EQ(s.rate_limit->limits, (std::array<int, 2>{500, 5000}));
  EXPECT_EQ(s.rate_limit->resets, (std::array<int, 2>{540, 86340}));
  // Exhausting the long window with after 3 starts its usage at 5000 − 3 = 4997 and leaves the
  // short window at 0.
  EXPECT_EQ(s.rate_limit->usage, (std::array<int, 2>{0, 4997}));
  EXPECT_EQ(parse_utc_time("1970-01-01T00:00:00Z"), 0);
  EXPECT_EQ(parse_utc_time("2024-02-29T23:59:59Z"), 1709251199);
  // A time without the trailing Z is rejected.
  EXPECT_EQ(parse_utc_time("2024-02-29T23:59:59"), std::nullopt);
}

TEST(Scenario, EmptyDocumentGivesTheDefaults) {
  const Scenario s = parse_scenario("{}");
  const Scenario d = default_scenario();
  EXPECT_EQ(s.client_id, d.client_id);
  EXPECT_TRUE(s.consent);
  ASSERT_EQ(s.users.size(), 1u);
  EXPECT_EQ(s.users[0].user_id, d.users[0].user_id);
  // The default user comes with three exercises.
  EXPECT_EQ(s.users[0].exercises.size(), 3u);
  EXPECT_EQ(s.max_exercises_per_transaction, 50);
  EXPECT_EQ(s.code_lifetime_seconds, 600);
  EXPECT_EQ(s.commit_status, 200);
  EXPECT_EQ(s.list_status, 200);
  EXPECT_EQ(s.api_host, "");
  EXPECT_EQ(s.listed_host_form, "");
  EXPECT_EQ(s.transactions_removed_after_commits, std::nullopt);
  EXPECT_EQ(s.now_unix, std::nullopt);
  EXPECT_EQ(s.rate_limit, std::nullopt);
  EXPECT_EQ(s.fit_shape, FitShape::simple);
  EXPECT_EQ(parse_scenario(R"({"fit_shape": "recorded"})").fit_shape, FitShape::recorded);
}

// Each case must throw ScenarioError, and its message must contain `where`: either the JSON path
// of the bad member or a short reason.
TEST(Scenario, RejectsMistakesNamingWhere) {
  const struct {
    const char* json;
    const char* where;
  } cases[] = {
      {"[1", "not valid JSON"},
      {R"({"clinet": {}})", "unknown member \"clinet\""},
      {R"({"consent": "maybe"})", "consent"},
      {R"({"fit_shape": "real"})", "fit_shape"},
      {R"({"users": [{"user_id": "12"}]})", "users[0].user_id"},
      {R"({"users": [{"user_id": 1}, {"user_id": 1}]})", "users[1].user_id"},
      {R"({"users": [{"user_id": 1, "token": "t"}, {"user_id": 2, "token": "t"}]})",
       "users[1].token"},
      {R"({"users": [{"user_id": 1, "exercises": [{"size": "big"}]}]})",
       "users[0].exercises[0].size"},
      {R"({"users": [{"user_id": 1, "exercises": "many"}]})", "users[0].exercises"},
      {R"({"login_user": 9})", "login_user"},
      {R"({"faults": [{"endpoint": "fit", "status": 500}]})", "unknown endpoint \"fit\""},
      {R"({"faults": [{"endpoint": "get_fit"}]})", "does nothing"},
      {R"({"faults": [{"endpoint": "get_fit", "status": 99}]})", "faults[0].status"},
      {R"({"faults": [{"endpoint": "get_fit", "drop": true, "nth": 0}]})", "faults[0].nth"},
      {R"({"faults": [{"endpoint": "get_fit", "delay_ms": -1}]})", "faults[0].delay_ms"},
      {R"({"rate_limit": {"after": 1, "window": 5}})", "unknown member \"window\""},
      {R"({"rate_limit": {"limit": [1]}})", "rate_limit.limit"},
      {R"({"rate_limit": {"limit": [5, 50], "exhausted": "mid"}})", "rate_limit.exhausted"},
      {R"({"rate_limit": {"limit": [5, 50], "exhausted": "short", "after": 6}})",
       "rate_limit.after"},
      {R"({"code_lifetime_seconds": 0})", "code_lifetime_seconds"},
      {R"({"commit_status": 201})", "commit_status"},
      {R"({"list_status": 404})", "list_status"},
      {R"({"api_host": "https://x"})", "api_host"},
      {R"({"listed_host_form": "naked"})", "listed_host_form"},
      {R"({"transactions_removed_after_commits": -1})", "transactions_removed_after_commits"},
      {R"({"transactions_removed_status": 403})", "transactions_removed_status"},
      {R"({"now": "yesterday"})", "now"},
      {R"({"users": [{"user_id": 1, "uploaded_days_ago": -2}]})", "users[0].uploaded_days_ago"},
      {R"({"faults": [{"endpoint": "get_fit", "framing": "gzip"}]})", "faults[0].framing"},
      {R"({"faults": [{"endpoint": "get_fit", "framing": "chunked", "truncate": true}]})",
       "truncate goes with the length framing"},
      {R"({"faults": [{"endpoint": "get_fit", "redirect_to": "https://x/"}]})",
       "faults[0].redirect_to"},
      {R"({"faults": [{"endpoint": "get_fits", "status": 500}]})", "unknown endpoint"},
  };
  for (const auto& c : cases) {
    try {
      parse_scenario(c.json);
      // Reaching this line means the document was accepted without throwing.
      ADD_FAILURE() << "accepted: " << c.json;
    } catch (const ScenarioError& e) {
      // Only a substring is checked, so the message may carry more context around the path.
      EXPECT_NE(std::string(e.what()).find(c.where), std::string::npos)
          << c.json << " -> " << e.what();
    }
  }
}

}  // namespace
}  // namespace flow_sim
