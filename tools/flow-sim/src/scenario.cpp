/*
 * Reads a scenario, the JSON document that sets up the simulated service's client, users,
 * exercises, faults and rate limit, into a Scenario value. Unknown members, wrong types and
 * out-of-range values are refused with a ScenarioError naming the failing path, such as "scenario:
 * faults[0].nth: counts from 1". parse_scenario checks the top-level members, then the users
 * (whose exercises inherit user-level defaults), the faults and the rate limit, in that order, and
 * small helpers do the typed reads. parse_added_exercises applies the exercise rules to a request
 * body, and parse_utc_time turns "now" into Unix seconds.
 */
#include "scenario.h"

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "endpoint.h"

namespace flow_sim {

using nlohmann::json;

// help_text appends this to flow-sim's --help. It describes the members this file accepts, so a
// member added to the check_members lists below belongs here too.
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
    "code_lifetime_seconds": 600,               how long a code can be exchanged (once)
    "max_exercises_per_transaction": 50,
    "commit_status": 200 | 204,                 what a successful commit answers
    "list_status": 200 | 204,                   204: a transaction's list answers 204, no body
    "api_host": "",                             HOST[:PORT] in resource-uri and listed
                                                addresses ("": the addressed host, HTTPS port)
    "listed_host_form": "as_advertised" | "bare" | "www",
                                                listed exercise addresses: host as advertised,
                                                without a leading "www." or with one
    "transactions_removed_after_commits": 2,    transactional routes gone after that many
                                                successful commits (0: from the start)
    "fit_shape": "simple" | "recorded",         the FIT files' records: "simple" (time, heart
                                                rate, cadence, distance, speed: compresses
                                                easily) or "recorded" (as a watch records a
                                                run: GPS positions with noise, altitude, a
                                                drifting heart rate, cadence, speed,
                                                temperature; compresses as real files do)
    "transactions_removed_status": 404 | 410,   what POST create answers once they are gone
    "now": "2026-12-10T08:01:02Z",              the sim's clock at start (default: real time)
    "users": [{
      "user_id": 12345678,                      numeric, unique
      "token": "abc",                           pre-issued access token (no sign-in needed)
      "registered": false, "member_id": "",     registration with the client
      "consents": true,                         false: every data request answers 403
                                                {"error":"consents missing"} (not DELETE)
      "fit_size": 8192, "has_fit": true,        defaults for this user's exercises
      "uploaded_days_ago": 0.5,                 default age for them (none: 10 minutes apart,
                                                the last one 10 minutes before the start)
      "exercises": 3 | [4096, {"size": 20000, "has_fit": false, "uploaded_days_ago": 31}]
                   an exercise's "summary": {"sport": "RUNNING", "duration": "PT45M", "calories":
                   300, ...} replaces members of its summary (GET /v3/exercises and the
                   transaction's GET .../exercises/{e}, there with "-" in the names)
    }],
    "faults": [{
      "endpoint": "get_fit",                    or "method" + "path" ('*' = one segment,
      "method": "GET", "path": "/v3/users/*/**",   trailing "/**" = any rest)
      "status": 500, "body": "{\"error\":\"x\"}", answer with this instead
      "headers": {"Retry-After": "30"},         with these headers ("{elsewhere}" in a value
                                                stands for https://localhost:ELSEWHERE_PORT)
      "redirect_to": "/landing",                Location: https://localhost:ELSEWHERE_PORT
                                                /landing, status 302 unless "status" (307..)
      "delay_ms": 0,                            wait before answering (with "drop": true:
                                                no answer at all for that long, then closed)
      "drop": false,                            close the connection without an answer
      "truncate": false,                        announce the full length, send half, close
      "framing": "length",                      how the body travels: "length" (default),
                                                "chunked", "chunked_cut" (one chunk announces
                                                the whole body, half follows, closed),
                                                "close" (no Content-Length, whole body, then
                                                closed), "close_cut" (no length, half, closed)
      "stall_body_ms": 0,                       send the head, then the body this much later
      "nth": 1, "times": 0                      fire from the nth match on, at most
    }],                                         `times` times (0 = always)
    "rate_limit": {"after": 100, "limit": 100, "reset": 900,      one number per header
                   "endpoint": "", "method": "", "path": ""}
          or, per window (15 minutes "short", 24 hours "long"; each header "short,long"):
                  {"limit": [500, 5000], "reset": [540, 86340], "usage": [12, 340],
                   "exhausted": "short" | "long", "after": 0, selectors as above}
          usage: the counts before the first request (each covered request adds one to
          both); exhausted + after: that window's count starts at its limit minus after, so
          the request after `after` more is refused. Refused: 429 when either count is over
          its limit.
  }
  Endpoints: authorize, token, get_user, register, delete_user, create_transaction,
  list_exercises, get_fit, commit, list_recent_exercises (GET /v3/exercises),
  get_exercise_fit (GET /v3/exercises/{id}/fit).
  A fault with status, drop or redirect_to answers in place of the service (its state stays
  unchanged); delay_ms, truncate, framing and stall_body_ms act on the service's own answer.
  Every fault counts the requests its selector matches; the first fault due fires.
  A cut answer (truncate, chunked_cut, close_cut) ends without TLS close_notify.
  Sizes are exact FIT file sizes in bytes (smaller than 89 give 89). Exercise ids are numbered from
  1000001 in the order of the users and their exercises (added ones continue from there). Each
  FIT file has a file_id with serial_number = the exercise id and a time_created unique per
  exercise (seed-dependent). A new transaction replaces the user's open one; committing removes
  its exercises from what new transactions offer (GET /v3/exercises still lists them).
)";

