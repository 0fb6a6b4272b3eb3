/*
 * Answers the simulated OAuth2 and exercise-API requests. answer() sends each route to the
 * authorization flow (authorize, then decide, which redirects with a code or an error), to the
 * token exchange, or to api(). api() checks, in order, route removal, the bearer token, consents
 * and the user named in the path before it calls the per-operation handler. Users, codes, tokens,
 * transactions and commits all live in state_, so the client's order of calls (authorize, token,
 * register, create transaction, list, fetch, commit) is what moves that state along. Scenario
 * fields choose the variant answers, and exercise summaries and FIT bodies are derived from the
 * exercise id and seed_ rather than stored.
 */
#include "service.h"

#include <charconv>
#include <cstdio>
#include <ctime>

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include "fit_file.h"

namespace flow_sim {

using nlohmann::ordered_json;

namespace {

// Accepts only a full decimal match. "", "12a", "-1" and values above 2^64-1 all give nullopt,
// because from_chars reports an error or stops before the end.
std::optional<std::uint64_t> parse_id(std::string_view text) {
  std::uint64_t v = 0;
  const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || p != text.data() + text.size()) return std::nullopt;
  return v;
}

// Returns an empty string on every failure, so an empty result means either bad input or nothing
// to decode. The buffer holds 3 bytes per 4 characters plus slack.
std::string base64_decode(std::string_view text) {
  std::string out(text.size() / 4 * 3 + 3, '\0');
  // Input whose length is not a multiple of 4 is refused, so unpadded base64 fails.
  if (text.size() % 4 != 0) return {};
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
  if (n < 0) return {};
  // Example: an 8-character input ending in "==" comes back from EVP as 6 bytes, and trimming the
  // two pad characters leaves 4.
  std::size_t len = static_cast<std::size_t>(n);
  // EVP_DecodeBlock counts the padding as zero bytes.
  for (std::size_t i = text.size(); i > 0 && text[i - 1] == '='; --i) --len;
  out.resize(len);
  return out;
}

// Compares ASCII case-insensitively, byte by byte. It is used for the auth scheme and for the
// Content-Type prefix.
bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) !=
        std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}

// The scheme includes its trailing space, as in "Basic ". The rest of the header is returned
// untrimmed, so "basic abc" yields "abc" and a header without the space fails.
std::optional<std::string> credentials(const Request& request, std::string_view scheme) {
  const auto value = request.header("Authorization");
  if (!value || !starts_with_nocase(*value, scheme)) return std::nullopt;
  return value->substr(scheme.size());
}

// Returns the first value for the name exactly as it appears in the query, with no decoding, so it
// can be echoed back verbatim. Example: "a=1&state=x%20y" gives "x%20y". "state=" gives "", and a
// bare "state" with no '=' gives nullopt.
std::optional<std::string> raw_parameter(std::string_view query, std::string_view name) {
  for (std::size_t pos = 0; pos <= query.size();) {
    auto amp = query.find('&', pos);
    if (amp == std::string_view::npos) amp = query.size();
    const auto item = query.substr(pos, amp - pos);
    if (item.size() > name.size() && item.starts_with(name) && item[name.size()] == '=')
      return std::string(item.substr(name.size() + 1));
    // Past the last item pos becomes size()+1, which ends the loop. The <= in the loop condition
    // still lets a trailing empty item be examined.
    pos = amp + 1;
  }
  return std::nullopt;
}

// Escapes the four characters that can end a double-quoted attribute or open a tag. Single quotes
// pass through, and every attribute on the pages here is double-quoted.
std::string html_escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The page on which the user approves or denies; its form posts the decision back.
Response authorization_page(const std::string& client_id,
                            const std::optional<std::string>& raw_state, const std::string& scope) {
  Response r;
  r.set_header("Content-Type", "text/html;charset=UTF-8");
  // client_id and state ride in hidden fields so that the POST branch of authorize() can pass them
  // to decide(). The state is the raw, still-encoded text, escaped only for HTML.
  std::string hidden =
      "<input type=\"hidden\" name=\"client_id\" value=\"" + html_escape(client_id) + "\">";
  if (raw_state)
    hidden += "<input type=\"hidden\" name=\"state\" value=\"" + html_escape(*raw_state) + "\">";
  r.body =
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Authorize "
      "application</title></head>"
      "<body><h1>Authorize application</h1>"
      "<p id=\"request\">The application <b>" +
      html_escape(client_id) + "</b> asks for access to your training data (" + html_escape(scope) +
      ").</p>"
      "<form id=\"consent\" method=\"post\" action=\"/oauth2/authorization\">" +
      hidden +
      "<button type=\"submit\" id=\"approve\" name=\"decision\" value=\"approve\">Approve</button> "
      "<button type=\"submit\" id=\"deny\" name=\"decision\" value=\"deny\">Deny</button>"
      "</form></body></html>";
  return r;
}

