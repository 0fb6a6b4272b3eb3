#include "import/sign_in.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "cloud/header_list.h"
#include "common/text.h"
#include "fake_import_view.h"
#include "import/status_texts.h"
#include "memory_ini.h"

namespace brenvik {
namespace {

using FakeView = test::FakeImportView;
using test::MemoryIni;

constexpr char kState[] = "0123456789abcdef0123456789abcdef";

TEST(ParseCallback, ReadsCodeErrorAndStateOfTheRedirect) {
    struct Case {
        const char* query;
        CallbackKind kind;
        int result;
        const char* code;
        const char16_t* status;
    } cases[] = {
        {"code=abc123&scope=accesslink.read_all&state=0123456789abcdef0123456789abcdef", CallbackKind::code, 2,
         "abc123", u""},
        {"state=0123456789abcdef0123456789abcdef&code=xyz", CallbackKind::code, 2, "xyz", u""},
        {"code=q%2Fr&state=0123456789abcdef0123456789abcdef", CallbackKind::code, 2, "q%2Fr", u""},
        {"state=0123456789abcdef0123456789abcdef&x=1&code=end-of-query", CallbackKind::code, 2, "end-of-query", u""},
        {"error=server_error&code=abc&state=0123456789abcdef0123456789abcdef", CallbackKind::error, -1, "",
         u"Authorization failed!"},
        {"error=access_denied&state=0123456789abcdef0123456789abcdef", CallbackKind::error, -1, "",
         u"Authorization: failed (access_denied)!"},
        {"state=0123456789abcdef0123456789abcdef", CallbackKind::neither, 0, "", u""},
        {"Code=abc&state=0123456789abcdef0123456789abcdef", CallbackKind::neither, 0, "", u""},
        // Not the sign-in's own state: nothing is read from it at all.
        {"code=evil&state=ffffffffffffffffffffffffffffffff", CallbackKind::forged, 0, "", u""},
        {"code=evil", CallbackKind::forged, 0, "", u""},
        {"error=access_denied", CallbackKind::forged, 0, "", u""},
        {"code=evil&state=0123456789abcdef0123456789abcdef0", CallbackKind::forged, 0, "", u""},
        {"code=evil&xstate=0123456789abcdef0123456789abcdef", CallbackKind::forged, 0, "", u""},
        {"", CallbackKind::forged, 0, "", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        const CallbackResult r = ParseCallback(c.query, kState);
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(r.result, c.result);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.status, c.status);
    }
    // Before a sign-in has a state, nothing is accepted.
    EXPECT_EQ(ParseCallback("code=abc&state=", "").kind, CallbackKind::forged);
}

TEST(TokenRequest, HeadersCarryTheClientCredentialsAndTheBodyTheCode) {
    EXPECT_EQ(HeaderText(TokenRequestHeaders("sim-client", u"sim-secret")),
              u"Authorization: Basic c2ltLWNsaWVudDpzaW0tc2VjcmV0\r\n"
              u"Content-Type: application/x-www-form-urlencoded\r\n"
              u"Accept: application/json;charset=UTF-8");
    EXPECT_EQ(TokenRequestBody("c0de"), "grant_type=authorization_code&code=c0de");
}

TEST(BrowserEmulation, ValueByMode) {
    const std::pair<uint8_t, uint32_t> cases[] = {{0, 7000}, {1, 8000}, {2, 9999}, {3, 10000}, {4, 11001}, {5, 0}};
    for (const auto& [mode, value] : cases) EXPECT_EQ(BrowserEmulationValue(mode), value) << int(mode);
}

// A client whose authorization window and token endpoint are the test's.
class SignInClient : public TFlowClient {
public:
    std::vector<std::u16string> shown;
    int hides = 0, closes = 0;
    std::function<void()> while_shown;
    int32_t token_status = 200;
    std::string token_body;
    std::vector<std::string> posted_bodies;
    std::u16string posted_host, posted_path, posted_headers;