// Without login_user, the first listed user signs in, or nobody when the list is empty. With it,
// the user with that id signs in, or nullptr is returned if none matches, a case parse_scenario
// refuses.
const UserSpec* Scenario::signing_in_user() const {
  if (!login_user) return users.empty() ? nullptr : &users.front();
  for (const auto& u : users)
    if (u.user_id == *login_user) return &u;
  return nullptr;
}

// One user, 12345678, with three exercises of default_fit_size that have FIT files, no explicit
// upload age and no summary overrides; every other member keeps Scenario's defaults.
// parse_scenario also takes its users when "users" is absent.
Scenario default_scenario() {
  Scenario s;
  UserSpec u;
  u.user_id = 12345678;
  u.exercises.assign(3, ExerciseSpec{default_fit_size, true, std::nullopt, {}});
  s.users.push_back(u);
  return s;
}

namespace {

// Every error message has the form "scenario: WHERE: WHAT". parse_added_exercises uses this too,
// so its messages also start with "scenario: ".
[[noreturn]] void fail(const std::string& where, const std::string& what) {
  throw ScenarioError("scenario: " + where + ": " + what);
}

// Absent members are not an error; only present ones outside `allowed` are, so a misspelt member
// such as "delay" in a fault fails instead of being ignored.
void check_members(const json& obj, const std::string& where, std::set<std::string> allowed) {
  if (!obj.is_object()) fail(where, "must be an object");
  for (const auto& [key, value] : obj.items())
    if (!allowed.count(key)) fail(where, "unknown member \"" + key + "\"");
}

// Returns fallback when key is absent. A present value that nlohmann cannot convert to T, such as
// null or a string where a number is wanted, becomes "WHERE.KEY: has the wrong type". fail never
// returns, so no value is needed after the catch.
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

// Only the value read is checked, e.g. "delay_ms": -5 fails; every caller here passes a
// non-negative fallback.
int get_non_negative(const json& obj, const char* key, const std::string& where, int fallback) {
  const int v = get<int>(obj, key, where, fallback);
  if (v < 0) fail(where + "." + key, "must not be negative");
  return v;
}

// An empty name means the selector does not use an endpoint, so only a non-empty unknown name
// fails.
void check_endpoint(const std::string& name, const std::string& where) {
  if (!name.empty() && !endpoint_from_name(name)) fail(where, "unknown endpoint \"" + name + "\"");
}

// When the member is absent, the caller's fallback is returned: nullopt at user and body level, or
// the user's own value for an exercise. When present, it is any non-negative number, fractions
// allowed, e.g. 0.5.
std::optional<double> get_days(const json& obj, const std::string& where,
                               std::optional<double> fallback) {
  if (!obj.contains("uploaded_days_ago")) return fallback;
  const double d = get<double>(obj, "uploaded_days_ago", where, 0);
  if (d < 0) fail(where + ".uploaded_days_ago", "must not be negative");
  return d;
}

// An exercise is either a bare non-negative integer, taken as its FIT size with everything else
// from defaults, or an object overriding some of size, has_fit, uploaded_days_ago and summary.
// Example with a user default size of 8192: 4096 gives size 4096 with the user's has_fit and age,
// while {"has_fit": false} keeps 8192. A negative or fractional number reaches check_members and
// fails as "must be an object".
ExerciseSpec parse_exercise(const json& item, const ExerciseSpec& defaults,
                            const std::string& where) {
  ExerciseSpec e = defaults;
  if (item.is_number_unsigned()) {
    e.fit_size = item.get<std::size_t>();
  } else {
    check_members(item, where, {"size", "has_fit", "uploaded_days_ago", "summary"});
    e.fit_size = get<std::size_t>(item, "size", where, defaults.fit_size);
    if (item.contains("summary")) {
      if (!item["summary"].is_object()) fail(where + ".summary", "must be an object");
      // The summary is kept as its JSON text; only whether it is an object is checked here.
      e.summary = item["summary"].dump();
    }
    e.has_fit = get<bool>(item, "has_fit", where, defaults.has_fit);
    e.uploaded_days_ago = get_days(item, where, defaults.uploaded_days_ago);
  }
  return e;
}

// A count n gives n copies of defaults, and 0 gives none. A list is parsed item by item with the
// index in the error path, e.g. users[0].exercises[1].
std::vector<ExerciseSpec> parse_exercises(const json& ex, const ExerciseSpec& defaults,
                                          const std::string& where) {
  std::vector<ExerciseSpec> out;
  if (ex.is_number_unsigned()) {
    out.assign(ex.get<std::size_t>(), defaults);
  } else if (ex.is_array()) {
    for (std::size_t i = 0; i < ex.size(); ++i)
      out.push_back(parse_exercise(ex[i], defaults, where + "[" + std::to_string(i) + "]"));
  } else {
    fail(where, "must be a count or a list");
  }
  return out;
}

// The user-level fit_size, has_fit and uploaded_days_ago are read and type-checked, but they reach
// this user only through the exercises parsed below; without "exercises" they are not kept.
UserSpec parse_user(const json& obj, const std::string& where) {
  check_members(obj, where,
                {"user_id", "token", "registered", "member_id", "consents", "fit_size", "has_fit",
                 "uploaded_days_ago", "exercises"});
  UserSpec u;
  const auto id = obj.find("user_id");
  // A missing id, a negative or fractional number, a string, and 0 all fail the same way;
  // parse_scenario checks uniqueness across users.
  if (id == obj.end() || !id->is_number_unsigned() || id->get<std::uint64_t>() == 0)
    fail(where + ".user_id", "must be a positive number");
  u.user_id = id->get<std::uint64_t>();
  u.token = get<std::string>(obj, "token", where, "");
  u.registered = get<bool>(obj, "registered", where, false);
  u.member_id = get<std::string>(obj, "member_id", where, "");
  u.consents = get<bool>(obj, "consents", where, true);
  const ExerciseSpec defaults{get<std::size_t>(obj, "fit_size", where, default_fit_size),
                              get<bool>(obj, "has_fit", where, true),
                              get_days(obj, where, std::nullopt), {}};
  const auto ex = obj.find("exercises");
  if (ex == obj.end()) return u;
  u.exercises = parse_exercises(*ex, defaults, where + ".exercises");
  return u;
}

// Reads one fault and refuses combinations that cannot act: a status outside 100..599, an unknown
// framing name, truncate with a framing other than length, a redirect_to that is not a path, nth
// 0, and a fault that changes nothing. The selector is an endpoint name, or a method and a path.
FaultSpec parse_fault(const json& obj, const std::string& where) {
  check_members(obj, where,
                {"endpoint", "method", "path", "status", "body", "headers", "delay_ms", "drop",
                 "truncate", "framing", "stall_body_ms", "redirect_to", "nth", "times"});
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
    // nlohmann::json keeps object members in a sorted map, so these headers come out ordered by
    // name, not as written in the file.
    for (const auto& [name, value] : h.items()) {
      if (!value.is_string()) fail(where + ".headers." + name, "must be a string");
      f.headers.emplace_back(name, value.get<std::string>());
    }
  }
  f.delay_ms = get_non_negative(obj, "delay_ms", where, 0);
  f.drop = get<bool>(obj, "drop", where, false);
  f.truncate = get<bool>(obj, "truncate", where, false);
  f.framing = get<std::string>(obj, "framing", where, "");
  if (!f.framing.empty() && f.framing != "length" && f.framing != "chunked" &&
      f.framing != "chunked_cut" && f.framing != "close" && f.framing != "close_cut")
    fail(where + ".framing", "must be length, chunked, chunked_cut, close or close_cut");
  // "length" is stored as the empty string, so an empty framing means Content-Length framing from
  // here on.
  if (f.framing == "length") f.framing.clear();
  if (f.truncate && !f.framing.empty()) fail(where, "truncate goes with the length framing only");
  f.stall_body_ms = get_non_negative(obj, "stall_body_ms", where, 0);
  f.redirect_to = get<std::string>(obj, "redirect_to", where, "");
  if (!f.redirect_to.empty()) {
    if (!f.redirect_to.starts_with('/')) fail(where + ".redirect_to", "must be a path (\"/..\")");
    // A redirect with no status of its own gets 302, and a given status such as 307 is kept; this
    // also lets a fault with only redirect_to pass the check below.
    if (!f.status) f.status = 302;
  }
  f.nth = get_non_negative(obj, "nth", where, 1);
  f.times = get_non_negative(obj, "times", where, 0);
  if (f.nth == 0) fail(where + ".nth", "counts from 1");
  // A body and headers alone do not count as an action: {"endpoint": "get_fit", "body": "x"} has
  // no status and fails here.
  if (!f.status && !f.drop && !f.truncate && f.delay_ms == 0 && f.framing.empty() &&
      f.stall_body_ms == 0)
    fail(where,
         "does nothing (give status, delay_ms, drop, truncate, framing, stall_body_ms or "
         "redirect_to)");
  return f;
}

