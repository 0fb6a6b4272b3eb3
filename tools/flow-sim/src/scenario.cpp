#include "scenario.h"

#include <fstream>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "endpoint.h"

namespace flow_sim {

using nlohmann::json;

const char* const scenario_help =
    R"(SCENARIO FILE (JSON; every member optional, unknown members are an error)
  {
    "client": {"id": "sim-client", "secret": "sim-secret"},
    "redirect_uri": "http://localhost:8889/",   registered redirect of the client
    "consent": "approve" | "deny" | "ask",      the decision at once, or "ask": a page with
                                                Approve and Deny (a form posted back)
    "denial_error": "access_denied",            error word of a denial
    "append_scope": false,                      add &scope=accesslink.read_all to the redirect
    "login_user": 12345678,                     user who signs in (default: the first user)
    "expires_in": 31535999,                     lifetime reported with a token
    "max_exercises_per_transaction": 50,
    "users": [{
      "user_id": 12345678,                      numeric, unique
      "token": "abc",                           pre-issued access token (no sign-in needed)
      "registered": false, "member_id": "",     registration with the client
      "consents": true,                         false: registration answers 403
      "fit_size": 8192, "has_fit": true,        defaults for this user's exercises
      "exercises": 3 | [4096, {"size": 20000, "has_fit": false}, ...]
    }],
    "faults": [{
      "endpoint": "get_fit",                    or "method" + "path" ('*' = one segment,
      "method": "GET", "path": "/v3/users/*/**",   trailing "/**" = any rest)
      "status": 500, "body": "{\"error\":\"x\"}", answer with this instead
      "headers": {"Retry-After": "30"},         with these headers
      "delay_ms": 0,                            wait before answering
      "drop": false,                            close the connection without an answer
      "truncate": false,                        announce the full length, send half, close
      "nth": 1, "times": 0                      fire from the nth match on, at most
    }],                                         `times` times (0 = always)
    "rate_limit": {"after": 100, "limit": 100, "reset": 900,
                   "endpoint": "", "method": "", "path": ""}
  }
  Endpoints: authorize, token, get_user, register, delete_user, create_transaction,
  list_exercises, get_fit, commit.
  A fault with status or drop answers in place of the service (its state stays unchanged);
  delay_ms and truncate act on the service's own answer. Every fault counts the requests
  its selector matches; the first fault due fires.
  Sizes are exact FIT file sizes in bytes (smaller than 89 give 89). Exercise ids are numbered from
  1000001 in the order of the users and their exercises. A new transaction replaces the user's
  open one; committing removes its exercises from what the service offers.
)";

const UserSpec* Scenario::signing_in_user() const {
  if (!login_user) return users.empty() ? nullptr : &users.front();
  for (const auto& u : users)
    if (u.user_id == *login_user) return &u;
  return nullptr;
}

Scenario default_scenario() {
  Scenario s;
  UserSpec u;
  u.user_id = 12345678;
  u.exercises.assign(3, ExerciseSpec{default_fit_size, true});
  s.users.push_back(u);
  return s;
}

