#pragma once
// One import run with the sign-in's platform parts in the test's hands: the authorization
// window (a client whose ShowOAuthForm runs the test's browser), the listener (its handler is
// kept for the test to call) and the token endpoint (canned answers).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cloud/service/flow_client_service.h"
#include "common/text.h"
#include "fake_import_view.h"
#include "fake_transport.h"
#include "file_seams.h"
#include "import/run/import_run.h"
#include "import/steps/settings.h"
#include "memory_ini.h"

namespace brenvik::test {

class RigClient : public TFlowClient {
public:
    std::vector<std::u16string> shown;
    int hides = 0, closes = 0;
    std::function<void()> while_shown;  // the browser, while the authorization window is open
    int32_t token_status = 200;
    std::string token_body =
        R"({"access_token":"tok-1","token_type":"bearer","expires_in":31535999,"x_user_id":52001})";
    std::vector<std::string> token_bodies;
    std::u16string token_host, token_headers;

    void ShowOAuthForm(const std::u16string& URL, const TBeforeNavigateEvent&, const TNavigateCompleteEvent&) override {
        shown.push_back(URL);
        if (while_shown) while_shown();
    }
    void HideOAuthForm() override { ++hides; }
    void CloseOAuthForm() override { ++closes; }
    int32_t HttpsPost(const std::u16string& ServerName, const std::u16string& Resource, THeaderList Headers,
                      const std::string& PostData, std::string& Response) override {
        if (ServerName != u"token.test")
            return TFlowClient::HttpsPost(ServerName, Resource, Headers, PostData, Response);
        token_host = ServerName + Resource;
        token_headers = HeaderText(Headers);
        token_bodies.push_back(PostData);
        Response = token_body;
        return token_status;
    }
};

class CountingListener : public ImportListener {
public:
    explicit CountingListener(int& deactivations) : deactivations_(deactivations) {}
    void Deactivate() override { ++deactivations_; }

private:
    int& deactivations_;
};

struct RunRig {
    static constexpr TDateTime kNow = 45000.25;

    explicit RunRig(bool log = true, std::u16string ini_path = u"C:\\Host\\plugin.ini") : ini(std::move(ini_path)) {
        ini.WriteString(u"Settings", u"DoLog", log ? u"1" : u"0");
        view.queue_posts = true;
    }
    // A token and user id stored as the window itself stores them.
    void StoreAuthorization(const std::u16string& token, const std::string& user_id, int32_t expire) {
        SaveAuthorization(ini, *UserTokenVault(), u"Anna", token, user_id, "{MEMBER}");
        SaveTokenDate(ini, u"Anna", kNow, expire, UserDecimalSeparator());
    }
    ImportRun& Create() {
        auto owned = std::make_unique<RigClient>();
        client = owned.get();
        transport = std::make_shared<FakeTransport>([this](const FakeRequest& r) { return service(r); });
        client->SetTransport(transport);
        ImportRunConfig config;
        config.sign_in = {u"auth.test:4431", u"token.test", u"https://confirm.test/c/", 8889, {}, {}};
        config.sign_in_hooks.StartListener = [this](uint16_t port, ListenerHandler h) {
            ports.push_back(port);
            handler = std::move(h);
            return std::make_unique<CountingListener>(deactivations);
        };
        config.sign_in_hooks.IsNT6OrLater = [this] { return nt6; };
        config.sign_in_hooks.SetBrowserEmulation = [this](uint8_t mode, const std::u16string& name) {
            emulations.push_back({mode, name});
        };
        config.transfer = {u"api", u"sync", {}};
        config.store = store;
        run = std::make_unique<ImportRun>(view, ini, u"Anna", std::move(config),
                                          std::make_unique<FlowClientService>(std::move(owned), u"api", u"token.test"),
                                          [] { return kNow; });
        return *run;
    }
    ListenerReply Get(const std::string& target) { return handler({"GET", target}); }
    std::string StateOfAddress(size_t i = 0) const {
        const std::string address = u16_to_ansi(client->shown.at(i));
        return address.substr(address.find("&state=") + 7);
    }

    MemoryIni ini;
    FakeImportView view;
    RigClient* client = nullptr;
    std::shared_ptr<FakeTransport> transport;
    // The API: every request answered 401 unless the test says otherwise.
    std::function<FakeAnswer(const FakeRequest&)> service = [](const FakeRequest&) {
        return FakeAnswer{401, R"({"error":"token"})"};
    };
    std::shared_ptr<BookkeepingStore> store = std::make_shared<MemoryStore>();
    std::unique_ptr<ImportRun> run;
    std::vector<uint16_t> ports;
    ListenerHandler handler;
    int deactivations = 0;
    bool nt6 = true;
    std::vector<std::pair<uint8_t, std::u16string>> emulations;
};

}  // namespace brenvik::test
