// The calls of the import and the configuration dialog as the service receives them: one
// request each, made over the wide client, and the answer typed.
#include "cloud/service/flow_client_service.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "common/error.h"
#include "common/text.h"
#include "fake_transport.h"

namespace brenvik::test {
namespace {

// Wires a FlowClientService to a FakeTransport. The rig keeps a shared handle to the transport so
// a test can read the requests sent, while the service owns the client. By default each request
// gets 200 with an empty JSON object. The two host strings become the API base and the token host,
// as the expected URLs show.
struct Rig {
    explicit Rig(std::function<FakeAnswer(const FakeRequest&)> serve = [](const FakeRequest&) {
        return FakeAnswer{200, "{}"};
    }) {
        auto client = std::make_unique<TFlowClient>();
        transport = std::make_shared<FakeTransport>(std::move(serve));
        client->SetTransport(transport);
        service = std::make_unique<FlowClientService>(std::move(client), u"api.test:8443", u"token.test");
    }
    std::shared_ptr<FakeTransport> transport;
    std::unique_ptr<FlowService> service;
};

TEST(FlowClientService, EachCallIsOneRequestOfItsOwn) {
    const struct Case {
        const char* name;
        std::function<void(FlowService&)> call;
        const char* method;
        const char* url;
        const char* headers;
        const char* body;
    } cases[] = {
        {"user", [](FlowService& s) { s.GetUser(u"T", u"42"); }, "GET", "https://api.test:8443/v3/users/42",
         "Authorization: Bearer T\r\nAccept: application/json", ""},
        {"register", [](FlowService& s) { s.RegisterUser(u"T", R"({"member-id": "m"})"); }, "POST",
         "https://api.test:8443/v3/users",
         "Authorization: Bearer T\r\nContent-Type: application/json\r\nAccept: application/json",
         R"({"member-id": "m"})"},
        {"delete", [](FlowService& s) { s.DeleteUser(u"T", u"42"); }, "DELETE", "https://api.test:8443/v3/users/42",
         "Authorization: Bearer T\r\n", ""},
        {"create", [](FlowService& s) { s.CreateTransaction(u"T", u"42"); }, "POST",
         "https://api.test:8443/v3/users/42/exercise-transactions",
         "Authorization: Bearer T\r\nAccept: application/json", ""},
        {"list", [](FlowService& s) { s.GetTransaction(u"T", u"42", u"7"); }, "GET",
         "https://api.test:8443/v3/users/42/exercise-transactions/7",
         "Authorization: Bearer T\r\nAccept: application/json", ""},
        {"commit", [](FlowService& s) { s.CommitTransaction(u"T", u"42", u"7"); }, "PUT",
         "https://api.test:8443/v3/users/42/exercise-transactions/7", "Authorization: Bearer T\r\n", ""},
        {"summaries", [](FlowService& s) { s.ListExercises(u"T"); }, "GET", "https://api.test:8443/v3/exercises",
         "Authorization: Bearer T\r\nAccept: application/json", ""},
        {"summary", [](FlowService& s) { s.GetExercise(u"T", u"https://api.test:8443/v3/users/42/exercise-transactions/7/exercises/9"); },
         "GET", "https://api.test:8443/v3/users/42/exercise-transactions/7/exercises/9",
         "Authorization: Bearer T\r\nAccept: application/json", ""},
        {"token",
         [](FlowService& s) {
             THeaderList h;
             AddHeader(h, u"Authorization", u"Basic QQ==\r\n");
             s.RequestToken(h, "grant_type=authorization_code&code=c");
         },
         "POST", "https://token.test/v2/oauth2/token", "Authorization: Basic QQ==\r\n",
         "grant_type=authorization_code&code=c"},
    };
    // Each case builds a fresh Rig so requests never carry over. The user, create, list, summaries
    // and summary calls send Accept: application/json; register adds Content-Type; delete and
    // commit send only the bearer header. GetExercise uses its URL as given. The token call goes
    // to the token host with the caller's headers and form body unchanged.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        c.call(*rig.service);
        ASSERT_EQ(rig.transport->requests.size(), 1u);
        const FakeRequest& r = rig.transport->requests[0];
        EXPECT_EQ(r.method, c.method);
        EXPECT_EQ(r.url, c.url);
        EXPECT_EQ(r.headers, c.headers);
        EXPECT_EQ(r.body, c.body);
    }
}

TEST(FlowClientService, AnswersCarryStatusBodyAndTheAnnouncedWait) {
    Rig busy([](const FakeRequest&) { return FakeAnswer{429, "slow down", {{u"RateLimit-Reset", u"120"}}}; });
    // wait_seconds comes from the RateLimit-Reset header, 120 here. An answer without that header
    // gives -1, as the 201 below shows.
    const ServiceAnswer answer = busy.service->GetUser(u"T", u"42");
    EXPECT_EQ(answer.status, 429);
    EXPECT_EQ(answer.body, "slow down");
    EXPECT_EQ(answer.wait_seconds, 120);
    Rig calm([](const FakeRequest&) { return FakeAnswer{201, R"({"transaction-id":7})"}; });
    const ServiceAnswer created = calm.service->CreateTransaction(u"T", u"42");
    EXPECT_EQ(created.status, 201);
    EXPECT_EQ(created.body, R"({"transaction-id":7})");
    EXPECT_EQ(created.wait_seconds, -1);
}

TEST(FlowClientService, ADownloadWritesTheFileAndCountsItsBytes) {
    const auto file = std::filesystem::temp_directory_path() / "brenvik-flow-service.part";
    std::filesystem::remove(file);
    Rig rig([](const FakeRequest&) { return FakeAnswer{200, "0123456789"}; });
    const FileAnswer answer =
        rig.service->DownloadFit(u"T", u"https://api.test:8443/v3/exercises/9/fit", utf8_to_u16(file.string()));
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.bytes, 10u);
    EXPECT_EQ(std::filesystem::file_size(file), 10u);
    ASSERT_EQ(rig.transport->requests.size(), 1u);
    EXPECT_EQ(rig.transport->requests[0].headers, "Authorization: Bearer T\r\nAccept: */*");
    std::filesystem::remove(file);
}

TEST(FlowClientService, CancelEndsTheRequestsAndEveryLaterOne) {
    Rig rig;
    // Cancel comes before any request, yet both later calls throw Cancelled and nothing reaches
    // the transport, so a cancel holds for every call after it.
    rig.service->Cancel();
    EXPECT_THROW(rig.service->GetUser(u"T", u"42"), Cancelled);
    EXPECT_THROW(rig.service->CommitTransaction(u"T", u"42", u"7"), Cancelled);
    EXPECT_TRUE(rig.transport->requests.empty());
}

}  // namespace
}  // namespace brenvik::test