namespace {

[[noreturn]] void fail(const std::string& where, const std::string& what) {
  throw ScenarioError("scenario: " + where + ": " + what);
}

void check_members(const json& obj, const std::string& where, std::set<std::string> allowed) {
  if (!obj.is_object()) fail(where, "must be an object");
  for (const auto& [key, value] : obj.items())
    if (!allowed.count(key)) fail(where, "unknown member \"" + key + "\"");
}

template <typename T>
T get(const json& obj, const char* key, const std::string& where, T fallback) {
  const auto it = obj.find(key);
  if (it == obj.end()) return fallback;
  try {
    return it->template get<T>();
  } catch (const json::exception&) {
    fail(where + "." + key, "has the wrong type");
  }
}

int get_non_negative(const json& obj, const char* key, const std::string& where, int fallback) {
  const int v = get<int>(obj, key, where, fallback);
  if (v < 0) fail(where + "." + key, "must not be negative");
  return v;
}

void check_endpoint(const std::string& name, const std::string& where) {
  if (!name.empty() && !endpoint_from_name(name)) fail(where, "unknown endpoint \"" + name + "\"");
}

ExerciseSpec parse_exercise(const json& item, const ExerciseSpec& defaults,
                            const std::string& where) {
  ExerciseSpec e = defaults;
  if (item.is_number_unsigned()) {
    e.fit_size = item.get<std::size_t>();
  } else {
    check_members(item, where, {"size", "has_fit"});
    e.fit_size = get<std::size_t>(item, "size", where, defaults.fit_size);
    e.has_fit = get<bool>(item, "has_fit", where, defaults.has_fit);
  }
  return e;
}

UserSpec parse_user(const json& obj, const std::string& where) {
  check_members(obj, where,
                {"user_id", "token", "registered", "member_id", "consents", "fit_size", "has_fit",
                 "exercises"});
  UserSpec u;
  const auto id = obj.find("user_id");
  if (id == obj.end() || !id->is_number_unsigned() || id->get<std::uint64_t>() == 0)
    fail(where + ".user_id", "must be a positive number");
  u.user_id = id->get<std::uint64_t>();
  u.token = get<std::string>(obj, "token", where, "");
  u.registered = get<bool>(obj, "registered", where, false);
  u.member_id = get<std::string>(obj, "member_id", where, "");
  u.consents = get<bool>(obj, "consents", where, true);
  const ExerciseSpec defaults{get<std::size_t>(obj, "fit_size", where, default_fit_size),
                              get<bool>(obj, "has_fit", where, true)};
  const auto ex = obj.find("exercises");
  if (ex == obj.end()) return u;
  if (ex->is_number_unsigned()) {
    u.exercises.assign(ex->get<std::size_t>(), defaults);
  } else if (ex->is_array()) {
    for (std::size_t i = 0; i < ex->size(); ++i)
      u.exercises.push_back(
          parse_exercise((*ex)[i], defaults, where + ".exercises[" + std::to_string(i) + "]"));
  } else {
    fail(where + ".exercises", "must be a count or a list");
  }
  return u;
}

FaultSpec parse_fault(const json& obj, const std::string& where) {
  check_members(obj, where,
                {"endpoint", "method", "path", "status", "body", "headers", "delay_ms", "drop",
                 "truncate", "nth", "times"});
  FaultSpec f;
  f.endpoint = get<std::string>(obj, "endpoint", where, "");
  f.method = get<std::string>(obj, "method", where, "");
  f.path = get<std::string>(obj, "path", where, "");
  check_endpoint(f.endpoint, where + ".endpoint");
  if (obj.contains("status")) {
    const int s = get<int>(obj, "status", where, 0);
    if (s < 100 || s > 599) fail(where + ".status", "must be an HTTP status");
    f.status = s;
  }
  f.body = get<std::string>(obj, "body", where, "");
  if (obj.contains("headers")) {
    const json& h = obj["headers"];
    if (!h.is_object()) fail(where + ".headers", "must be an object");
    for (const auto& [name, value] : h.items()) {
      if (!value.is_string()) fail(where + ".headers." + name, "must be a string");
      f.headers.emplace_back(name, value.get<std::string>());
    }
  }
  f.delay_ms = get_non_negative(obj, "delay_ms", where, 0);
  f.drop = get<bool>(obj, "drop", where, false);
  f.truncate = get<bool>(obj, "truncate", where, false);
  f.nth = get_non_negative(obj, "nth", where, 1);
  f.times = get_non_negative(obj, "times", where, 0);
  if (f.nth == 0) fail(where + ".nth", "counts from 1");
  if (!f.status && !f.drop && !f.truncate && f.delay_ms == 0)
    fail(where, "does nothing (give status, delay_ms, drop or truncate)");
  return f;
}

RateLimitSpec parse_rate_limit(const json& obj, const std::string& where) {
  check_members(obj, where, {"endpoint", "method", "path", "after", "limit", "reset"});
  RateLimitSpec r;
  r.endpoint = get<std::string>(obj, "endpoint", where, "");
  r.method = get<std::string>(obj, "method", where, "");
  r.path = get<std::string>(obj, "path", where, "");
  check_endpoint(r.endpoint, where + ".endpoint");
  r.after = get_non_negative(obj, "after", where, 0);
  r.limit = get_non_negative(obj, "limit", where, r.after);
  r.reset = get_non_negative(obj, "reset", where, 900);
  return r;
}

}  // namespace

