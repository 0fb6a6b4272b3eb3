#pragma once
// The browser sign-in of the import window: the authorization address with a fresh state,
// the local listener's answers, the code exchange and the token it yields. Portable; the
// platform's parts (listener, browser emulation) come in as hooks.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cloud/encoding/header_list.h"
#include "cloud/service/flow_service.h"
#include "cloud/client/service_hosts.h"
#include "common/status.h"
#include "import/sign_in/callback_listener.h"
#include "import/sign_in/import_listener.h"
#include "import/steps/import_view.h"
#include "import/steps/protocol_list.h"
#include "import/steps/step_code.h"

namespace brenvik {

inline constexpr uint16_t kListenerPort = 8889;
inline constexpr char kConfirmBody[] = "<html><body><b>404 NOT FOUND</b></body></html>";

// What a redirect to the listener carries. `forged`: its state is missing or not the one of
// the sign-in in progress, so it is not acted on at all.
enum class CallbackKind { code, error, neither, forged };

struct CallbackResult {
    CallbackKind kind = CallbackKind::neither;
    int result = 0;                                 // 2 code, -1 error, 0 otherwise
    std::string code;                               // the authorization code, undecoded
    Status status = StatusId::kAuthorizationError;  // what an error shows
};

// Reads the query of a redirect (undecoded, case-sensitive). `state` is the sign-in's own.
CallbackResult ParseCallback(std::string_view Query, std::string_view state);

// The token request of an authorization code.
THeaderList TokenRequestHeaders(const std::string& AppID, const std::u16string& Secret);
std::string TokenRequestBody(const std::string& Code);

// Where the listener sends the browser afterwards: confirmation address + "polar/?code=" + word.
std::u16string ConfirmationAddress(const std::u16string& confirm_url, const std::u16string& word);
// The listener's own page for the browser when no confirmation address is set (UTF-8 HTML).
std::string ConfirmationPage(CallbackKind kind, Language language);

// The browser-emulation registry value of a mode (0..4); 0 for a mode outside the table.
uint32_t BrowserEmulationValue(uint8_t Mode);

struct SignInConfig {
    std::u16string auth_host;   // authority of the authorization page
    std::u16string token_host;  // authority of the token endpoint
    std::u16string confirm_url;
    uint16_t port = kListenerPort;
    // The client registered at the service; the run fills them in from the build.
    std::string client_id;
    std::u16string client_secret;
};

// The address of the authorization page for a sign-in with this state.
std::u16string AuthorizationAddress(const std::u16string& auth_host, const std::string& client_id,
                                    const std::string& state);

// The platform's parts.
struct SignInHooks {
    std::function<std::unique_ptr<ImportListener>(uint16_t port, ListenerHandler handler)> StartListener;
    std::function<bool()> IsNT6OrLater;
    std::function<void(uint8_t Mode, const std::u16string& Name)> SetBrowserEmulation;
    std::function<std::string()> NewState;  // default: 128 bits of the system's generator
};

// What a successful code exchange yields.
struct SignedIn {
    std::string token;    // FAToken
    std::string user_id;  // fUserID
    int32_t expire = 0;   // fExpire, seconds
};

// The browser sign-in. It owns the listener while one runs; the run owns it and tells it what
// it needs for each step. It never decides what the run does next: a redirect it acts on is
// handed to `on_redirect` on the window's thread, and the exchange returns its outcome.
class SignIn {
public:
    using RedirectHandler = std::function<void(const CallbackResult&)>;

    // `step` is the run's step code: the listener acts on a redirect only while it is scStarted.
    SignIn(SignInConfig config, SignInHooks hooks, ImportView& view, ProtocolList& protocol,
           const std::atomic<TStepCode>& step);
    ~SignIn();
    SignIn(const SignIn&) = delete;
    SignIn& operator=(const SignIn&) = delete;

    // Starts the listener with a fresh state and opens the authorization window; returns when
    // that window has closed (its modal loop runs meanwhile). `on_redirect` runs on the window's
    // thread for the one redirect the listener acts on; the run queues it while this waits.
    void RequestAuthorization(FlowService& service, bool ie_comp_mode, RedirectHandler on_redirect);
    // On the listener's thread: decides the answer; the redirect itself is posted.
    ListenerReply ListenerCommandGet(const ListenerRequest& request);
    // Stops the listener (if one runs) and closes the authorization window.
    void StopListener(FlowService& service);
    bool ListenerRunning() const { return listener_ != nullptr; }
    // Exchanges the code; the token, or nothing when the service gave none (status text set).
    std::optional<SignedIn> ExchangeCode(FlowService& service, const std::string& code);

    // The state of the sign-in in progress (empty before the first).
    std::string State() const;
    // The language of the listener's own page.
    void SetLanguage(Language language) { language_ = language; }

private:
    SignInConfig config_;
    SignInHooks hooks_;
    ImportView& view_;
    ProtocolList& protocol_;
    const std::atomic<TStepCode>& step_;
    std::unique_ptr<ImportListener> listener_;  // FHttpServer
    RedirectHandler on_redirect_;
    // Written on the window's thread only while no listener runs; read by the listener.
    std::string state_;
    std::atomic<bool> answered_{false};  // the listener has acted on one redirect
    std::atomic<Language> language_{Language::english};
};

}  // namespace brenvik