// Both items must be non-negative integers. A single number where a pair is wanted, such as
// "limit": 100 next to "usage", fails.
std::array<int, 2> get_pair(const json& obj, const char* key, const std::string& where,
                            std::array<int, 2> fallback) {
  const auto it = obj.find(key);
  if (it == obj.end()) return fallback;
  if (!it->is_array() || it->size() != 2 || !(*it)[0].is_number_unsigned() ||
      !(*it)[1].is_number_unsigned())
    fail(where + "." + key, "must be a pair [short, long] of non-negative numbers");
  return {(*it)[0].get<int>(), (*it)[1].get<int>()};
}

RateLimitSpec parse_rate_limit(const json& obj, const std::string& where) {
  check_members(obj, where,
                {"endpoint", "method", "path", "after", "limit", "reset", "usage", "exhausted"});
  RateLimitSpec r;
  r.endpoint = get<std::string>(obj, "endpoint", where, "");
  r.method = get<std::string>(obj, "method", where, "");
  r.path = get<std::string>(obj, "path", where, "");
  check_endpoint(r.endpoint, where + ".endpoint");
  const auto is_array = [&](const char* key) { return obj.contains(key) && obj[key].is_array(); };
  // The per-window form is chosen when limit or reset is a list, or when usage or exhausted is
  // present; everything else uses the single-number form.
  r.windows = is_array("limit") || is_array("reset") || obj.contains("usage") ||
              obj.contains("exhausted");
  if (!r.windows) {
    // In this form, after decides when requests are refused (RateLimiter refuses once its count
    // exceeds it), while limit and reset only appear in headers; limit defaults to after.
    r.after = get_non_negative(obj, "after", where, 0);
    r.limit = get_non_negative(obj, "limit", where, r.after);
    r.reset = get_non_negative(obj, "reset", where, 900);
    return r;
  }
  r.limits = get_pair(obj, "limit", where, r.limits);
  r.resets = get_pair(obj, "reset", where, r.resets);
  r.usage = get_pair(obj, "usage", where, r.usage);
  // "after" alone also sets a window's starting count, the short window by default. Example: with
  // limits [500, 5000], "exhausted": "long" and "after": 3, the long count starts at 4997. Three
  // requests bring it to 5000, and the fourth, at 5001, is refused.
  if (obj.contains("exhausted") || obj.contains("after")) {
    const auto window = get<std::string>(obj, "exhausted", where, "short");
    if (window != "short" && window != "long") fail(where + ".exhausted", "must be short or long");
    const std::size_t w = window == "short" ? 0 : 1;
    const int after = get_non_negative(obj, "after", where, 0);
    // An after above the limit would make the starting count negative.
    if (after > r.limits[w]) fail(where + ".after", "exceeds that window's limit");
    r.usage[w] = r.limits[w] - after;
  }
  return r;
}

}  // namespace

