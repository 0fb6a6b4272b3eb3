/*
 * Turns flow-sim's arguments into an Options value and supplies the --help text. parse_options
 * walks the arguments left to right, and options that take a value consume the next argument.
 * Numbers go through one checked conversion. Any unknown argument, missing value or bad number
 * throws UsageError, which main reports with exit status 2. help_text joins its own text with the
 * scenario file's description, which is kept next to the scenario parser.
 */
#include "options.h"

#include <charconv>

#include "scenario.h"

namespace flow_sim {

namespace {

// Parses the whole of text as a T no greater than max. from_chars accepts no leading spaces or
// '+', reports an error when the value overflows T, and stops at the first character it cannot
// use. Example: "8443" gives 8443; "8443x" stops at 'x' and is refused; "70000" for a port parses
// but is above 65535 and is refused; "" fails at once.
template <typename T>
T number(const std::string& option, const std::string& text, T max) {
  T v{};
  // from_chars sets ec to std::errc() only on success, and p marks where it stopped reading.
  const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // One message covers three cases: a conversion error (no digits, or overflow of T), leftover
  // characters, or a value above the caller's bound.
  if (ec != std::errc() || p != text.data() + text.size() || v > max)
    throw UsageError(option + ": not a valid number: " + text);
  return v;
}

}  // namespace

// args excludes the program name, since main passes argv from index 1.
Options parse_options(const std::vector<std::string>& args) {
  Options o;
  // Each argument is examined once. A later occurrence of an option overwrites an earlier one, and
  // --help does not stop the loop, so an unknown option after it still throws.
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Returns the argument after the option and advances i past it, so the value is never itself
    // taken for an option; for example "--journal --verbose" stores "--verbose" as the journal
    // path. The reference points into args and is copied on assignment.
    const auto value = [&]() -> const std::string& {
      // With no argument left, as in a trailing "--seed", this throws "--seed needs a value".
      if (i + 1 >= args.size()) throw UsageError(a + " needs a value");
      // Pre-increment: i now indexes the value, and the loop's own ++i moves past it.
      return args[++i];
    };
    // Flags take no value, and each valued option calls value() exactly once. --seed allows the
    // full uint64 range, so only overflow or stray characters are refused there.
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
    else if (a == "--elsewhere-port")
      o.elsewhere_port = number<int>(a, value(), 65535);
    else if (a == "--api-host")
      o.api_host = value();
    else if (a == "--cert-name")
      o.cert_name = value();
    else if (a == "--write-fits")
      o.write_fits = value();
    else if (a == "--seed")
      o.seed = number<std::uint64_t>(a, value(), UINT64_MAX);
    else
      throw UsageError("unknown option: " + a);
  }
  // Options that were not given keep their defaults from Options: ports 0, seed 1, empty strings,
  // flags false.
  return o;
}

