/*
 * Runs the browser sign-in: an authorization address with a fresh state, the listener's handler
 * that checks each redirect against that state, and the exchange of the code for a token.
 * RequestAuthorization must come first: it drops any earlier listener and sets state_ and
 * answered_ before the new listener starts, so the listener thread only reads a state that no
 * longer changes. ListenerCommandGet posts the redirect it accepts to the window's thread for
 * on_redirect_ and answers the browser with the own page or a 302. StopListener and the destructor
 * deactivate the listener.
 */
#include "import/sign_in/sign_in.h"

#include <iterator>
#include <utility>

#include "cloud/encoding/digest.h"
#include "cloud/encoding/random_bytes.h"
#include "common/text.h"
#include "import/answers/response_readers.h"
#include "import/answers/query_string.h"
#include "import/answers/service_ids.h"

namespace brenvik {
namespace {

constexpr char16_t kAuthPath[] = u"/oauth2/authorization";

ListenerReply Plain(unsigned status, std::string text) {
    ListenerReply reply;
    reply.status = status;
    reply.body = std::move(text);
    return reply;
}

}  // namespace

CallbackResult ParseCallback(std::string_view Query, std::string_view state) {
    CallbackResult r;
    const QueryString query(Query);
    const auto given = query.Get("state");
    // An empty own state (no sign-in started), a missing state or a different one is forged, and
    // this is checked before error or code. With state "ab", "state=ab&code=x" gives code, while
    // "state=ac&code=x" gives forged.
    if (state.empty() || !given || *given != state) {
        r.kind = CallbackKind::forged;
        return r;
    }
    // An error wins over a code sent with it; "access_denied" maps to the denied status, and any
    // other error value maps to the general one.
    if (const auto error = query.Get("error")) {
        r.kind = CallbackKind::error;
        r.result = -1;
        r.status = *error == "access_denied" ? StatusId::kAuthorizationDenied : StatusId::kAuthorizationError;
    } else if (const auto code = query.Get("code"); code && !code->empty()) {
        r.kind = CallbackKind::code;
        r.result = 2;
        r.code = *code;
    }
    return r;
}

THeaderList TokenRequestHeaders(const std::string& AppID, const std::u16string& Secret) {
    THeaderList h;
    // Basic credentials are the Base64 of "AppID:Secret", with the secret converted to ANSI first.
    AddHeader(h, u"Authorization",
              u"Basic " + ansi_to_u16(digest::Base64(AppID + ":" + u16_to_ansi(Secret))) + u"\r\n");
    AddHeader(h, u"Content-Type", u"application/x-www-form-urlencoded\r\n");
    AddHeader(h, u"Accept", u"application/json;charset=UTF-8");
    return h;
}

// The code arrives decoded from the redirect; the form body carries it encoded again.
std::string TokenRequestBody(const std::string& Code) { return "grant_type=authorization_code&code=" + FormEncode(Code); }

std::u16string ConfirmationAddress(const std::u16string& confirm_url, const std::u16string& word) {
    // Nothing is inserted between them, so confirm_url must end in its own separator. A code
    // redirect yields confirm_url + "polar/?code=Confirmed".
    return confirm_url + u"polar/?code=" + word;
}

std::u16string AuthorizationAddress(const std::u16string& auth_host, const std::string& client_id,
                                    const std::string& state) {
    // client_id and state go in unencoded; the default RandomHex state is hex and needs no
    // encoding.
    return u"https://" + auth_host + kAuthPath + u"?client_id=" + ansi_to_u16(client_id) +
           u"&response_type=code&scope=accesslink.read_all&state=" + ansi_to_u16(state);
}

uint32_t BrowserEmulationValue(uint8_t Mode) {
    static constexpr uint32_t kValues[] = {7000, 8000, 9999, 10000, 11001};
    // Modes 0 to 4 index the table, so mode 4 gives 11001; mode 5 or more gives 0.
    return Mode < std::size(kValues) ? kValues[Mode] : 0;
}

SignIn::SignIn(SignInConfig config, SignInHooks hooks, ImportView& view, ProtocolList& protocol,
               const std::atomic<TStepCode>& step)
    : config_(std::move(config)), hooks_(std::move(hooks)), view_(view), protocol_(protocol), step_(step) {}

SignIn::~SignIn() {
    // The listener's handler calls into this object, so the listener is deactivated before the
    // members it reads are destroyed.
    if (listener_) listener_->Deactivate();
}

std::string SignIn::State() const { return state_; }

void SignIn::RequestAuthorization(FlowService& service, bool ie_comp_mode, RedirectHandler on_redirect) {
    view_.SetStatus(StatusId::kRequestToken);
    // Emulation is set only when asked for, on NT6 or later, and only when both hooks exist; a
    // missing hook skips it.
    if (ie_comp_mode && hooks_.IsNT6OrLater && hooks_.IsNT6OrLater() && hooks_.SetBrowserEmulation)
        hooks_.SetBrowserEmulation(4, u"");

    // A listener left from an earlier sign-in knows the old state: it goes first.
    if (listener_) std::exchange(listener_, nullptr)->Deactivate();
    state_ = hooks_.NewState ? hooks_.NewState() : RandomHex(16);
    // Reset before the new listener starts, so this sign-in can act on exactly one redirect.
    answered_ = false;
    on_redirect_ = std::move(on_redirect);

    // Built here, not in the client's request parameters: nothing of one sign-in stays behind.
    const std::u16string address = AuthorizationAddress(config_.auth_host, config_.client_id, state_);
    protocol_.Add(address);

    listener_ = hooks_.StartListener(config_.port, [this](const ListenerRequest& r) { return ListenerCommandGet(r); });
    service.ShowAuthorization(address, language_);
}

ListenerReply SignIn::ListenerCommandGet(const ListenerRequest& request) {
    // The query is whatever follows the first '?'. Without one it is empty, has no state and so
    // counts as forged.
    const size_t q = request.target.find('?');
    const std::string_view query =
        q == std::string::npos ? std::string_view() : std::string_view(request.target).substr(q + 1);
    const CallbackResult parsed = ParseCallback(query, state_);
    if (parsed.kind == CallbackKind::forged)
        return Plain(400, "This address does not belong to the sign-in in progress. Nothing was changed.\n");
    // One redirect per sign-in, and only while the run waits for it.
    if (step_ != scStarted || answered_.exchange(true)) return Plain(404, "The sign-in has already ended.\n");

    // For neither, word stays empty and the address ends in "code=".
    std::u16string word;
    if (parsed.kind == CallbackKind::code) word = u"Confirmed";
    if (parsed.kind == CallbackKind::error) word = u"Exit";
    // parsed is copied into the task; on_redirect_ is read on the window's thread.
    view_.Post([this, parsed] {
        if (on_redirect_) on_redirect_(parsed);
    });

    ListenerReply reply;
    reply.content_type = "text/html; charset=utf-8";
    if (config_.confirm_url.empty()) {
        // The listener's own page: it works although the listener stops right after.
        reply.status = 200;
        reply.body = ConfirmationPage(parsed.kind, language_);
        return reply;
    }
    reply.status = 302;
    reply.content_type = "text/html";
    reply.location = u16_to_utf8(ConfirmationAddress(config_.confirm_url, word));
    // This body is seen only by a browser that does not follow the redirect.
    reply.body = kConfirmBody;
    return reply;
}

void SignIn::StopListener(FlowService& service) {
    // listener_ is cleared first, so ListenerRunning reports false from here on.
    if (listener_) std::exchange(listener_, nullptr)->Deactivate();
    service.CloseAuthorization();
}

std::optional<SignedIn> SignIn::ExchangeCode(FlowService& service, const std::string& code) {
    view_.SetStatus(StatusId::kAuthorization);
    const THeaderList headers = TokenRequestHeaders(config_.client_id, config_.client_secret);
    const std::string body = TokenRequestBody(code);
    // The protocol records the token request as one address, with the form body as its query.
    protocol_.Add(u"https://" + config_.token_host + kTokenPath + u"?" + ansi_to_u16(body));
    const ServiceAnswer answer = service.RequestToken(headers, body);
    const int32_t S = answer.status;
    const std::string& R = answer.body;
    protocol_.Add(ansi_to_u16(R));

    SignedIn token;
    // A status of 400 or more, an empty body, or a reader result of 0 or less all give the same
    // failure status and no token.
    if (S >= 400 || R.empty() || ReadTokenResponse(R, {token.token, token.user_id, token.expire}) <= 0) {
        view_.SetStatus(StatusId::kAuthorizationFailed);
        return std::nullopt;
    }
    if (!ValidId(IdForm::digits, token.user_id)) {
        // It goes into the ini and into every address of the run: only in its documented form.
        view_.SetStatus(StatusId::kIdRefused);
        return std::nullopt;
    }
    view_.SetStatus(StatusId::kAuthorizationOk);
    return token;
}

}  // namespace brenvik