    void ShowOAuthForm(const std::u16string& URL, const TBeforeNavigateEvent&, const TNavigateCompleteEvent&) override {
        shown.push_back(URL);
        if (while_shown) while_shown();
    }
    void HideOAuthForm() override { ++hides; }
    void CloseOAuthForm() override { ++closes; }
    int32_t HttpsPost(const std::u16string& ServerName, const std::u16string& Resource, THeaderList Headers,
                      const std::string& PostData, std::string& Response) override {
        posted_host = ServerName;
        posted_path = Resource;
        posted_headers = HeaderText(Headers);
        posted_bodies.push_back(PostData);
        Response = token_body;
        return token_status;
    }
};

class StubListener : public ImportListener {
public:
    explicit StubListener(int& deactivations) : deactivations_(deactivations) {}
    void Deactivate() override { ++deactivations_; }

private:
    int& deactivations_;
};

struct Rig {
    Rig() {
        auto owned = std::make_unique<SignInClient>();
        client = owned.get();
        seq = std::make_unique<ImportSequence>(view, ini, u"Anna", std::move(owned), [] { return 45000.25; });
        seq->FClient->AppID = "sim-client";
        seq->FClient->App().Secret = u"sim-secret";
        seq->fblnprot = true;
        view.queue_posts = true;
        InstallSignIn(*seq, {u"auth.test:4431", u"token.test", u"https://confirm.test/c/", 8889}, Hooks());
    }
    SignInHooks Hooks() {
        SignInHooks h;
        h.StartListener = [this](uint16_t port, ListenerHandler handler) {
            ports.push_back(port);
            this->handler = std::move(handler);
            return std::make_unique<StubListener>(deactivations);
        };
        h.IsNT6OrLater = [this] { return nt6; };
        h.SetBrowserEmulation = [this](uint8_t mode, const std::u16string& name) {
            emulations.push_back({mode, name});
        };
        return h;
    }
    ListenerReply Get(const std::string& target) { return handler({"GET", target}); }
    std::string StateOfAddress(size_t i = 0) const {
        const std::string address = u16_to_ansi(client->shown.at(i));
        return address.substr(address.find("&state=") + 7);
    }