// Assembles the --help text from three pieces: the usage, options, routes and journal format;
// scenario_help from the scenario parser; and a sketch of use from a test script. main prints it
// and exits 0.
std::string help_text() {
  // Raw string literals keep the layout and the double quotes as written. Each piece ends at the
  // first ) followed by a double quote, so the text must not contain that pair.
  return std::string(
             R"(flow-sim: a local stand-in of the Polar Flow service for tests (127.0.0.1 only)

USAGE
  flow-sim [--scenario FILE] [--https-port N] [--http-port N] [--elsewhere-port N]
           [--state-dir DIR] [--journal FILE] [--ready-file FILE] [--seed N]
           [--api-host HOST[:PORT]] [--cert-name NAME] [--verbose]
  flow-sim --write-fits DIR [--scenario FILE] [--seed N]

OPTIONS
  --scenario FILE    JSON scenario (below); without it: one unregistered user 12345678
                     with three exercises, client sim-client / sim-secret, consent approve
  --https-port N     HTTPS port (0, the default: any free port)
  --http-port N      plain HTTP port serving the same routes (0, the default: any free port)
  --elsewhere-port N HTTPS port of the second server ("elsewhere") that redirect faults lead
                     to (0, the default: any free port). It answers every request with 200
                     "elsewhere: METHOD TARGET" and journals it with "listener":"elsewhere",
                     "server":"elsewhere" (headers as received, so a test can check that no
                     Authorization reached it). Same certificate as the main server.
  --api-host H[:P]   host written into resource-uri and listed exercise addresses (overrides
                     the scenario's "api_host"; without a port the HTTPS port is added)
  --cert-name NAME   serve a certificate that names only NAME (e.g. other.invalid), signed by
                     the same test CA, so a client that checks the name refuses it. Needs
                     ca-key.pem in the state folder (kept since this option exists)
  --write-fits DIR   write the scenario's FIT files (exercises with a file) to DIR as
                     USER-EXERCISEID.fit, print "PATH HASHED_ID" per file, and exit
  --state-dir DIR    keeps ca.pem, ca.der (the test CA), server.pem, server-key.pem and, by
                     default, journal.jsonl; existing certificates are reused. Default: a new
                     directory /tmp/flow-sim-XXXXXX
  --journal FILE     journal file (JSON lines, appended, flushed per request)
  --ready-file FILE  written once both ports listen (atomically, by rename):
                     {"https_port":N,"http_port":N,"elsewhere_https_port":N,
                      "state_dir":"...","ca_pem":"...","ca_der":"...","journal":"...",
                      "pid":N}; removed on exit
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
         grant_type=authorization_code&code=C (codes: single use, code_lifetime_seconds,
         default 600; a used or expired code: 400 {"error":"invalid_grant"})
         200 {"access_token","token_type":"bearer","expires_in","x_user_id"};
         401 bad credentials; 400 {"error":"invalid_grant"} etc.
  GET    /confirm/**  200, a page naming its query (the plug-in's confirmation address)
  With "Authorization: Bearer TOKEN" (401 for an unknown or revoked token; a user id in
  the path other than the token's user: 403; a user with "consents": false gets
  403 {"error":"consents missing"} on every route below except DELETE):
  GET    /v3/users/{id}                      200 user object | 204 not registered
  POST   /v3/users  {"member-id": ".."}      200 user object | 409 registered |
                                             403 consents missing | 400 no member-id
  DELETE /v3/users/{id}                      204; revokes the user's tokens and registration
  Transactional (deprecated by the service; gone after transactions_removed_after_commits
  commits: then POST answers transactions_removed_status (404|410), the others 404):
  POST   /v3/users/{id}/exercise-transactions
         201 {"transaction-id":N,"resource-uri":".."} | 204 nothing new | 403 not registered
  GET    /v3/users/{id}/exercise-transactions/{t}
         200 {"exercises":[absolute URLs]} | 204 (with "list_status": 204)
  GET    /v3/users/{id}/exercise-transactions/{t}/exercises/{e}
         200 the summary: {"id":N,"start-time":..,"duration":..,"sport":..,...}
  GET    /v3/users/{id}/exercise-transactions/{t}/exercises/{e}/fit   200 FIT | 204 none
  PUT    /v3/users/{id}/exercise-transactions/{t}
         200 committed (204 with "commit_status": 204) | 404 unknown
  Non-transactional (the user must be registered, else 403):
  GET    /v3/exercises
         200 [{"id":"<16 hex>","upload_time":"2026-12-10T08:01:02.000Z",
               "polar_user":"https://HOST/v3/users/ID","device":"Polar Vantage V3",
               "device_id":"8 HEX","start_time":"2025-01-01T10:12:13",
               "start_time_utc_offset":60,"duration":"PT10M20S","sport":"RUNNING",
               "detailed_sport_info":"RUNNING","has_route":false}, ...]
         the exercises uploaded less than 30 days ago (sim clock), in id order; no paging,
         reading removes nothing, committed ones stay listed. start_time is the FIT file's
         time_created (UTC) plus the offset; duration its record count in seconds.
  GET    /v3/exercises/{id}/fit  200 FIT (byte-identical to the transactional fit) |
         204 no file | 404 unknown id or older than 30 days
  Unknown transactions and exercises: 404. Rate limited: 429 with RateLimit-Usage,
  RateLimit-Limit and RateLimit-Reset (sent on every request the limit covers; one number
  each, or "short,long" for the 15-minute and 24-hour windows; no Retry-After).
  Control (not journaled): GET /_sim/journal (all lines), POST /_sim/reset (state and
  fault counters back to the scenario's start, added exercises gone; the journal stays).
  On the plain HTTP port only (404 on HTTPS):
  GET    /_sim/users/{id}/exercises  200 [{"exercise_id":1000001,"id":"<16 hex>",
         "has_fit":true,"fit_size":8192,"fit_serial_number":1000001,
         "fit_time_created":N (FIT epoch seconds),"upload_unix":N,"committed":false,
         "recent":true}, ...]   every exercise of the user, in id order
  POST   /_sim/users/{id}/exercises  {"count":2,"fit_size":8192,"has_fit":true,
         "uploaded_days_ago":0} or {"exercises":[4096,{"size":..,"has_fit":..,
         "uploaded_days_ago":..}]}   adds exercises uploaded now (or that many days before
         now) with the next ids; 201 with the new ones as above; 400 bad body, 404 no user

JOURNAL (one JSON line per request, in arrival order)
  {"seq":1,"listener":"https","method":"POST","target":"/v2/oauth2/token",
   "version":"HTTP/1.0","headers":[["Authorization","Basic .."],...],"body":"..",
   "status":200,"fault":""}
  Headers keep arrival order and spelling. "body_base64" replaces "body" when the body is
  not UTF-8. "fault" is "drop" or "truncate" when the answer was dropped or cut short
  (status 0 for a drop), or the framing ("chunked", "chunked_cut", "close", "close_cut").
  Requests to the elsewhere server carry "listener":"elsewhere","server":"elsewhere".

)") + scenario_help +
         R"(
FROM A TEST
  flow-sim --scenario s.json --state-dir D --ready-file D/ready.json &
  wait until D/ready.json exists, read the ports from it, trust D/ca.pem (or D/ca.der in
  Wine: scripts/trust-sim-ca D/ca.der), read D/journal.jsonl, then kill -TERM the pid.
  Between runs of the client: POST http://127.0.0.1:HTTP_PORT/_sim/users/U/exercises.
)";
}

}  // namespace flow_sim
