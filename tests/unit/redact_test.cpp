// Hiding credentials in written texts: the redaction helper, and the request log that uses it.
#include "cloud/encoding/redact.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cloud/client/service_client.h"
#include "common/text.h"
#include "fake_transport.h"

namespace brenvik::test {
namespace {

TEST(RedactSecrets, HidesCredentialsAndLeavesEverythingElse) {
    const std::pair<std::string, std::string> cases[] = {
        // Form bodies and queries.
        {"grant_type=authorization_code&code=abc", "grant_type=authorization_code&code=<hidden>"},
        {"grant_type=authorization_code&code=abc&redirect_uri=http%3A%2F%2Flocalhost%3A8889%2F",
         "grant_type=authorization_code&code=<hidden>&redirect_uri=http%3A%2F%2Flocalhost%3A8889%2F"},
        {"GET /?code=x&state=y HTTP/1.1", "GET /?code=<hidden>&state=y HTTP/1.1"},
        {"https://h/cb?state=y&code=x#frag", "https://h/cb?state=y&code=<hidden>#frag"},
        {"grant_type=refresh_token&refresh_token=r1&client_secret=s1",
         "grant_type=refresh_token&refresh_token=<hidden>&client_secret=<hidden>"},
        {"access_token=t&token_type=bearer", "access_token=<hidden>&token_type=bearer"},
        {"CODE=x", "CODE=<hidden>"},
        // JSON answers.
        {R"({"access_token":"t","x_user_id":1})", R"({"access_token":"<hidden>","x_user_id":1})"},
        {R"({"access_token" : "a\"b", "token_type":"bearer", "expires_in": 3600})",
         R"({"access_token" : "<hidden>", "token_type":"bearer", "expires_in": 3600})"},
        {R"({"refresh_token":"r","id_token":"i","client_secret":"s","code":"c"})",
         R"({"refresh_token":"<hidden>","id_token":"<hidden>","client_secret":"<hidden>","code":"<hidden>"})"},
        {R"({"code":12345,"x":1})", R"({"code":<hidden>,"x":1})"},
        {R"({"headers":{"Authorization":"Bearer t"}})", R"({"headers":{"Authorization":"<hidden>"}})"},
        {R"({"access_token":"unterminated)", R"({"access_token":"<hidden>)"},
        // Header text: the name and the scheme stay.
        {"Authorization: Bearer t\r\n", "Authorization: Bearer <hidden>\r\n"},
        {"Authorization: Basic c2ltLWNsaWVudDpzaW0tc2VjcmV0\r\nAccept: application/json",
         "Authorization: Basic <hidden>\r\nAccept: application/json"},
        {"Accept: */*\r\nauthorization:Bearer t", "Accept: */*\r\nauthorization:Bearer <hidden>"},
        {"Proxy-Authorization: Basic eA==\r\n", "Proxy-Authorization: Basic <hidden>\r\n"},
        {"Authorization: t0k3n", "Authorization: <hidden>"},
        // Nothing to hide: unchanged, byte for byte.
        {"", ""},
        {"HTTPS POST RES:200", "HTTPS POST RES:200"},
        {"state=y&postcode=1234&error_code=5&code_challenge=x&codes=1",
         "state=y&postcode=1234&error_code=5&code_challenge=x&codes=1"},
        {R"({"error_code":5,"code_challenge":"x","x_user_id":1,"token_type":"bearer"})",
         R"({"error_code":5,"code_challenge":"x","x_user_id":1,"token_type":"bearer"})"},
        {"code= &code=&code", "code= &code=&code"},
        {"Authorization:\r\n", "Authorization:\r\n"},
        {"The user wrote: authorization_code grants", "The user wrote: authorization_code grants"},
        {std::string("\0\x01\xff binary", 10), std::string("\0\x01\xff binary", 10)},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(RedactSecrets(in), out) << in;
        EXPECT_EQ(RedactSecrets(utf8_to_u16(in)), utf8_to_u16(out)) << in;
    }
}

TEST(RedactSecrets, HeaderListsKeepNamesSchemesAndLineEnds) {
    const THeaderList headers = {
        {u"Authorization", u"Bearer tok-1\r\n"},
        {u"authorization", u"Basic c2VjcmV0"},
        {u"Accept", u"application/json\r\n"},
        {u"X-Run-On", u"1\r\nAuthorization: Bearer tok-2\r\n"},
    };
    const THeaderList shown = RedactHeaders(headers);
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(HeaderText(shown), u"Authorization: Bearer <hidden>\r\nauthorization: Basic <hidden>Accept: "
                                 u"application/json\r\nX-Run-On: 1\r\nAuthorization: Bearer <hidden>\r\n");
    EXPECT_TRUE(RedactHeaders({}).empty());
}

// The request log of the component: whatever the level, no token, code, client secret or
// Authorization value reaches the file.
TEST(RequestLog, HoldsNoSecret) {
    const std::filesystem::path log = std::filesystem::path(::testing::TempDir()) / "redact_request.log";
    std::filesystem::remove(log);
    TFlowClient client;
    client.SetTransport(std::make_shared<FakeTransport>([](const FakeRequest& r) {
        if (r.url.find("/token") != std::string::npos)
            return FakeAnswer{200, R"({"access_token":"SECRET-A","refresh_token":"SECRET-R","x_user_id":7})"};
        return FakeAnswer{200, "user=1&access_token=SECRET-Q"};
    }));
    client.SetLogging(true);
    client.SetLogLevel(llDetail);
    client.SetLogFileName(utf8_to_u16(log.string()));

    THeaderList basic;
    AddHeader(basic, u"Authorization", u"Basic U0VDUkVULUI=\r\n");
    std::string response;
    EXPECT_EQ(client.HttpsPost(u"token.test", u"/v2/oauth2/token", basic,
                               "grant_type=authorization_code&code=SECRET-C&client_secret=SECRET-S", response),
              200);
    EXPECT_NE(response.find("SECRET-A"), std::string::npos);  // the caller still gets the answer
    int32_t status = 0;
    client.HttpsGet(u"https://api.test/cb?code=SECRET-U&state=s", {{u"Authorization", u"Bearer SECRET-T\r\n"}},
                    &status);
    client.WriteLog(u"Authorization: Bearer SECRET-W");

    std::ifstream in(log, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str().find("SECRET"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find(R"("access_token":"<hidden>")"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("cb?code=<hidden>&state=s"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("Authorization: Bearer <hidden>"), std::string::npos) << text.str();
    std::filesystem::remove(log);
}

}  // namespace
}  // namespace brenvik::test