// Members are read in a fixed order and the first problem throws, so one run reports one error.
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
                 "expires_in", "max_exercises_per_transaction", "users", "faults", "rate_limit",
                 "code_lifetime_seconds", "commit_status", "list_status", "api_host",
                 "listed_host_form", "transactions_removed_after_commits",
                 "transactions_removed_status", "now", "fit_shape"});
  Scenario s;
  if (const auto c = doc.find("client"); c != doc.end()) {
    check_members(*c, "client", {"id", "secret"});
    s.client_id = get<std::string>(*c, "id", "client", s.client_id);
    s.client_secret = get<std::string>(*c, "secret", "client", s.client_secret);
  }
  s.redirect_uri = get<std::string>(doc, "redirect_uri", top, s.redirect_uri);
  // The single consent word maps to two flags: approve gives consent true and ask_user false; deny
  // gives both false; ask gives consent false and ask_user true.
  const auto consent = get<std::string>(doc, "consent", top, "approve");
  if (consent != "approve" && consent != "deny" && consent != "ask")
    fail("consent", "must be approve, deny or ask");
  s.consent = consent == "approve";
  s.ask_user = consent == "ask";
  s.denial_error = get<std::string>(doc, "denial_error", top, s.denial_error);
  s.append_scope = get<bool>(doc, "append_scope", top, false);
  // login_user stays unset unless the member is present. A present 0 is stored and then fails
  // "names no user", because user ids are positive.
  if (doc.contains("login_user")) s.login_user = get<std::uint64_t>(doc, "login_user", top, 0);
  s.expires_in = get<std::int64_t>(doc, "expires_in", top, s.expires_in);
  s.max_exercises_per_transaction = get_non_negative(doc, "max_exercises_per_transaction", top, 50);
  if (s.max_exercises_per_transaction == 0) fail("max_exercises_per_transaction", "must be > 0");
  s.code_lifetime_seconds = get<std::int64_t>(doc, "code_lifetime_seconds", top, 600);
  if (s.code_lifetime_seconds <= 0) fail("code_lifetime_seconds", "must be > 0");
  s.commit_status = get<int>(doc, "commit_status", top, 200);
  if (s.commit_status != 200 && s.commit_status != 204) fail("commit_status", "must be 200 or 204");
  s.list_status = get<int>(doc, "list_status", top, 200);
  if (s.list_status != 200 && s.list_status != 204) fail("list_status", "must be 200 or 204");
  // A value containing '/', a space, '?', '#' or '@' is refused, so a value with a scheme, a path
  // or user info fails, while HOST or HOST:PORT passes.
  s.api_host = get<std::string>(doc, "api_host", top, "");
  if (s.api_host.find_first_of("/ ?#@") != std::string::npos)
    fail("api_host", "must be HOST or HOST:PORT");
  const auto shape = get<std::string>(doc, "fit_shape", top, "simple");
  if (shape != "simple" && shape != "recorded") fail("fit_shape", "must be simple or recorded");
  s.fit_shape = shape == "recorded" ? FitShape::recorded : FitShape::simple;
  s.listed_host_form = get<std::string>(doc, "listed_host_form", top, "");
  // "as_advertised" is stored as empty, the form that leaves listed hosts unchanged.
  if (s.listed_host_form == "as_advertised") s.listed_host_form.clear();
  if (!s.listed_host_form.empty() && s.listed_host_form != "bare" && s.listed_host_form != "www")
    fail("listed_host_form", "must be as_advertised, bare or www");
  // Set only when present, so otherwise the Scenario default stays; 0 is allowed.
  if (doc.contains("transactions_removed_after_commits"))
    s.transactions_removed_after_commits =
        get_non_negative(doc, "transactions_removed_after_commits", top, 0);
  s.transactions_removed_status = get<int>(doc, "transactions_removed_status", top, 404);
  if (s.transactions_removed_status != 404 && s.transactions_removed_status != 410)
    fail("transactions_removed_status", "must be 404 or 410");
  if (doc.contains("now")) {
    s.now_unix = parse_utc_time(get<std::string>(doc, "now", top, ""));
    if (!s.now_unix) fail("now", "must be a UTC time like 2026-12-10T08:01:02Z");
  }

  // An absent users member gives the default user. An empty list gives no users at all, and then
  // signing_in_user finds nobody.
  if (const auto us = doc.find("users"); us != doc.end()) {
    if (!us->is_array()) fail("users", "must be a list");
    std::set<std::uint64_t> ids;
    std::set<std::string> tokens;
    for (std::size_t i = 0; i < us->size(); ++i) {
      const std::string where = "users[" + std::to_string(i) + "]";
      UserSpec u = parse_user((*us)[i], where);
      if (!ids.insert(u.user_id).second) fail(where + ".user_id", "is not unique");
      // Tokens must be unique among the users that have one; any number of users may leave the
      // token empty.
      if (!u.token.empty() && !tokens.insert(u.token).second)
        fail(where + ".token", "is not unique");
      s.users.push_back(std::move(u));
    }
  } else {
    s.users = default_scenario().users;
  }
  // This is checked only after all users are read, so login_user may name a user listed anywhere.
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