Scenario parse_scenario(std::string_view json_text) {
  json doc;
  try {
    doc = json::parse(json_text);
  } catch (const json::parse_error& e) {
    throw ScenarioError(std::string("scenario: not valid JSON: ") + e.what());
  }
  const std::string top = "scenario";
  check_members(doc, top,
                {"client", "redirect_uri", "consent", "denial_error", "append_scope", "login_user",
                 "expires_in", "max_exercises_per_transaction", "users", "faults", "rate_limit"});
  Scenario s;
  if (const auto c = doc.find("client"); c != doc.end()) {
    check_members(*c, "client", {"id", "secret"});
    s.client_id = get<std::string>(*c, "id", "client", s.client_id);
    s.client_secret = get<std::string>(*c, "secret", "client", s.client_secret);
  }
  s.redirect_uri = get<std::string>(doc, "redirect_uri", top, s.redirect_uri);
  const auto consent = get<std::string>(doc, "consent", top, "approve");
  if (consent != "approve" && consent != "deny" && consent != "ask")
    fail("consent", "must be approve, deny or ask");
  s.consent = consent == "approve";
  s.ask_user = consent == "ask";
  s.denial_error = get<std::string>(doc, "denial_error", top, s.denial_error);
  s.append_scope = get<bool>(doc, "append_scope", top, false);
  if (doc.contains("login_user")) s.login_user = get<std::uint64_t>(doc, "login_user", top, 0);
  s.expires_in = get<std::int64_t>(doc, "expires_in", top, s.expires_in);
  s.max_exercises_per_transaction = get_non_negative(doc, "max_exercises_per_transaction", top, 50);
  if (s.max_exercises_per_transaction == 0) fail("max_exercises_per_transaction", "must be > 0");

  if (const auto us = doc.find("users"); us != doc.end()) {
    if (!us->is_array()) fail("users", "must be a list");
    std::set<std::uint64_t> ids;
    std::set<std::string> tokens;
    for (std::size_t i = 0; i < us->size(); ++i) {
      const std::string where = "users[" + std::to_string(i) + "]";
      UserSpec u = parse_user((*us)[i], where);
      if (!ids.insert(u.user_id).second) fail(where + ".user_id", "is not unique");
      if (!u.token.empty() && !tokens.insert(u.token).second)
        fail(where + ".token", "is not unique");
      s.users.push_back(std::move(u));
    }
  } else {
    s.users = default_scenario().users;
  }
  if (s.login_user && !s.signing_in_user()) fail("login_user", "names no user");

  if (const auto fs = doc.find("faults"); fs != doc.end()) {
    if (!fs->is_array()) fail("faults", "must be a list");
    for (std::size_t i = 0; i < fs->size(); ++i)
      s.faults.push_back(parse_fault((*fs)[i], "faults[" + std::to_string(i) + "]"));
  }
  if (const auto rl = doc.find("rate_limit"); rl != doc.end())
    s.rate_limit = parse_rate_limit(*rl, "rate_limit");
  return s;
}

Scenario load_scenario_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ScenarioError("scenario: cannot read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return parse_scenario(text.str());
}

}  // namespace flow_sim
