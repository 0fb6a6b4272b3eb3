#pragma once
// The browser sign-in of the import window: the authorization address with a fresh state,
// the local listener's answers, the code exchange and the token it yields. Portable; the
// window installs it with the platform's parts (listener, browser emulation) as hooks.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "cloud/header_list.h"
#include "import/callback_listener.h"
#include "import/import_sequence.h"

namespace brenvik {

inline constexpr uint16_t kListenerPort = 8889;
inline constexpr char16_t kTokenPath[] = u"/v2/oauth2/token";
inline constexpr char kConfirmBody[] = "<html><body><b>404 NOT FOUND</b></body></html>";

// What a redirect to the listener carries. `forged`: its state is missing or not the one of
// the sign-in in progress, so it is not acted on at all.
enum class CallbackKind { code, error, neither, forged };

struct CallbackResult {
    CallbackKind kind = CallbackKind::neither;
    int result = 0;         // 2 code, -1 error, 0 otherwise
    std::string code;       // the authorization code, undecoded
    std::u16string status;  // the status text an error shows
};

// Reads the query of a redirect (undecoded, case-sensitive). `state` is the sign-in's own.
CallbackResult ParseCallback(std::string_view Query, std::string_view state);

// The token request of an authorization code.
THeaderList TokenRequestHeaders(const std::string& AppID, const std::u16string& Secret);
std::string TokenRequestBody(const std::string& Code);

// Where the listener sends the browser afterwards: confirmation address + "polar/?code=" + word.
std::u16string ConfirmationAddress(const std::u16string& confirm_url, const std::u16string& word);

// The browser-emulation registry value of a mode (0..4); 0 for a mode outside the table.
uint32_t BrowserEmulationValue(uint8_t Mode);

struct SignInConfig {
    std::u16string auth_host;   // authority of the authorization page
    std::u16string token_host;  // authority of the token endpoint
    std::u16string confirm_url;
    uint16_t port = kListenerPort;
};

// The platform's parts.
struct SignInHooks {
    std::function<std::unique_ptr<ImportListener>(uint16_t port, ListenerHandler handler)> StartListener;
    std::function<bool()> IsNT6OrLater;
    std::function<void(uint8_t Mode, const std::u16string& Name)> SetBrowserEmulation;
    std::function<std::string()> NewState;  // default: 128 bits of the system's generator
};

class SignIn {
public:
    SignIn(ImportSequence& seq, SignInConfig config, SignInHooks hooks);

    void RequestAuthorization();
    // On the listener's thread: decides the answer; what the window does is posted to its thread.
    ListenerReply ListenerCommandGet(const ListenerRequest& request);
    void StopListener();
    bool ExchangeCode();
    void AuthBeforeNavigate(const std::u16string& URL);
    void AuthNavigateComplete(const std::u16string& URL);

    // The state of the sign-in in progress (empty before the first).
    std::string State() const;

private:
    void Apply(const CallbackResult& parsed);  // on the window's thread

    ImportSequence& seq_;
    SignInConfig config_;
    SignInHooks hooks_;
    // Written on the window's thread only while no listener runs; read by the listener.
    std::string state_;
    std::atomic<bool> answered_{false};  // the listener has acted on one redirect
};

// Makes the sequence sign in through the browser when it has no token.
void InstallSignIn(ImportSequence& seq, SignInConfig config, SignInHooks hooks);

}  // namespace brenvik