// Shared 403 for api()'s consent check and for register_user's consents_missing result.
Response consents_missing() { return error_response(403, "consents missing"); }

// Renders Unix seconds as an ISO 8601 UTC time. with_zone appends a fixed ".000Z"; without it the
// text carries no zone. Example: 0 gives "1970-01-01T00:00:00".
std::string format_utc(std::int64_t unix_seconds, bool with_zone) {
  const std::time_t t = static_cast<std::time_t>(unix_seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[40];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  return std::string(buf) + (with_zone ? ".000Z" : "");
}

// Examples: 3725 gives h=1, m=2, sec=5, so "PT1H2M5S". 65 gives "PT1M5S". 3600 gives "PT1H0M0S",
// because minutes are written whenever hours are. 0 gives "PT0S".
std::string iso_duration(std::size_t seconds) {
  const std::size_t h = seconds / 3600, m = seconds / 60 % 60, sec = seconds % 60;
  std::string out = "PT";
  if (h) out += std::to_string(h) + "H";
  if (h || m) out += std::to_string(m) + "M";
  return out + std::to_string(sec) + "S";
}

// A 302 whose body also links to the target, for clients that show the page instead of following
// Location.
Response redirect(const std::string& location) {
  Response r;
  r.status = 302;
  r.set_header("Location", location);
  r.set_header("Content-Type", "text/html;charset=UTF-8");
  r.body =
      "<html><body>Redirecting to <a href=\"" + location + "\">the application</a>.</body></html>";
  return r;
}

}  // namespace

// state_ is built from the member scenario_, not from the moved-from parameter. This works only
// because scenario_ is declared before state_.
Service::Service(Scenario scenario, std::uint64_t seed, Clock clock)
    : scenario_(std::move(scenario)), seed_(seed), state_(scenario_, seed, std::move(clock)) {}

// Only the API routes use api_base; the authorize and token endpoints ignore it.
Response Service::answer(const Request& request, const Route& route, const std::string& api_base) {
  switch (route.endpoint) {
    case Endpoint::authorize:
      return authorize(request);
    case Endpoint::token:
      return token(request);
    default:
      return api(request, route, api_base);
  }
}

// A GET validates the client's request and shows the page or decides at once; a POST carries the
// user's choice back from that page.
Response Service::authorize(const Request& request) {
  if (request.method == "POST") {
    // The page's form: the user's decision, with the client and state the page carried.
    const std::string& form = request.body;
    const std::string decision = form_value(form, "decision").value_or("");
    // Any value other than exactly "approve" or "deny", including a missing one, is a 400.
    if (decision != "approve" && decision != "deny") return error_response(400, "invalid_request");
    // The posted client_id is checked inside decide(), not here.
    return decide(form_value(form, "client_id").value_or(""), decision == "approve",
                  form_value(form, "state"));
  }
  const std::string query = request.query();
  // Only client_id and response_type are validated here; the scope is shown on the page as given.
  if (form_value(query, "client_id").value_or("") != scenario_.client_id)
    return error_response(400, "invalid_client");
  if (form_value(query, "response_type").value_or("") != "code")
    return error_response(400, "unsupported_response_type");
  // When the scenario does not ask the user, its fixed consent decides immediately and no page is
  // served.
  if (!scenario_.ask_user)
    return decide(scenario_.client_id, scenario_.consent, raw_parameter(query, "state"));
  return authorization_page(scenario_.client_id, raw_parameter(query, "state"),
                            form_value(query, "scope").value_or(""));
}

// Builds the redirect to the scenario's redirect_uri. The code is bound to whichever user the
// scenario lets sign in, not to anything in the request.
Response Service::decide(const std::string& client_id, bool approve,
                         const std::optional<std::string>& raw_state) {
  if (client_id != scenario_.client_id) return error_response(400, "invalid_client");
  const UserSpec* who = scenario_.signing_in_user();
  if (!who) return error_response(400, "no user can sign in");

  std::string location = scenario_.redirect_uri;
  if (approve) {
    // The parameters are started with '?', so this expects redirect_uri to have no query of its
    // own.
    location += "?code=" + state_.issue_code(who->user_id);
  } else {
    // denial_error is appended as the scenario gives it, unencoded.
    location += "?error=" + scenario_.denial_error;
  }
  // The state goes back exactly as the client sent it (still encoded).
  if (raw_state) location += "&state=" + *raw_state;
  // The scope parameter is added only to an approval, never to a denial.
  if (approve && scenario_.append_scope) location += "&scope=accesslink.read_all";
  return redirect(location);
}