// Reads YYYY-MM-DDTHH:MM:SS, optional fractional seconds (skipped) and a final Z into seconds
// since the Unix epoch. Ranges are checked loosely: any day 1..31 passes in any month, as does
// second 60, and a day past the month's end carries into the next month through the day count.
std::optional<std::int64_t> parse_utc_time(std::string_view text) {
  int y, mo, d, h, mi, sec;
  char z = 0;
  const std::string t(text);
  int n = 0;
  // %n records how many characters the six fields used, so the rest of the text can be checked by
  // hand.
  if (std::sscanf(t.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &sec, &n) != 6)
    return std::nullopt;
  std::size_t pos = static_cast<std::size_t>(n);
  if (pos < t.size() && t[pos] == '.') {
    ++pos;
    while (pos < t.size() && std::isdigit(static_cast<unsigned char>(t[pos]))) ++pos;
  }
  if (pos < t.size()) z = t[pos++];
  if (z != 'Z' || pos != t.size() || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 ||
      sec > 60)
    return std::nullopt;
  // Days from the civil date (H. Hinnant's algorithm).
  y -= mo <= 2;
  // With the decrement above, the year starts in March, so January and February belong to the
  // previous year and a leap day is the last day of its year. era is the 400-year cycle of 146097
  // days, and the y - 399 makes the division round down for negative years.
  const int era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of the March-based year: for January, mo + 9 = 10 and (153*10+2)/5 = 306, the days of
  // March through December, and then d - 1 is added.
  const unsigned doy = (153 * static_cast<unsigned>(mo + (mo > 2 ? -3 : 9)) + 2) / 5 +
                       static_cast<unsigned>(d) - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // Subtracting 719468 makes the Unix epoch day 0 in this count.
  const std::int64_t days = std::int64_t{era} * 146097 + static_cast<std::int64_t>(doe) - 719468;
  // A second of 60 lands on the next minute's 0.
  return days * 86400 + h * 3600 + mi * 60 + sec;
}

