// Decisions of the transport and the upload that need no network.
#include <gtest/gtest.h>

#include <map>

#include "cloud/encoding/host_port.h"
#include "cloud/transport/request_verbs.h"
#include "cloud/client/service_hosts.h"
#include "cloud/transport/transport_text.h"
#include "cloud/verbs/upload_plan.h"

namespace brenvik {
namespace {

// SplitHostPort splits off a trailing port only when it is digits from 1 to 65535. Otherwise the
// whole text is the host and the default passed in applies. A bracketed v6 address keeps its
// brackets in the host.
TEST(SplitHostPort, PortReplacesDefaultOnlyWhenValid) {
    struct Case {
        std::u16string server;
        std::u16string host;
        uint16_t port;
    };
    const Case cases[] = {
        {u"www.example.test", u"www.example.test", 443},
        {u"127.0.0.1:8443", u"127.0.0.1", 8443},
        {u"localhost:1", u"localhost", 1},
        {u"host:65535", u"host", 65535},
        {u"host:65536", u"host:65536", 443},  // no such port: the name stays whole
        {u"host:0", u"host:0", 443},
        {u"host:", u"host:", 443},
        {u"host:8x", u"host:8x", 443},
        {u"[::1]:8443", u"[::1]", 8443},
        {u"::1", u"::1", 443},  // a bare v6 address names no port
        {u"", u"", 443},
    };
    for (const auto& c : cases) {
        // 443 is only the default handed in; the check on 80 below shows another default used the
        // same way.
        const HostPort hp = SplitHostPort(c.server, 443);
        // The narrowing copy only labels a failure, and it reads correctly because these server
        // names are ASCII.
        EXPECT_EQ(hp.host, c.host) << std::string(c.server.begin(), c.server.end());
        EXPECT_EQ(hp.port, c.port) << std::string(c.server.begin(), c.server.end());
    }
    EXPECT_EQ(SplitHostPort(u"plain", 80).port, 80);
}

// ResolveServiceHosts asks a lookup function for each override name. It replaces only the host
// whose value is non-blank after trimming, and the others keep their built-in values.
TEST(ServiceHosts, OverridesReplaceRealHostsOneByOne) {
    // The lookup closes over a copied map, so the test never reads the process environment.
    const auto lookup_from = [](std::map<std::u16string, std::u16string> env) {
        return [env](const std::u16string& name) -> std::optional<std::u16string> {
            const auto it = env.find(name);
            if (it == env.end()) return std::nullopt;
            return it->second;
        };
    };
    // When nothing is found, every host keeps its built-in value and confirm_url stays empty.
    const ServiceHosts real = ResolveServiceHosts(lookup_from({}));
    EXPECT_EQ(real.auth, u"flow.polar.com");
    EXPECT_EQ(real.token, u"polarremote.com");
    EXPECT_EQ(real.api, u"www.polaraccesslink.com");
    EXPECT_EQ(real.confirm_url, u"");  // the listener's own page

    const ServiceHosts redirected = ResolveServiceHosts(lookup_from({
        {u"BRENVIK_AUTH_HOST", u"127.0.0.1:9001"},
        {u"BRENVIK_TOKEN_HOST", u" localhost:9002 "},
        {u"BRENVIK_API_HOST", u""},  // blank: the real host stays
        {u"BRENVIK_CONFIRM_URL", u"https://127.0.0.1:9001/done"},
    }));
    EXPECT_EQ(redirected.auth, u"127.0.0.1:9001");
    // The blanks around the token host's value are trimmed away.
    EXPECT_EQ(redirected.token, u"localhost:9002");
    EXPECT_EQ(redirected.api, u"www.polaraccesslink.com");
    EXPECT_EQ(redirected.confirm_url, u"https://127.0.0.1:9001/done");
    EXPECT_EQ(HttpsUrl(redirected.auth, u"/oauth2/authorization"), u"https://127.0.0.1:9001/oauth2/authorization");
}

// ReadsBody decides from a verb's read set and the status whether the reply body is read. Each
// verb has its own set, so 400 is read by kHttpsPostEx but not by kHttpsPost or kHttpsPutEx.
TEST(RequestVerbs, BodyIsReadForTheListedStatusesOnly) {
    struct Case {
        const RequestVerb* verb;
        int32_t status;
        bool read;
    };
    const Case cases[] = {
        {&kHttpsPost, 200, true},   {&kHttpsPost, 201, true},   {&kHttpsPost, 401, true},
        {&kHttpsPost, 204, false},  {&kHttpsPost, 400, false},  {&kHttpsPost, 409, false},
        {&kHttpsPostEx, 400, true}, {&kHttpsPostEx, 404, false}, {&kHttpsPutEx, 400, false},
        {&kHttpPost, 401, true},    {&kHttpsUpdate, 404, true}, {&kHttpsUpdate, 500, true},
        {&kHttpsDelete, 200, true}, {&kHttpsDelete, 201, false}, {&kHttpsDelete, 204, false},
    };
    // The first five characters of the verb's log_first text name the verb in a failure message.
    for (const auto& c : cases)
        EXPECT_EQ(ReadsBody(c.verb->read, c.status), c.read)
            << std::string(c.verb->log_first, c.verb->log_first + 5) << " " << c.status;
}

// Every request carries a credential: none follows a redirect on its own (it would take the
// Authorization header along) and none accepts a certificate error.
TEST(RequestVerbs, NoRequestFollowsRedirectsOrIgnoresCertificateErrors) {
    // The upload's flags are checked alongside every verb's, because the upload also carries a
    // credential.
    const std::pair<const char*, uint32_t> rows[] = {
        {"HttpsPost", kHttpsPost.flags},     {"HttpsPostEx", kHttpsPostEx.flags}, {"HttpsPutEx", kHttpsPutEx.flags},
        {"HttpPost", kHttpPost.flags},       {"HttpsUpdate", kHttpsUpdate.flags}, {"HttpsDelete", kHttpsDelete.flags},
        {"upload", kUploadFlags},
    };
    for (const auto& [name, flags] : rows) {
        // All bits of kNoAutoRedirect must be set, not just some of them.
        EXPECT_EQ(flags & kNoAutoRedirect, kNoAutoRedirect) << name;
        EXPECT_EQ(flags & kForbiddenCertificateFlags, 0u) << name;
    }
    // The revoke is a secure request like the others, nothing more.
    EXPECT_EQ(kHttpsDelete.flags, 0x00800000u | kNoAutoRedirect);
    // Whatever flags a caller names, the request is opened without those.
    EXPECT_EQ(SafeRequestFlags(0x00801000), 0x00800000u | kNoAutoRedirect);
    // Even when every bit is requested, SafeRequestFlags clears each certificate-forbidden bit.
    EXPECT_EQ(SafeRequestFlags(0xFFFFFFFF) & kForbiddenCertificateFlags, 0u);
}

// IsRedirect accepts the whole range from 300 to 399, so 304 and 399 count, while 299 and 400 do
// not.
TEST(RequestVerbs, RedirectsAreTheThreeHundreds) {
    for (const int32_t s : {300, 301, 302, 303, 304, 307, 308, 399}) EXPECT_TRUE(IsRedirect(s)) << s;
    for (const int32_t s : {0, 200, 204, 299, 400, 401, 500}) EXPECT_FALSE(IsRedirect(s)) << s;
}

// TrimErrorText strips trailing line breaks, blanks, tabs and periods, in any mix. A period inside
// the text, as in v1.2, stays, and text made only of periods becomes empty.
TEST(TransportText, ErrorTextLosesTrailingBreaksBlanksAndStops) {
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"The server name could not be resolved.\r\n", u"The server name could not be resolved"},
        {u"Done. . \t", u"Done"},
        {u"v1.2 ok", u"v1.2 ok"},
        {u"...\r\n", u""},
        {u"", u""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(TrimErrorText(in), out);
}

// RenderStatus prints the code as a signed 32-bit number: 0x80070005 is 2147942405, and
// subtracting 2^32 gives -2147024891. An empty description still leaves the blank that precedes
// it.
TEST(TransportText, MessageCarriesSignedCodeAndDescription) {
    EXPECT_EQ(RenderStatus(PlatformErrorStatus(u"InternetConnect", 12029, u"Cannot connect"), Language::english),
              u"InternetConnect Error 12029 Description Cannot connect");
    EXPECT_EQ(RenderStatus(PlatformErrorStatus(u"HttpSendRequest", 0x80070005u, u""), Language::english),
              u"HttpSendRequest Error -2147024891 Description ");
    // The system's words stay as they came; the plug-in's own follow the host's language.
    EXPECT_EQ(RenderStatus(PlatformErrorStatus(u"InternetConnect", 12029, u"Cannot connect"), Language::german),
              u"InternetConnect Fehler 12029 Beschreibung Cannot connect");
}

// LogFilePath joins folder and name with one backslash, without doubling one the folder already
// ends with. An empty folder gives the name alone, and a name holding a backslash, slash or drive
// colon is kept as given.
TEST(TransportText, LogFileLiesInTheFolderUnlessTheNameIsAPath) {
    struct Case {
        std::u16string name, folder, path;
    };
    const Case cases[] = {
        {u"TFlowClient.LOG", u"C:\\Users\\u\\Documents", u"C:\\Users\\u\\Documents\\TFlowClient.LOG"},
        {u"a.log", u"C:\\Docs\\", u"C:\\Docs\\a.log"},
        {u"a.log", u"", u"a.log"},
        {u"logs\\a.log", u"C:\\Docs", u"logs\\a.log"},
        {u"logs/a.log", u"C:\\Docs", u"logs/a.log"},
        {u"D:a.log", u"C:\\Docs", u"D:a.log"},
    };
    for (const auto& c : cases) EXPECT_EQ(LogFilePath(c.name, c.folder), c.path);
}

// UploadFilePath prefers the given name. Otherwise it takes the URL's text after the last slash or
// backslash, query included, and joins it to the folder. A URL ending in a slash leaves only the
// folder and a separator, and a URL with no slash is used whole.
TEST(UploadPlan, LocalFileComesFromNameOrUrl) {
    struct Case {
        std::u16string url, dir, name, path;
    };
    const Case cases[] = {
        {u"https://h/up/file.fit?x=1", u"C:\\d", u"", u"C:\\d\\file.fit?x=1"},
        {u"https://h/up/a\\b.fit", u"C:\\d\\", u"", u"C:\\d\\b.fit"},
        {u"https://h/up/file.fit", u"", u"own.bin", u"own.bin"},
        {u"https://h/up/", u"C:\\d", u"", u"C:\\d\\"},
        {u"noslash", u"", u"", u"noslash"},
    };
    for (const auto& c : cases) EXPECT_EQ(UploadFilePath(c.url, c.dir, c.name), c.path);
}

// Plain POST adds its own headers with add and replace flags, while plain PUT uses add only.
// Multipart commands instead fold a boundary Content-Type into the caller's header text.
// hcPutNoHeader sends no headers at all, not even the caller's.
TEST(UploadPlan, HeadersAndFramingPerCommand) {
    struct Case {
        THTTPCommand command;
        std::u16string verb;
        std::vector<std::pair<std::u16string, uint32_t>> headers;
        std::string opening, closing;
    };
    const uint32_t add = kAddReqAdd, both = kAddReqAdd | kAddReqReplace;
    const std::u16string h = u"X-A: 1\r\n";
    const Case cases[] = {
        {hcPost, u"POST",
         {{h, add}, {u"Content-Length: 12", both}, {u"Content-Type: application/octet-stream", both},
          {u"Content-Transfer-Encoding: binary", both}},
         "", ""},
        {hcPut, u"PUT",
         {{h, add}, {u"Content-Length: 12", add}, {u"Content-Type: application/octet-stream", add},
          {u"Content-Transfer-Encoding: binary", add}},
         "", ""},
        {hcPostMultiPart, u"POST",
         {{h + u"Content-Type: multipart/form-data; boundary=AaB03x\r\n\r\n", add}}, "--AaB03x\r\n",
         "\r\n--AaB03x--\r\n"},
        {hcPutMultiPart, u"PUT", {{h + u"Content-Type: multipart/form-data; boundary=AaB03x\r\n\r\n", add}},
         "--AaB03x\r\n", "\r\n--AaB03x--\r\n"},
        {hcPostMultiPartRelated, u"POST",
         {{h + u"Content-Type: multipart/related; boundary=AaB03x\r\n\r\n", add}}, "\r\n", "\r\n--AaB03x--\r\n"},
        {hcPutNoHeader, u"PUT", {}, "", ""},
    };
    for (const auto& c : cases) {
        // 12 is the body size, which is the value Content-Length reports.
        const UploadPlan plan = PlanUpload(c.command, h, 12);
        EXPECT_EQ(plan.verb, c.verb) << int(c.command);
        std::vector<std::pair<std::u16string, uint32_t>> got;
        for (const auto& hd : plan.headers) got.emplace_back(hd.text, hd.flags);
        EXPECT_EQ(got, c.headers) << int(c.command);
        EXPECT_EQ(plan.opening, c.opening) << int(c.command);
        EXPECT_EQ(plan.closing, c.closing) << int(c.command);
        // customdata counts only where it is sent, inside a multipart body.
        const int64_t custom = plan.multipart ? 5 : 0;
        // For form-data multipart the total is 10 opening + 14 closing + 5 customdata + 12 body =
        // 41. For plain POST only the 12 body bytes count.
        EXPECT_EQ(plan.TotalLength("12345", 12), int64_t(c.opening.size() + c.closing.size()) + custom + 12)
            << int(c.command);
    }
}

// An empty caller text adds no empty header, so the verb's own headers, or the multipart
// Content-Type, come first.
TEST(UploadPlan, EmptyHeaderListAddsOnlyTheVerbsOwnHeaders) {
    std::vector<std::u16string> texts;
    for (const auto& hd : PlanUpload(hcPost, u"", 0).headers) texts.push_back(hd.text);
    EXPECT_EQ(texts, (std::vector<std::u16string>{u"Content-Length: 0", u"Content-Type: application/octet-stream",
                                                  u"Content-Transfer-Encoding: binary"}));
    EXPECT_EQ(PlanUpload(hcPostMultiPart, u"", 0).headers.at(0).text,
              u"Content-Type: multipart/form-data; boundary=AaB03x\r\n\r\n");
}

}  // namespace
}  // namespace brenvik