// Checks run in a fixed order: client credentials (401), then Content-Type, grant_type and code
// (each 400). The Basic credentials must decode to exactly "client_id:client_secret".
Response Service::token(const Request& request) {
  const auto basic = credentials(request, "Basic ");
  if (!basic || base64_decode(*basic) != scenario_.client_id + ":" + scenario_.client_secret)
    return error_response(401, "invalid_client");
  if (!starts_with_nocase(request.header("Content-Type").value_or(""),
                          "application/x-www-form-urlencoded"))
    return error_response(400, "invalid_request");
  if (form_value(request.body, "grant_type").value_or("") != "authorization_code")
    return error_response(400, "unsupported_grant_type");
  const auto code = form_value(request.body, "code");
  // A missing, unknown, already used or expired code all end as invalid_grant. redeem_code marks a
  // code used even when it has expired, so a retry fails too.
  const auto issued = code ? state_.redeem_code(*code) : std::nullopt;
  if (!issued) return error_response(400, "invalid_grant");
  ordered_json body;
  body["access_token"] = issued->access_token;
  body["token_type"] = "bearer";
  // expires_in is only reported; ServiceState keeps the token until delete_user removes it.
  body["expires_in"] = scenario_.expires_in;
  body["x_user_id"] = issued->user_id;
  return json_response(200, body.dump());
}

// Only the id and member id vary between users; the registration date and the names are fixed.
Response Service::user_object(const User& user) const {
  ordered_json body;
  body["polar-user-id"] = user.id;
  body["member-id"] = user.member_id;
  body["registration-date"] = "2024-01-01T10:00:00.000Z";
  body["first-name"] = "Sim";
  body["last-name"] = "User";
  return json_response(200, body.dump());
}

// An unset threshold means the routes are never removed. Example: with a threshold of 2, they
// disappear once the second commit succeeds.
bool Service::transactions_removed() const {
  return scenario_.transactions_removed_after_commits &&
         state_.commits() >= *scenario_.transactions_removed_after_commits;
}

std::string Service::advertised_base(const std::string& api_base) const {
  if (scenario_.api_host.empty()) return api_base;
  std::string host = scenario_.api_host;
  if (host.find(':') == std::string::npos) host += api_base.substr(api_base.rfind(':'));
  return "https://" + host;
}

std::string Service::listed_base(const std::string& api_base) const {
  std::string base = advertised_base(api_base);
  const std::string scheme = "https://";
  const bool www = base.compare(scheme.size(), 4, "www.") == 0;
  if (scenario_.listed_host_form == "bare" && www) base.erase(scheme.size(), 4);
  if (scenario_.listed_host_form == "www" && !www) base.insert(scheme.size(), "www.");
  return base;
}