// Reads the body that adds exercises to a user. It uses the same exercise rules as a scenario,
// with body-level fit_size, has_fit and uploaded_days_ago as defaults and error paths under
// "body".
std::vector<ExerciseSpec> parse_added_exercises(std::string_view json_text) {
  json doc;
  try {
    doc = json::parse(json_text);
  } catch (const json::parse_error& e) {
    throw ScenarioError(std::string("body: not valid JSON: ") + e.what());
  }
  const std::string where = "body";
  check_members(doc, where, {"count", "fit_size", "has_fit", "uploaded_days_ago", "exercises"});
  const ExerciseSpec defaults{get<std::size_t>(doc, "fit_size", where, default_fit_size),
                              get<bool>(doc, "has_fit", where, true),
                              get_days(doc, where, std::nullopt), {}};
  // Exactly one of count and exercises must be given: {} fails, and so does {"count": 1,
  // "exercises": [4096]}.
  if (doc.contains("count") == doc.contains("exercises"))
    fail(where, "give either count or exercises");
  if (doc.contains("count")) {
    // Checked here as well, so a list given under count is refused as not a count instead of being
    // parsed as exercises.
    if (!doc["count"].is_number_unsigned()) fail(where + ".count", "must be a count");
    return parse_exercises(doc["count"], defaults, where + ".count");
  }
  return parse_exercises(doc["exercises"], defaults, where + ".exercises");
}

// Reads the whole file as bytes and parses it; a file that cannot be opened gives a ScenarioError,
// as do errors in its contents.
Scenario load_scenario_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ScenarioError("scenario: cannot read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return parse_scenario(text.str());
}

}  // namespace flow_sim
