#include "options.h"

#include <charconv>

#include "scenario.h"

namespace flow_sim {

namespace {

template <typename T>
T number(const std::string& option, const std::string& text, T max) {
  T v{};
  const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || p != text.data() + text.size() || v > max)
    throw UsageError(option + ": not a valid number: " + text);
  return v;
}

}  // namespace

Options parse_options(const std::vector<std::string>& args) {
  Options o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw UsageError(a + " needs a value");
      return args[++i];
    };
    if (a == "--help" || a == "-h")
      o.help = true;
    else if (a == "--verbose" || a == "-v")
      o.verbose = true;
    else if (a == "--scenario")
      o.scenario_file = value();
    else if (a == "--state-dir")
      o.state_dir = value();
    else if (a == "--journal")
      o.journal_file = value();
    else if (a == "--ready-file")
      o.ready_file = value();
    else if (a == "--https-port")
      o.https_port = number<int>(a, value(), 65535);
    else if (a == "--http-port")
      o.http_port = number<int>(a, value(), 65535);
    else if (a == "--seed")
      o.seed = number<std::uint64_t>(a, value(), UINT64_MAX);
    else
      throw UsageError("unknown option: " + a);
  }
  return o;
}

std::string help_text() {
  return std::string(
             R"(flow-sim: a local stand-in of the Polar Flow service for tests (127.0.0.1 only)

USAGE
  flow-sim [--scenario FILE] [--https-port N] [--http-port N] [--state-dir DIR]
           [--journal FILE] [--ready-file FILE] [--seed N] [--verbose]

OPTIONS
  --scenario FILE    JSON scenario (below); without it: one unregistered user 12345678
                     with three exercises, client sim-client / sim-secret, consent approve
  --https-port N     HTTPS port (0, the default: any free port)
  --http-port N      plain HTTP port serving the same routes (0, the default: any free port)
  --state-dir DIR    keeps ca.pem, ca.der (the test CA), server.pem, server-key.pem and, by
                     default, journal.jsonl; existing certificates are reused. Default: a new
                     directory /tmp/flow-sim-XXXXXX
  --journal FILE     journal file (JSON lines, appended, flushed per request)
  --ready-file FILE  written once both ports listen (atomically, by rename):
                     {"https_port":N,"http_port":N,"state_dir":"...","ca_pem":"...",
                      "ca_der":"...","journal":"...","pid":N}; removed on exit
  --seed N           seeds tokens, codes and FIT contents (default 1)
  --verbose          one line per request on stderr
  --help             this text
  Runs until SIGTERM or SIGINT.

ROUTES (HTTPS; the HTTP port serves the same)
  GET    /oauth2/authorization?client_id=..&response_type=code&scope=..[&state=..]
         302 to redirect_uri?code=C[&state=..][&scope=accesslink.read_all]
         or redirect_uri?error=access_denied[&state=..]; 400 for another client_id.
         With "consent": "ask" it answers a page whose form (Approve, Deny) does that:
  POST   /oauth2/authorization  form client_id, state, decision=approve|deny  302 as above
  POST   /v2/oauth2/token  Basic client credentials, form body
         grant_type=authorization_code&code=C (codes: single use, 10 minutes)
         200 {"access_token","token_type":"bearer","expires_in","x_user_id"};
         401 bad credentials; 400 {"error":"invalid_grant"} etc.
  GET    /confirm/**  200, a page naming its query (the plug-in's confirmation address)
  With "Authorization: Bearer TOKEN" (401 for an unknown or revoked token; a user id in
  the path other than the token's user: 403):
  GET    /v3/users/{id}                      200 user object | 204 not registered
  POST   /v3/users  {"member-id": ".."}      200 user object | 409 registered |
                                             403 consents missing | 400 no member-id
  DELETE /v3/users/{id}                      204; revokes the user's tokens and registration
  POST   /v3/users/{id}/exercise-transactions
         201 {"transaction-id":N,"resource-uri":".."} | 204 nothing new | 403 not registered
  GET    /v3/users/{id}/exercise-transactions/{t}        200 {"exercises":[absolute URLs]}
  GET    /v3/users/{id}/exercise-transactions/{t}/exercises/{e}/fit   200 FIT | 204 none
  PUT    /v3/users/{id}/exercise-transactions/{t}        200 committed | 404 unknown
  Unknown transactions and exercises: 404. Rate limited: 429 with RateLimit-Usage,
  RateLimit-Limit and RateLimit-Reset (sent on every request the limit covers).
  Control (not journaled): GET /_sim/journal (all lines), POST /_sim/reset (state and
  fault counters back to the scenario's start; the journal stays).

JOURNAL (one JSON line per request, in arrival order)
  {"seq":1,"listener":"https","method":"POST","target":"/v2/oauth2/token",
   "version":"HTTP/1.0","headers":[["Authorization","Basic .."],...],"body":"..",
   "status":200,"fault":""}
  Headers keep arrival order and spelling. "body_base64" replaces "body" when the body is
  not UTF-8. "fault" is "drop" or "truncate" when the answer was dropped or cut short
  (status 0 for a drop).

)") + scenario_help +
         R"(
FROM A TEST
  flow-sim --scenario s.json --state-dir D --ready-file D/ready.json &
  wait until D/ready.json exists, read the ports from it, trust D/ca.pem (or D/ca.der in
  Wine: scripts/trust-sim-ca D/ca.der), read D/journal.jsonl, then kill -TERM the pid.
)";
}

}  // namespace flow_sim