// Checks run in order: removed transactional routes, then the bearer token, then consents. Routes
// keyed by hashed id are served next; all other routes are checked against the user in their path
// before dispatch.
Response Service::api(const Request& request, const Route& route, const std::string& api_base) {
  // Removed routes are gone for everyone, before any authorization.
  if (is_transactional(route.endpoint) && transactions_removed())
    return error_response(route.endpoint == Endpoint::create_transaction
                              ? scenario_.transactions_removed_status
                              : 404,
                          "not found");
  // A missing Authorization header and an unknown token both give 401.
  const auto bearer = credentials(request, "Bearer ");
  const auto token_user = bearer ? state_.user_for_token(*bearer) : std::nullopt;
  if (!token_user) return error_response(401, "invalid_token");
  // Can be null when the token maps to an id with no user record. The consent check and the
  // recent-exercise branch both allow for that.
  const User* token_owner = state_.user(*token_user);
  // Missing consents refuse every data request (deregistration stays possible).
  if (token_owner && !token_owner->consents && route.endpoint != Endpoint::delete_user)
    return consents_missing();
  // Registration runs before any registered check, because the user may not be registered yet.
  if (route.endpoint == Endpoint::register_user) return register_user(request, *token_user);
  // These routes carry a hashed exercise id rather than a user id, so the token alone names the
  // user.
  if (route.endpoint == Endpoint::list_recent_exercises ||
      route.endpoint == Endpoint::get_exercise_fit) {
    if (!token_owner) return error_response(404, "user not found");
    if (!token_owner->registered) return error_response(403, "user not registered");
    if (route.endpoint == Endpoint::list_recent_exercises)
      return recent_exercises(*token_owner, api_base);
    // params[0] is the hashed id string and is not parsed as a number.
    return recent_fit(*token_owner, route.params[0]);
  }

  // Every other operation names the user in its path; it must be the token's user.
  std::vector<std::uint64_t> ids;
  // Any path part that is not a plain decimal number gives 404 before the user is compared.
  for (const auto& p : route.params) {
    const auto id = parse_id(p);
    if (!id) return error_response(404, "not found");
    ids.push_back(*id);
  }
  // ids[0] is the user. ids[1] is the transaction and ids[2] the exercise on routes that have
  // them.
  if (ids.front() != *token_user) return error_response(403, "user does not match the token");
  const User& user = *state_.user(*token_user);

  // Getting and deleting the user work without registration; an unregistered user's GET is an
  // empty 204.
  switch (route.endpoint) {
    case Endpoint::get_user:
      if (!user.registered) return empty_response(204);
      return user_object(user);
    case Endpoint::delete_user:
      // Deletion also drops the user's tokens, so the same bearer gets 401 on the next call.
      state_.delete_user(user.id);
      return empty_response(204);
    default:
      break;
  }
  // The exercise operations need a registered user.
  if (!user.registered) return error_response(403, "user not registered");
  switch (route.endpoint) {
    case Endpoint::create_transaction:
      return create_transaction(user, api_base);
    case Endpoint::list_exercises:
      return list_exercises(user, ids[1], api_base);
    case Endpoint::get_fit:
      return get_fit(user, ids[1], ids[2]);
    case Endpoint::get_exercise: {
      const Exercise* e = state_.exercise_in(user.id, ids[1], ids[2]);
      if (!e) return error_response(404, "exercise not found");
      // Uses the hyphenated, numeric-id form and the advertised base, not the listed one.
      return json_response(200, transaction_exercise(*e, user, seed_, advertised_base(api_base), scenario_.fit_shape).dump());
    }
    case Endpoint::commit:
      if (!state_.commit(user.id, ids[1])) return error_response(404, "transaction not found");
      // A successful commit answers with the scenario's status and no body.
      return empty_response(scenario_.commit_status);
    default:
      return error_response(404, "not found");
  }
}

Response Service::register_user(const Request& request, std::uint64_t user_id) {
  // With exceptions disabled, malformed JSON parses to a discarded value, which fails is_object()
  // and gives 400.
  ordered_json body = ordered_json::parse(request.body, nullptr, false);
  if (!body.is_object() || !body.contains("member-id") || !body["member-id"].is_string())
    return error_response(400, "member-id missing");
  switch (state_.register_user(user_id, body["member-id"].get<std::string>())) {
    case Registration::registered:
      return user_object(*state_.user(user_id));
    case Registration::already_registered:
      return error_response(409, "user already registered");
    case Registration::consents_missing:
      return consents_missing();
    case Registration::unknown_user:
      break;
  }
  // An unknown_user result leaves the switch and ends here as 404.
  return error_response(404, "user not found");
}

std::string Service::transaction_uri(const User& user, std::uint64_t transaction_id,
                                     const std::string& api_base) {
  return api_base + "/v3/users/" + std::to_string(user.id) + "/exercise-transactions/" +
         std::to_string(transaction_id);
}

Response Service::create_transaction(const User& user, const std::string& api_base) {
  // Nothing left to offer: 204, no transaction.
  const auto t = state_.create_transaction(user.id, scenario_.max_exercises_per_transaction);
  if (!t) return empty_response(204);
  ordered_json body;
  body["transaction-id"] = t->id;
  body["resource-uri"] = transaction_uri(user, t->id, advertised_base(api_base));
  return json_response(201, body.dump());
}

Response Service::list_exercises(const User& user, std::uint64_t transaction_id,
                                 const std::string& api_base) {
  const Transaction* t = state_.transaction(user.id, transaction_id);
  if (!t) return error_response(404, "transaction not found");
  // The scenario can force an empty 204 even when the transaction holds exercises, but only after
  // the transaction has been found.
  if (scenario_.list_status == 204) return empty_response(204);
  ordered_json list = ordered_json::array();
  const std::string base = listed_base(api_base);
  for (auto id : t->exercise_ids)
    list.push_back(transaction_uri(user, t->id, base) + "/exercises/" + std::to_string(id));
  ordered_json body;
  body["exercises"] = list;
  return json_response(200, body.dump());
}