    FakeView view;
    MemoryIni ini;
    SignInClient* client = nullptr;
    std::unique_ptr<ImportSequence> seq;
    std::vector<uint16_t> ports;
    ListenerHandler handler;
    int deactivations = 0;
    bool nt6 = true;
    std::vector<std::pair<uint8_t, std::u16string>> emulations;
};

TEST(SignIn, RequestsAuthorizationWithTheParametersAndAFreshStateEachTime) {
    Rig rig;
    rig.seq->RequestAuthorization();
    rig.seq->RequestAuthorization();
    ASSERT_EQ(rig.client->shown.size(), 2u);
    const std::string first = rig.StateOfAddress(0), second = rig.StateOfAddress(1);
    EXPECT_EQ(u16_to_ansi(rig.client->shown[0]),
              "https://auth.test:4431/oauth2/authorization?client_id=sim-client&response_type=code"
              "&scope=accesslink.read_all&state=" + first);
    EXPECT_EQ(first.size(), 32u);
    EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(first, second);
    EXPECT_EQ(rig.view.statuses.front(), status::kRequestToken);
    EXPECT_EQ(rig.ports, (std::vector<uint16_t>{8889, 8889}));
    EXPECT_EQ(rig.deactivations, 1);  // the first listener went before the second started
    EXPECT_EQ(rig.seq->fProtList.front(), rig.client->shown[0]);
}

TEST(SignIn, BrowserEmulationOnlyWithTheOptionOnNT6) {
    const struct {
        bool option, nt6;
        size_t calls;
    } cases[] = {{true, true, 1}, {true, false, 0}, {false, true, 0}};
    for (const auto& c : cases) {
        Rig rig;
        rig.seq->fIECompMode = c.option;
        rig.nt6 = c.nt6;
        InstallSignIn(*rig.seq, {u"a", u"t", u"c/", 8889}, rig.Hooks());
        rig.seq->RequestAuthorization();
        ASSERT_EQ(rig.emulations.size(), c.calls);
        if (c.calls) EXPECT_EQ(rig.emulations[0], (std::pair<uint8_t, std::u16string>{4, u""}));
    }
}

TEST(SignIn, TheRedirectWithTheCodeIsAnsweredAndCarriedOutOnTheWindowThread) {
    Rig rig;
    rig.seq->RequestAuthorization();
    const std::string state = rig.StateOfAddress();

    const ListenerReply forged = rig.Get("/?code=evil&state=00000000000000000000000000000000");
    EXPECT_EQ(forged.status, 400u);
    EXPECT_TRUE(rig.view.posted.empty());

    const ListenerReply reply = rig.Get("/?code=good&scope=accesslink.read_all&state=" + state);
    EXPECT_EQ(reply.status, 302u);
    EXPECT_EQ(reply.location, "https://confirm.test/c/polar/?code=Confirmed");
    EXPECT_EQ(reply.body, "<html><body><b>404 NOT FOUND</b></body></html>");
    // Nothing has happened yet: the listener's thread only posted.
    EXPECT_EQ(rig.seq->fiCode, scStarted);
    EXPECT_EQ(rig.client->Code, "");
    ASSERT_EQ(rig.view.posted.size(), 1u);

    // A second redirect, even before the first was carried out, changes nothing.
    EXPECT_EQ(rig.Get("/?code=again&state=" + state).status, 404u);
    EXPECT_EQ(rig.view.posted.size(), 1u);

    rig.view.RunPosted();
    EXPECT_EQ(rig.client->Code, "good");
    EXPECT_EQ(rig.seq->fiCode, scCodeReceived);
    EXPECT_EQ(rig.client->hides, 1);
    EXPECT_EQ(rig.view.fronts, 1);
    EXPECT_TRUE(rig.view.Enabled(ImportTimer::tmProc));
    EXPECT_TRUE(rig.view.Enabled(ImportTimer::FTimer));

    rig.seq->FTimerTimer();
    EXPECT_EQ(rig.deactivations, 1);
    EXPECT_EQ(rig.seq->FHttpServer, nullptr);
    EXPECT_EQ(rig.client->closes, 1);
}

TEST(SignIn, ErrorRedirectsAndLateRedirects) {
    {
        Rig rig;
        rig.seq->RequestAuthorization();
        const ListenerReply reply = rig.Get("/?error=access_denied&state=" + rig.StateOfAddress());
        EXPECT_EQ(reply.location, "https://confirm.test/c/polar/?code=Exit");
        rig.view.RunPosted();
        EXPECT_EQ(rig.view.status, status::kAuthorizationDenied);
        EXPECT_EQ(rig.seq->fiCode, scRedirectError);
        EXPECT_FALSE(rig.view.Enabled(ImportTimer::tmProc));
        EXPECT_TRUE(rig.view.Enabled(ImportTimer::FTimer));
    }
    {
        // Abort came first: it closes the authorization window, and the code that was still
        // on its way is dropped.
        Rig rig;
        rig.seq->RequestAuthorization();
        EXPECT_EQ(rig.Get("/?code=late&state=" + rig.StateOfAddress()).status, 302u);
        rig.seq->btnAbortClick();
        EXPECT_EQ(rig.client->closes, 1);
        rig.view.RunPosted();
        EXPECT_EQ(rig.client->Code, "");
        EXPECT_EQ(rig.seq->fiCode, scAborted);
        EXPECT_FALSE(rig.view.Enabled(ImportTimer::tmProc));
    }
    {
        // A renewal that ended before its redirect (step code 30): the listener ignores it.
        Rig rig;
        rig.seq->RequestAuthorization();
        rig.seq->fiCode = scTransferIncomplete;
        EXPECT_EQ(rig.Get("/?code=late&state=" + rig.StateOfAddress()).status, 404u);
        EXPECT_TRUE(rig.view.posted.empty());
    }
}

TEST(SignIn, ExchangeStoresTheTokenOfAGoodAnswer) {
    Rig rig;
    rig.client->Code = "c0de";
    rig.client->token_body =
        R"({"access_token":"tok-1","token_type":"bearer","expires_in":31535999,"x_user_id":52001})";
    EXPECT_TRUE(rig.seq->ExchangeCode());
    EXPECT_EQ(rig.client->posted_host, u"token.test");
    EXPECT_EQ(rig.client->posted_path, u"/v2/oauth2/token");
    EXPECT_EQ(rig.client->posted_bodies, (std::vector<std::string>{"grant_type=authorization_code&code=c0de"}));
    EXPECT_EQ(rig.client->posted_headers.substr(0, 49), u"Authorization: Basic c2ltLWNsaWVudDpzaW0tc2VjcmV0");
    EXPECT_EQ(rig.view.statuses, (std::vector<std::u16string>{u"Authorization", u"Authorization: ok"}));
    EXPECT_EQ(rig.client->Token_Access_New, u"tok-1");
    EXPECT_EQ(rig.seq->fUserID, "52001");
    EXPECT_EQ(rig.seq->fExpire, 31535999);
    EXPECT_EQ(rig.ini.ReadString(u"Anna", u"TokenExpire", u"-"), u"31535999");
    EXPECT_NE(rig.ini.ReadString(u"Anna", u"LDateF", u"-"), u"-");
    EXPECT_EQ(rig.seq->fProtList,
              (std::vector<std::u16string>{u"https://token.test/v2/oauth2/token?grant_type=authorization_code&code=c0de",
                                           utf8_to_u16(rig.client->token_body)}));
}

TEST(SignIn, ExchangeFailsWithoutATokenAndStoresNothing) {
    const struct {
        int32_t status;
        const char* body;
    } cases[] = {
        {400, R"({"error":"invalid_grant"})"},
        {401, R"({"access_token":"tok-401"})"},
        {200, ""},
        {200, "[1,2]"},
        {200, "not json"},
        {200, R"({"token_type":"bearer","x_user_id":99,"expires_in":5})"},
        {200, R"({"access_token":"","x_user_id":99})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        Rig rig;
        rig.seq->FAToken = "old-token";
        rig.seq->fUserID = "7";
        rig.seq->fExpire = 100;
        rig.client->Token_Access_New = u"";
        rig.client->token_status = c.status;
        rig.client->token_body = c.body;
        EXPECT_FALSE(rig.seq->ExchangeCode());
        EXPECT_EQ(rig.view.status, status::kAuthorizationFailed);
        EXPECT_EQ(rig.seq->FAToken, "old-token");
        EXPECT_EQ(rig.seq->fUserID, "7");
        EXPECT_EQ(rig.seq->fExpire, 100);
        EXPECT_EQ(rig.client->Token_Access_New, u"");
        EXPECT_EQ(rig.ini.ReadString(u"Anna", u"LDateF", u"-"), u"-");
    }
}

}  // namespace
}  // namespace brenvik
