/*
 * Runs the OAuth sign-in of an import sequence. RequestAuthorization makes a fresh state, starts a
 * local listener and shows the authorization window. The listener checks each redirect against
 * that state and posts the first valid one to the window's thread, where Apply records the code or
 * the error in the sequence. ExchangeCode then trades the code for a token by a POST with Basic
 * client credentials and, on success, stores the token and ids and saves the settings. SignIn
 * itself holds only the state and the answered flag; the rest lives in the ImportSequence, whose
 * fiCode decides whether a redirect still counts.
 */
#include "import/sign_in.h"

#include <iterator>
#include <optional>
#include <utility>

#include "cloud/digest.h"
#include "cloud/random_bytes.h"
#include "common/text.h"
#include "import/response_readers.h"
#include "import/status_texts.h"

namespace brenvik {
namespace {

constexpr char16_t kAuthPath[] = u"/oauth2/authorization";

// The value of the first parameter named `name` in an undecoded query.
std::optional<std::string_view> Parameter(std::string_view query, std::string_view name) {
    while (true) {
        const size_t amp = query.find('&');
        const std::string_view item = query.substr(0, amp);
        // An item matches only as the name followed directly by '=': for "state", the item
        // "statex=1" does not match, and "state=" gives an empty value.
        if (item.size() > name.size() && item.substr(0, name.size()) == name && item[name.size()] == '=')
            return item.substr(name.size() + 1);
        if (amp == std::string_view::npos) return std::nullopt;
        query.remove_prefix(amp + 1);
    }
}

ListenerReply Plain(unsigned status, std::string text) {
    ListenerReply reply;
    reply.status = status;
    reply.body = std::move(text);
    return reply;
}

}  // namespace

CallbackResult ParseCallback(std::string_view Query, std::string_view state) {
    CallbackResult r;
    const auto given = Parameter(Query, "state");
    // Checked before anything else: with no sign-in started (empty state), no state parameter, or
    // another state, the redirect is forged and any code or error in it is ignored.
    if (state.empty() || !given || *given != state) {
        r.kind = CallbackKind::forged;
        return r;
    }
    // access_denied is tested before any other error, so a refusal gets its own status text.
    if (Query.find("error=access_denied") != std::string_view::npos) {
        r.kind = CallbackKind::error;
        r.result = -1;
        r.status = status::kAuthorizationDenied;
    } else if (Query.find("error=") != std::string_view::npos) {
        r.kind = CallbackKind::error;
        r.result = -1;
        r.status = status::kAuthorizationError;
    } else if (const size_t p = Query.find("code="); p != std::string_view::npos) {
        // The code ends at the next parameter, whichever it is (scope, state).
        const std::string_view rest = Query.substr(p + 5);
        r.kind = CallbackKind::code;
        r.result = 2;
        // For "code=abc&scope=x&state=s" the code is "abc"; with no '&' after it, the code runs to
        // the end of the query.
        r.code = std::string(rest.substr(0, rest.find('&')));
    }
    // With a valid state but neither an error nor a code, kind stays as CallbackResult sets it by
    // default.
    return r;
}

THeaderList TokenRequestHeaders(const std::string& AppID, const std::u16string& Secret) {
    THeaderList h;
    AddHeader(h, u"Authorization",
              u"Basic " + ansi_to_u16(digest::Base64(AppID + ":" + u16_to_ansi(Secret))) + u"\r\n");
    AddHeader(h, u"Content-Type", u"application/x-www-form-urlencoded\r\n");
    AddHeader(h, u"Accept", u"application/json;charset=UTF-8");
    return h;
}

std::string TokenRequestBody(const std::string& Code) { return "grant_type=authorization_code&code=" + Code; }

std::u16string ConfirmationAddress(const std::u16string& confirm_url, const std::u16string& word) {
    return confirm_url + u"polar/?code=" + word;
}

uint32_t BrowserEmulationValue(uint8_t Mode) {
    // Mode indexes this table; any Mode past its end gives 0.
    static constexpr uint32_t kValues[] = {7000, 8000, 9999, 10000, 11001};
    return Mode < std::size(kValues) ? kValues[Mode] : 0;
}

SignIn::SignIn(ImportSequence& seq, SignInConfig config, SignInHooks hooks)
    : seq_(seq), config_(std::move(config)), hooks_(std::move(hooks)) {}

std::string SignIn::State() const { return state_; }

void SignIn::RequestAuthorization() {
    seq_.View().SetStatusText(status::kRequestToken);
    if (seq_.fIECompMode && hooks_.IsNT6OrLater && hooks_.IsNT6OrLater() && hooks_.SetBrowserEmulation)
        hooks_.SetBrowserEmulation(4, u"");

    // A listener left from an earlier sign-in knows the old state: it goes first.
    if (seq_.FHttpServer) std::exchange(seq_.FHttpServer, nullptr)->Deactivate();
    // A new state per sign-in makes a redirect meant for an earlier one fail ParseCallback as
    // forged. NewState replaces the random hex when the hooks supply it. answered_ is cleared so
    // this sign-in's first redirect is taken.
    state_ = hooks_.NewState ? hooks_.NewState() : RandomHex(16);
    answered_ = false;

    TFlowClient& client = *seq_.FClient;
    TStringList& params = client.RequestParams();
    params.SetValue(u"client_id", ansi_to_u16(client.AppID));
    params.SetValue(u"response_type", u"code");
    params.SetValue(u"scope", u"accesslink.read_all");
    params.SetValue(u"state", ansi_to_u16(state_));
    const std::u16string address = client.SignURL(u"https://" + config_.auth_host + kAuthPath);
    seq_.Protocol(address);

    // The listener starts before the window is shown, since the redirect can arrive while
    // ShowOAuthForm waits; its handler reads this object's state_ and answered_.
    seq_.FHttpServer =
        hooks_.StartListener(config_.port, [this](const ListenerRequest& r) { return ListenerCommandGet(r); });
    // FTimer stays off until Apply has taken a redirect.
    seq_.View().SetTimerEnabled(ImportTimer::FTimer, false);
    client.ShowOAuthForm(
        address,
        [this](TComponent*, TWebBrowser*, const std::u16string& URL, int32_t, const std::u16string&, const std::string&,
               const std::u16string&, bool&) { AuthBeforeNavigate(URL); },
        [this](TComponent*, TWebBrowser*, const std::u16string& URL) { AuthNavigateComplete(URL); });
}

ListenerReply SignIn::ListenerCommandGet(const ListenerRequest& request) {
    // Without '?' the query is empty, which fails the state check and is answered with 400.
    const size_t q = request.target.find('?');
    const std::string_view query =
        q == std::string::npos ? std::string_view() : std::string_view(request.target).substr(q + 1);
    const CallbackResult parsed = ParseCallback(query, state_);
    if (parsed.kind == CallbackKind::forged)
        return Plain(400, "This address does not belong to the sign-in in progress. Nothing was changed.\n");
    // One redirect per sign-in, and only while the sequence waits for it.
    if (seq_.fiCode != scStarted || answered_.exchange(true)) return Plain(404, "The sign-in has already ended.\n");

    // answered_ is swapped atomically, so of two valid redirects arriving together only one is
    // posted. Later ones, and any after fiCode left scStarted, get 404.
    std::u16string word;
    if (parsed.kind == CallbackKind::code) word = u"Confirmed";
    if (parsed.kind == CallbackKind::error) word = u"Exit";
    // Apply runs later on the window's thread; here the listener only answers. A redirect with
    // neither a code nor an error still posts, and its confirmation address carries an empty word.
    seq_.View().Post([this, parsed] { Apply(parsed); });

    ListenerReply reply;
    reply.status = 302;
    reply.content_type = "text/html";
    reply.location = u16_to_utf8(ConfirmationAddress(config_.confirm_url, word));
    reply.body = kConfirmBody;
    return reply;
}

void SignIn::Apply(const CallbackResult& parsed) {
    // Abort, or a sign-in that ended meanwhile, wins over a redirect that was still on its way.
    if (seq_.fiCode == scStarted) {
        if (parsed.kind == CallbackKind::error) {
            seq_.View().SetStatusText(parsed.status);
            seq_.fiCode = scRedirectError;
            seq_.FClient->HideOAuthForm();
        } else if (parsed.kind == CallbackKind::code) {
            seq_.FClient->Code = parsed.code;
            seq_.fiCode = scCodeReceived;
            seq_.FClient->HideOAuthForm();
            seq_.View().BringToFront();
            // With tmProc enabled, the next process tick goes on to the exchange.
            seq_.View().SetTimerEnabled(ImportTimer::tmProc, true);
        }
    }
    // FTimer is enabled whatever the outcome, so the listener is stopped even after a redirect
    // that no longer counted.
    seq_.View().SetTimerEnabled(ImportTimer::FTimer, true);
}

void SignIn::StopListener() {
    // Each is stopped only if present; the listener pointer is cleared before Deactivate, so a
    // later call finds it gone.
    if (seq_.FHttpServer) std::exchange(seq_.FHttpServer, nullptr)->Deactivate();
    if (seq_.FClient) seq_.FClient->CloseOAuthForm();
}

bool SignIn::ExchangeCode() {
    seq_.View().SetStatusText(status::kAuthorization);
    // fiCode leaves scStarted here, so the listener answers any later redirect with 404.
    seq_.fiCode = scExchange;
    TFlowClient& client = *seq_.FClient;
    const THeaderList headers = TokenRequestHeaders(client.AppID, client.App().Secret);
    const std::string body = TokenRequestBody(client.Code);
    seq_.Protocol(u"https://" + config_.token_host + kTokenPath + u"?" + ansi_to_u16(body));
    std::string R;
    const int32_t S = client.HttpsPost(config_.token_host, kTokenPath, headers, body, R);
    seq_.Protocol(ansi_to_u16(R));

    // Read into locals: a failed answer must leave the window's fields as they were.
    std::string token, user_id;
    int32_t expire = 0;
    // Failure is an HTTP status of 400 or more, an empty body, or a reader result of zero or less;
    // the status text then reports it.
    if (S >= 400 || R.empty() || ReadTokenResponse(R, {token, user_id, expire}) <= 0) {
        seq_.View().SetStatusText(status::kAuthorizationFailed);
        return false;
    }
    seq_.View().SetStatusText(status::kAuthorizationOk);
    seq_.FAToken = token;
    seq_.fUserID = user_id;
    seq_.fExpire = expire;
    client.Token_Access_New = ansi_to_u16(seq_.FAToken);
    // Only a successful exchange reaches SaveSettings, right after the new token and ids are set.
    seq_.SaveSettings(true);
    return true;
}

void SignIn::AuthBeforeNavigate(const std::u16string& URL) { seq_.Protocol(u"CB1: " + URL); }

void SignIn::AuthNavigateComplete(const std::u16string& URL) { seq_.Protocol(u"CB2: " + URL); }

void InstallSignIn(ImportSequence& seq, SignInConfig config, SignInHooks hooks) {
    auto sign_in = std::make_shared<SignIn>(seq, std::move(config), std::move(hooks));
    // The three lambdas share one SignIn through the shared_ptr, so it lives as long as any of
    // these steps stays installed in seq.Steps.
    seq.Steps.RequestAuthorization = [sign_in](ImportSequence&) { sign_in->RequestAuthorization(); };
    seq.Steps.ExchangeCode = [sign_in](ImportSequence&) { return sign_in->ExchangeCode(); };
    seq.Steps.StopListener = [sign_in](ImportSequence&) { sign_in->StopListener(); };
}

}  // namespace brenvik