Response Service::get_fit(const User& user, std::uint64_t transaction_id,
                          std::uint64_t exercise_id) {
  // The exercise must belong to the user's open transaction; an exercise outside it, or a closed
  // transaction, gives 404.
  const Exercise* e = state_.exercise_in(user.id, transaction_id, exercise_id);
  if (!e) return error_response(404, "exercise not found");
  return fit_answer(*e);
}

Response Service::fit_answer(const Exercise& e) const {
  // An exercise without a FIT file answers 204. Otherwise the bytes are generated from the id,
  // seed_, size and shape on each request.
  if (!e.has_fit) return empty_response(204);
  Response r;
  r.set_header("Content-Type", "application/octet-stream");
  r.body = make_fit_file(e.id, seed_, e.fit_size, scenario_.fit_shape);
  return r;
}

Response Service::recent_fit(const User& user, const std::string& hashed_id) const {
  // Looks up the hashed id among the exercises inside the recent window only; no transaction is
  // needed.
  const Exercise* e = state_.recent_exercise(user.id, hashed_id);
  if (!e) return error_response(404, "exercise not found");
  return fit_answer(*e);
}

ordered_json exercise_summary(const Exercise& e, const User& user, std::uint64_t seed,
                              const std::string& base, FitShape shape) {
  // start_time and duration are derived from the same FIT identity and size that make_fit_file
  // uses.
  const FitIdentity fit = fit_identity(e.id, seed);
  constexpr int utc_offset_minutes = 60;
  char device_id[16];
  // The low 32 bits of the user id times a fixed multiplier, written as 8 uppercase hex digits, so
  // each user always gets the same device id.
  std::snprintf(device_id, sizeof device_id, "%08X",
                static_cast<unsigned>((user.id * 2654435761u) & 0xFFFFFFFFu));
  ordered_json j;
  j["id"] = e.hashed_id;
  j["upload_time"] = format_utc(e.upload_unix, true);
  j["polar_user"] = base + "/v3/users/" + std::to_string(user.id);
  j["device"] = "Polar Vantage V3";
  j["device_id"] = device_id;
  // The FIT creation time is moved onto the Unix epoch and shifted by the fixed offset into local
  // time, then written without a zone.
  j["start_time"] =
      format_utc(fit_epoch_unix + fit.time_created + utc_offset_minutes * 60, false);
  j["start_time_utc_offset"] = utc_offset_minutes;
  // Counts the FIT's records as seconds.
  j["duration"] = iso_duration(fit_record_count(e.fit_size, shape));
  j["sport"] = "RUNNING";
  j["detailed_sport_info"] = "RUNNING";
  j["has_route"] = false;
  // The scenario's summary JSON adds keys or overrides the defaults above; the default parse
  // throws on invalid JSON.
  if (!e.summary.empty()) {
    const ordered_json given = ordered_json::parse(e.summary);
    for (const auto& [key, value] : given.items()) j[key] = value;
  }
  return j;
}

namespace {
// Recurses through nested objects only; arrays are returned as they are, so objects inside arrays
// keep their underscores. Example: "start_time_utc_offset" becomes "start-time-utc-offset".
ordered_json hyphenated(const ordered_json& j) {
  if (!j.is_object()) return j;
  ordered_json out = ordered_json::object();
  for (const auto& [key, value] : j.items()) {
    std::string k = key;
    for (char& c : k)
      if (c == '_') c = '-';
    out[k] = hyphenated(value);
  }
  return out;
}
}  // namespace

ordered_json transaction_exercise(const Exercise& e, const User& user, std::uint64_t seed,
                                  const std::string& base, FitShape shape) {
  ordered_json j = hyphenated(exercise_summary(e, user, seed, base, shape));
  // Replaces the hashed string id with the numeric exercise id.
  j["id"] = e.id;
  return j;
}

Response Service::recent_exercises(const User& user, const std::string& api_base) const {
  ordered_json list = ordered_json::array();
  for (const Exercise* e : state_.recent_exercises(user.id))
    list.push_back(exercise_summary(*e, user, seed_, advertised_base(api_base), scenario_.fit_shape));
  return json_response(200, list.dump());
}

}  // namespace flow_sim
