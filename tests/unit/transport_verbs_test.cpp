// The verbs over a transport: every body is read whole or the verb raises, whatever verb reads
// it; a refusing reply's announced wait reaches the caller.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "cloud/client/service_client.h"
#include "fake_transport.h"

namespace brenvik::test {
namespace {

struct Rig {
    explicit Rig(FakeAnswer answer) {
        client.SetTransport(std::make_shared<FakeTransport>([answer](const FakeRequest&) { return answer; }));
    }
    std::string Raised(const std::function<void()>& call) {
        try {
            call();
        } catch (const Error& e) {
            return e.what();
        }
        return "";
    }
    TFlowClient client;
};

TEST(TransportVerbs, ACutOrBrokenBodyRaisesInEveryReader) {
    const std::string body = R"({"exercises":["https://api/v3/a","https://api/v3/b"]})";
    struct Case {
        FakeAnswer::Delivery delivery;
        std::string raised;
    };
    const Case cases[] = {
        {FakeAnswer::whole, ""},
        {FakeAnswer::cut, "Incomplete download https://api/v3/x"},
        {FakeAnswer::broken, "InternetReadFile Error 12030 Description fake error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raised);
        Rig rig({200, body, {}, c.delivery});
        std::string response = "stale";
        int32_t status = -1;
        EXPECT_EQ(rig.Raised([&] { rig.client.HttpsPost(u"api", u"/v3/x", {}, "", response); }), c.raised);
        EXPECT_EQ(response, c.raised.empty() ? body : "");
        EXPECT_EQ(rig.Raised([&] { rig.client.HttpsPutEx(u"api", u"/v3/x", {}, "", response); }), c.raised);
        std::string text;
        EXPECT_EQ(rig.Raised([&] { text = rig.client.HttpsGet(u"https://api/v3/x", {}, &status); }), c.raised);
        EXPECT_EQ(text, c.raised.empty() ? body : "");
        EXPECT_EQ(status, 200);
    }
}

TEST(TransportVerbs, DroppedReplyHasNoStatusAndNoBody) {
    Rig rig({200, "whatever", {}, FakeAnswer::dropped});
    int32_t status = -1;
    EXPECT_EQ(rig.client.HttpsGet(u"https://api/v3/x", {}, &status), "");
    EXPECT_EQ(status, 0);
}

// A redirect is an ordinary status: the request family returns it (with no body where the verb
// reads none for it), the text download returns no text, the file download leaves no file (an
// older one of that name is removed) and the stream download writes nothing.
TEST(TransportVerbs, ARedirectIsReportedAndItsBodyIsNoAnswer) {
    for (const int32_t code : {301, 302, 303, 307, 308}) {
        SCOPED_TRACE(code);
        Rig rig({code, "moved elsewhere", {{u"Location", u"https://elsewhere.test:4443/caught"}}});
        std::string response = "stale";
        EXPECT_EQ(rig.client.HttpsPost(u"api", u"/v3/x", {}, "", response), code);
        EXPECT_EQ(response, "");
        EXPECT_EQ(rig.client.HttpsDelete(u"api", u"/v3/users/1", {}, "", response), code);
        EXPECT_EQ(response, "");

        int32_t status = -1;
        EXPECT_EQ(rig.client.HttpsGet(u"https://api/v3/x", {}, &status), "");
        EXPECT_EQ(status, code);

        const std::filesystem::path file = std::filesystem::path(::testing::TempDir()) / "redirected.fit";
        std::ofstream(file, std::ios::binary) << "an older session";
        status = -1;
        rig.client.HttpsGet(u"https://api/v3/x/fit", {}, utf8_to_u16(file.string()), 0, &status);
        EXPECT_EQ(status, code);
        EXPECT_EQ(rig.client.LastBodySize(), 0u);
        EXPECT_FALSE(std::filesystem::exists(file));

        TMemoryStream stream;
        stream.Write("keep", 4);
        rig.client.HttpsGet(u"https://api/v3/x", stream, 0);
        EXPECT_EQ(stream.Data, "keep");
    }
}

TEST(TransportVerbs, AnnouncedWait) {
    struct Case {
        std::map<std::u16string, std::u16string> headers;
        int32_t wait;
    };
    const Case cases[] = {
        {{{u"RateLimit-Reset", u"60"}, {u"Retry-After", u"5"}}, 60},
        {{{u"Retry-After", u"5"}}, 5},
        {{{u"Retry-After", u"Wed, 21 Oct 2015 07:28:00 GMT"}}, -1},
        {{{u"RateLimit-Reset", u"soon"}}, -1},
        {{}, -1},
        // The service's pairs "short,long": the window that is full decides.
        {{{u"RateLimit-Usage", u"500,1200"}, {u"RateLimit-Limit", u"500,5000"}, {u"RateLimit-Reset", u"540,86340"}},
         540},
        {{{u"RateLimit-Usage", u"12,5000"}, {u"RateLimit-Limit", u"500,5000"}, {u"RateLimit-Reset", u"540,86340"}},
         86340},
        {{{u"RateLimit-Usage", u"500,5000"}, {u"RateLimit-Limit", u"500,5000"}, {u"RateLimit-Reset", u"540,86340"}},
         86340},
        // Which one is full cannot be told: the larger wait.
        {{{u"RateLimit-Reset", u"540,86340"}}, 86340},
        {{{u"RateLimit-Usage", u"1"}, {u"RateLimit-Limit", u"500,5000"}, {u"RateLimit-Reset", u" 540 , 86340 "}}, 86340},
        {{{u"RateLimit-Reset", u"540,"}}, -1},
    };
    for (const Case& c : cases) {
        Rig rig({429, "", c.headers});
        std::string response;
        EXPECT_EQ(rig.client.HttpsPost(u"api", u"/v3/x", {}, "", response), 429);
        EXPECT_EQ(rig.client.LastWaitSeconds(), c.wait);
    }
}

}  // namespace
}  // namespace brenvik::test
