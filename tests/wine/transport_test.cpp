// The WinINet transport against the local stand-in of the service. test_transport.py starts
// the stand-in and runs this program with its addresses; run alone, only the cases that need
// no server run and the others are skipped.
#include <windows.h>
#include <shlobj.h>
#include <wininet.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/file_ops.h"
#include "cloud/client/service_client.h"
#include "common/error.h"
#include "common/text.h"
#include "plugin/plugin_state.h"
#include "common/wide_win.h"

namespace brenvik {
namespace {

// Returns an empty string for an unset variable, so every Sim field is empty when the program runs
// alone and REQUIRE_SIM can test for emptiness.
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// The client takes UTF-16 servers, targets and URLs, while the journal and the expected texts are
// UTF-8, so the tests convert in both directions.
std::u16string u(const std::string& s) { return utf8_to_u16(s); }
std::string narrow(const std::u16string& s) { return u16_to_utf8(s); }

// The stand-in's HTTPS and HTTP authorities ("127.0.0.1:port") and its journal file.
struct Sim {
    // Each field is read when a Sim is built, and each Transport fixture builds its own Sim.
    std::string https = env("BRENVIK_SIM_HTTPS");
    std::string http = env("BRENVIK_SIM_HTTP");
    std::string journal = env("BRENVIK_SIM_JOURNAL");
    std::string nolen = env("BRENVIK_NOLEN_HTTPS");  // answers without a content length
    // A port the wrapper knows nobody listens on; the tests that use it fall back to port 1 when
    // it is empty.
    std::string closed_port = env("BRENVIK_CLOSED_PORT");
};

// Only the HTTPS authority is checked, so a case that also needs nolen checks that field itself.
#define REQUIRE_SIM(sim)                                                          \
    if ((sim).https.empty()) GTEST_SKIP() << "needs the stand-in (test_transport.py)"

// Each alphabet character adds 6 bits to val, and once 8 bits are pending (bits >= 0) the top byte
// is emitted. For example, "QQ==": Q (16) gives bits -2; the second Q gives val 1040 and bits 4,
// so the output is (1040 >> 4) & 0xFF = 65 'A'; then '=' stops the loop. Any character outside the
// alphabet, padding included, ends decoding there.
std::string base64_decode(const std::string& in) {
    static const std::string chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    int val = 0, bits = -8;
    for (char c : in) {
        const auto p = chars.find(c);
        if (p == std::string::npos) break;
        val = (val << 6) + static_cast<int>(p);
        bits += 6;
        if (bits >= 0) {
            out.push_back(static_cast<char>((val >> bits) & 0xFF));
            bits -= 8;
        }
    }
    return out;
}

// One journal entry: what arrived for a request.
struct Arrived {
    std::string method, target, version, body;
    std::vector<std::pair<std::string, std::string>> headers;
    // Matches names without regard to case and returns only the first header of that name, or
    // nullopt when there is none; has() looks at every duplicate.
    std::optional<std::string> header(const std::string& name) const {
        for (const auto& [n, v] : headers)
            if (_stricmp(n.c_str(), name.c_str()) == 0) return v;
        return std::nullopt;
    }
    // Whether any header line of that name carries that value (the library adds some of its own).
    bool has(const std::string& name, const std::string& value) const {
        for (const auto& [n, v] : headers)
            if (_stricmp(n.c_str(), name.c_str()) == 0 && v == value) return true;
        return false;
    }
};

// Every journal entry whose target is the given one, in arrival order.
std::vector<Arrived> arrivals(const Sim& sim, const std::string& target) {
    // Reads the whole journal on every call, so it also sees entries from earlier tests in the
    // same run. Checks that expect exactly one entry rely on a target being used once. A journal
    // that cannot be opened gives an empty vector.
    std::ifstream in(sim.journal, std::ios::binary);
    std::vector<Arrived> found;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        // Each non-empty line is one JSON object; a line that does not parse throws and fails the
        // test.
        const auto j = nlohmann::json::parse(line);
        if (j.value("target", "") != target) continue;
        Arrived a;
        a.method = j.value("method", "");
        a.target = target;
        a.version = j.value("version", "");
        // Prefers body_base64 when the entry has it; otherwise it uses the plain body, or "" when
        // neither is present.
        a.body = j.contains("body_base64") ? base64_decode(j["body_base64"].get<std::string>()) : j.value("body", "");
        // headers is an array of [name, value] pairs kept in arrival order, duplicates included,
        // which has() depends on.
        for (const auto& h : j["headers"]) a.headers.emplace_back(h[0].get<std::string>(), h[1].get<std::string>());
        found.push_back(std::move(a));
    }
    return found;
}

// GetTempPathW's result ends in a backslash, so the subfolder name can be appended directly; the
// fixture's SetUp creates the folder.
std::u16string temp_dir() {
    wchar_t buf[MAX_PATH];
    GetTempPathW(MAX_PATH, buf);
    return win::u16(buf) + u"brenvik-transport\\";
}

std::string read_file(const std::u16string& path) {
    // The UTF-16 units are widened one by one into a wstring, which on Windows holds the same
    // units. A file that cannot be opened reads as an empty string.
    std::ifstream in(std::filesystem::path(std::wstring(path.begin(), path.end())), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void write_file(const std::u16string& path, const std::string& bytes) {
    // Truncates, so the file afterwards holds exactly these bytes and nothing from an earlier
    // test.
    std::ofstream out(std::filesystem::path(std::wstring(path.begin(), path.end())), std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Any attributes at all count as existing, so a folder of that name would count too.
bool file_exists(const std::u16string& path) { return GetFileAttributesW(win::wz(path)) != INVALID_FILE_ATTRIBUTES; }

// The message of the error that call raises, or "no error".
template <typename Call>
std::string raised_message(Call&& call) {
    // Only Error is caught; any other exception escapes to gtest. The "no error" result makes
    // EXPECT_EQ show a call that did not throw.
    try {
        call();
    } catch (const Error& e) {
        return e.what();
    }
    return "no error";
}

// The message a platform failure of the request family raises: what failed, the code and its text.
std::string platform_message(TServiceClient& client, const char* what, DWORD code) {
    // Builds the expected text from the client's own HttpError, so the comparison does not depend
    // on the system's wording; the code is written in decimal.
    return std::string(what) + " Error " + std::to_string(code) + " Description " + narrow(client.HttpError(code));
}

// The body the scenario gives a download path: "<tag>:" and then a counting pattern.
std::string pattern(const std::string& tag, size_t size) {
    // The letter comes from the absolute index, not from its place after the tag: pattern("x", 5)
    // is "x:" followed by 'a'+2, 'a'+3 and 'a'+4, giving "x:cde". substr also trims a tag that is
    // longer than size.
    std::string s = tag + ":";
    while (s.size() < size) s.push_back(static_cast<char>('a' + s.size() % 26));
    return s.substr(0, size);
}

class Transport : public ::testing::Test {
protected:
    // CreateDirectoryW simply fails when the folder already exists, which is harmless here.
    void SetUp() override { CreateDirectoryW(win::wz(temp_dir()), nullptr); }
    Sim sim;
    // A fresh client for each test, so handlers, logging settings and log names set in one test do
    // not carry over to the next.
    TFlowClient client;
};

using Post = int32_t (TServiceClient::*)(const std::u16string&, const std::u16string&, THeaderList,
                                         const std::string&, std::string&);

// The verb decides which statuses have their body read: HttpsPost reads 401 but not 400,
// HttpsPutEx leaves a 404 empty, and HttpsUpdate reads its 404.
TEST_F(Transport, StatusDecidesWhetherTheBodyIsRead) {
    REQUIRE_SIM(sim);
    struct Case {
        const char* name;
        Post verb;
        const char* target;
        int32_t status;
        std::string response;
    };
    // The scenario answers each target with the status in its name and the body "<status> body".
    const Case cases[] = {
        {"HttpsPost", &TServiceClient::HttpsPost, "/t/post/200", 200, "200 body"},
        {"HttpsPost", &TServiceClient::HttpsPost, "/t/post/201", 201, "201 body"},
        {"HttpsPost", &TServiceClient::HttpsPost, "/t/post/204", 204, ""},
        {"HttpsPost", &TServiceClient::HttpsPost, "/t/post/400", 400, ""},
        {"HttpsPost", &TServiceClient::HttpsPost, "/t/post/401", 401, "401 body"},
        {"HttpsPost", &TServiceClient::HttpsPost, "/t/post/409", 409, ""},
        {"HttpsPutEx", &TServiceClient::HttpsPutEx, "/t/put/200", 200, "200 body"},
        {"HttpsPutEx", &TServiceClient::HttpsPutEx, "/t/put/404", 404, ""},
        {"HttpsUpdate", &TServiceClient::HttpsUpdate, "/t/put/404", 404, "404 body"},
        {"HttpsUpdate", &TServiceClient::HttpsUpdate, "/t/put/500", 500, "500 body"},
        {"HttpsDelete", &TServiceClient::HttpsDelete, "/t/delete/204", 204, ""},
        {"HttpsDelete", &TServiceClient::HttpsDelete, "/t/delete/200", 200, "200 body"},
        {"HttpsDelete", &TServiceClient::HttpsDelete, "/t/delete/401", 401, ""},
    };
    for (const auto& c : cases) {
        // Starting from "stale" shows that the call overwrites the output on every path; an
        // expected "" means the client cleared it.
        std::string response = "stale";
        // The body "data" is fixed; only the status and the response are checked here.
        const int32_t status = (client.*c.verb)(u(sim.https), u(c.target), {}, "data", response);
        EXPECT_EQ(status, c.status) << c.name << " " << c.target;
        EXPECT_EQ(response, c.response) << c.name << " " << c.target;
    }
}

TEST_F(Transport, PostExSendsTheWholeStreamAndReadsABadRequestBody) {
    REQUIRE_SIM(sim);
    TMemoryStream body;
    body.Write("whole stream", 12);
    body.Position = 6;  // the position does not matter
    std::string response;
    EXPECT_EQ(client.HttpsPostEx(u(sim.https), u"/t/postex/400", {}, body, response), 400);
    EXPECT_EQ(response, "400 body");
    // The single journal entry shows all 12 bytes arrived, even though Position was 6.
    const auto got = arrivals(sim, "/t/postex/400");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].body, "whole stream");
}

// Every verb sends HTTP/1.0 except HttpsDelete, which sends HTTP/1.1, and HttpPost goes to the
// plain HTTP authority.
TEST_F(Transport, EachVerbSendsItsMethodVersionAndBody) {
    REQUIRE_SIM(sim);
    struct Case {
        Post verb;
        std::string server, target, method, version, body;
    };
    const Case cases[] = {
        {&TServiceClient::HttpsPost, sim.https, "/t/echo/post", "POST", "HTTP/1.0", "p=1&q=2"},
        {&TServiceClient::HttpsPutEx, sim.https, "/t/echo/putex", "PUT", "HTTP/1.0", "{\"x\":1}"},
        {&TServiceClient::HttpsUpdate, sim.https, "/t/echo/update", "PUT", "HTTP/1.0", "upd"},
        {&TServiceClient::HttpsDelete, sim.https, "/t/echo/delete", "DELETE", "HTTP/1.1", ""},  // body ignored
        {&TServiceClient::HttpPost, sim.http, "/t/echo/plain", "POST", "HTTP/1.0", "plain"},
    };
    for (const auto& c : cases) {
        std::string response;
        (client.*c.verb)(u(c.server), u(c.target), {}, c.method == "DELETE" ? "ignored" : c.body, response);
        const auto got = arrivals(sim, c.target);
        ASSERT_EQ(got.size(), 1u) << c.target;
        EXPECT_EQ(got[0].method, c.method) << c.target;
        EXPECT_EQ(got[0].version, c.version) << c.target;
        EXPECT_EQ(got[0].body, c.body) << c.target;
    }
}

// Each header is joined as name ": " value with nothing added between headers. A value ending in
// "\r\n" closes its line, while a value without one runs on: X-One "1" and X-Two "2" arrive as the
// single header "X-One: 1X-Two: 2".
TEST_F(Transport, HeaderTextArrivesExactlyAsConcatenated) {
    REQUIRE_SIM(sim);
    struct Case {
        std::string target;
        THeaderList headers;
        std::vector<std::pair<std::string, std::string>> expected;
    };
    const Case cases[] = {
        {"/t/hdr/lines",
         {{u"Authorization", u"Bearer tok\r\n"}, {u"Accept", u"application/json"}},
         {{"Authorization", "Bearer tok"}, {"Accept", "application/json"}}},
        {"/t/hdr/runon", {{u"X-One", u"1"}, {u"X-Two", u"2"}}, {{"X-One", "1X-Two: 2"}}},
    };
    for (const auto& c : cases) {
        std::string response;
        client.HttpsPost(u(sim.https), u(c.target), c.headers, "", response);
        const auto got = arrivals(sim, c.target);
        ASSERT_EQ(got.size(), 1u) << c.target;
        for (const auto& [name, value] : c.expected) EXPECT_EQ(got[0].header(name), value) << c.target;
        EXPECT_FALSE(got[0].header("X-Two")) << c.target;
    }
}

// Needs no server: the connection is refused at a port nobody listens on.
TEST_F(Transport, PlatformFailuresRaiseTheirMessages) {
    // A port nobody listens on (the wrapper gives one; alone, port 1 on loopback).
    const std::string port = sim.closed_port.empty() ? "1" : sim.closed_port;
    const std::u16string closed = u"127.0.0.1:" + u(port);
    std::string response = "stale";
    EXPECT_EQ(raised_message([&] { client.HttpsPost(closed, u"/x", {}, "", response); }),
              platform_message(client, "HttpSendRequest", ERROR_INTERNET_CANNOT_CONNECT));
    // A failed request leaves the response empty, not "stale".
    EXPECT_EQ(response, "");
    EXPECT_EQ(raised_message([&] { client.HttpsDelete(closed, u"/x", {}, "", response); }),
              platform_message(client, "HttpSendRequest", ERROR_INTERNET_CANNOT_CONNECT));
    // No server name at all: the connection cannot even be set up.
    const std::string no_server = raised_message([&] { client.HttpsPost(u"", u"/x", {}, "", response); });
    // Only the prefix is checked, because the code and its text for an empty server name come from
    // the platform.
    EXPECT_EQ(no_server.rfind("InternetConnect Error ", 0), 0u) << no_server;
    // Downloads have texts of their own.
    EXPECT_EQ(raised_message([&] { client.HttpsGet(u"https://" + closed + u"/x"); }),
              "Cannot open URL https://127.0.0.1:" + port + "/x");
    const std::u16string target = temp_dir() + u"never.bin";
    DeleteFileW(win::wz(target));
    // Uses the file-target overload with a string that is not a URL; the target was deleted first,
    // so the last check shows nothing was created.
    EXPECT_EQ(raised_message([&] { client.HttpsGet(u"not a url", target, 0); }), "Cannot open URL not a url");
    EXPECT_FALSE(file_exists(target)) << "no file when the URL cannot be opened";
}

// A name that cannot be resolved. Only run where name lookups cannot leave the machine: the
// wrapper runs it in a network namespace of its own, with no route to any name server.
TEST_F(Transport, UnknownHostRaisesItsMessage) {
    if (env("BRENVIK_ISOLATED_NETWORK") != "1") GTEST_SKIP() << "needs an isolated network (test_transport.py)";
    std::string response = "stale";
    EXPECT_EQ(raised_message([&] { client.HttpsPost(u"unknown-host.invalid", u"/x", {}, "", response); }),
              platform_message(client, "HttpSendRequest", ERROR_INTERNET_NAME_NOT_RESOLVED));
    EXPECT_EQ(response, "");
    EXPECT_EQ(raised_message([&] { client.HttpsGet(u"https://unknown-host.invalid/x"); }),
              "Cannot open URL https://unknown-host.invalid/x");
}

// Needs no server. The whole log must match: HttpsPutEx writes an "HTTPS PUT" line and then an
// "Error4 POST" line for the same address, while HttpsUpdate writes only an "HTTPS POST" line.
// Each line starts with eight digits, 'T' and six digits.
TEST_F(Transport, NumberedErrorLinesPrecedeTheRaise) {
    const std::u16string log = temp_dir() + u"errors.log";
    // Deleted first, so the file holds only what these two calls write.
    DeleteFileW(win::wz(log));
    client.SetLogging(true);
    client.SetLogFileName(log);
    const std::string port = sim.closed_port.empty() ? "1" : sim.closed_port;
    std::string response;
    EXPECT_THROW(client.HttpsPutEx(u"127.0.0.1:" + u(port), u"/r", {}, "", response), Error);
    EXPECT_THROW(client.HttpsUpdate(u"127.0.0.1:" + u(port), u"/u", {}, "", response), Error);
    const std::string text = read_file(log);
    const std::regex lines("\\d{8}T\\d{6}:HTTPS PUT: 127\\.0\\.0\\.1:" + port +
                           "/r\r\n\\d{8}T\\d{6}:Error4 POST: 127\\.0\\.0\\.1:" + port +
                           "/r\r\n\\d{8}T\\d{6}:HTTPS POST: 127\\.0\\.0\\.1:" + port + "/u\r\n");
    // regex_match needs the whole text to match, so any extra line fails the test.
    EXPECT_TRUE(std::regex_match(text, lines)) << text;
}

TEST_F(Transport, HttpErrorGivesTheMessageWithoutItsEnding) {
    for (const DWORD code : {DWORD{ERROR_FILE_NOT_FOUND}, DWORD{ERROR_ACCESS_DENIED},
                             DWORD{ERROR_INTERNET_CANNOT_CONNECT}}) {
        const std::string text = narrow(client.HttpError(code));
        ASSERT_FALSE(text.empty()) << code;
        EXPECT_NE(text.back(), '.') << code;
        // A last character above space means no CR, LF or trailing space is left.
        EXPECT_GT(static_cast<unsigned char>(text.back()), 32) << code;
    }
    // A system text that ends in ".\r\n" loses exactly that.
    wchar_t* raw = nullptr;
    // Fetches the system's own text, so the test can show that HttpError returns a prefix of it.
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   ERROR_FILE_NOT_FOUND, 0, reinterpret_cast<LPWSTR>(&raw), 0, nullptr);
    ASSERT_NE(raw, nullptr);
    const std::u16string full = win::u16(raw);
    LocalFree(raw);
    EXPECT_EQ(full.rfind(client.HttpError(ERROR_FILE_NOT_FOUND), 0), 0u);
    // For this code the client gives an empty text rather than raising.
    EXPECT_EQ(client.HttpError(0x2000FFFF), u"");
}

// Defaulted == and the << operator let EXPECT_EQ compare whole call lists and print them as
// (position,total).
struct Progress {
    int64_t position, total;
    bool operator==(const Progress&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Progress& p) { return os << "(" << p.position << "," << p.total << ")"; }

// Progress is reported after every read, including the final empty read, so a body that fits one
// block gives two equal calls. With a Size of 0 the total comes from the reply's length.
TEST_F(Transport, FileDownloadReportsEveryReadAndWritesTheBody) {
    REQUIRE_SIM(sim);
    struct Case {
        std::string url;
        int64_t size;
        std::string body;
        int32_t status;
        std::vector<Progress> calls;
    };
    const std::string file = pattern("file3000", 3000);
    const std::string nolen = pattern("nolen", 3000);
    std::vector<Case> cases = {
        // The reply's length stands in for a Size of 0; the last, empty read is reported too
        // (the body fits one block).
        {"https://" + sim.https + "/t/get/file3000", 0, file, 200, {{3000, 3000}, {3000, 3000}}},
        // A size from the caller is kept.
        {"https://" + sim.https + "/t/get/file3000", 7, file, 200, {{3000, 7}, {3000, 7}}},
        // The error document of a 404 becomes the file; its status tells it apart.
        {"https://" + sim.https + "/t/get/missing", 0, "404 body", 404, {{8, 8}, {8, 8}}},
    };
    if (!sim.nolen.empty())  // a reply without a length: Total stays 0
        cases.push_back({"https://" + sim.nolen + "/nolen", 0, nolen, 200, {{3000, 0}, {3000, 0}}});
    const std::u16string target = temp_dir() + u"download.bin";
    for (const auto& c : cases) {
        std::vector<Progress> calls;
        std::vector<std::u16string> names;
        // Setting a handler replaces the previous one. The name passed is the URL exactly as
        // given.
        client.SetOnDownloadProgress([&](TServiceClient* sender, const std::u16string& name, int64_t pos, int64_t total) {
            EXPECT_EQ(sender, &client);
            names.push_back(name);
            calls.push_back({pos, total});
        });
        // Starting at -1 catches a call that never sets the status.
        int32_t status = -1;
        // This overload returns "" and writes the body to the file.
        EXPECT_EQ(client.HttpsGet(u(c.url), {}, target, c.size, &status), "");
        EXPECT_EQ(status, c.status) << c.url;
        EXPECT_EQ(calls, c.calls) << c.url;
        EXPECT_EQ(names, std::vector<std::u16string>(c.calls.size(), u(c.url))) << c.url;
        // The same target is used for every case, so a matching content shows each download
        // replaced the previous file in full.
        EXPECT_EQ(read_file(target), c.body) << c.url;
    }
}

TEST_F(Transport, RaisingProgressHandlerStillLeavesTheReceivedBytes) {
    REQUIRE_SIM(sim);
    const std::u16string target = temp_dir() + u"aborted.bin";
    // Pre-filled so the final check can show the old content was replaced, not kept after the new
    // bytes.
    write_file(target, "old content that is replaced");
    int64_t received = 0;
    client.SetOnDownloadProgress([&](TServiceClient*, const std::u16string&, int64_t position, int64_t) {
        received = position;
        // Throws on the first report, after the first block has been written.
        throw Error(std::string("aborted by the user"));
    });
    EXPECT_THROW(
        {
            try {
                client.HttpsGet(u"https://" + u(sim.https) + u"/t/get/file600000", target, 0);
            } catch (const Error& e) {
                EXPECT_STREQ(e.what(), "aborted by the user");
                throw;
            }
        },
        Error);
    // The first block, however long the platform made it, and nothing after it.
    ASSERT_GT(received, 0);
    ASSERT_LT(received, 600000);
    // The file holds exactly the bytes received: if received is 4096, it is the first 4096 bytes
    // of the pattern.
    EXPECT_EQ(read_file(target), pattern("file600000", 600000).substr(0, static_cast<size_t>(received)));
}

TEST_F(Transport, ReplyCutOffBeforeItsEndLeavesNoFile) {
    REQUIRE_SIM(sim);
    const std::u16string target = temp_dir() + u"cut.bin";
    DeleteFileW(win::wz(target));
    const std::u16string url = u"https://" + u(sim.https) + u"/t/get/cut";
    // The reply is shorter than the body it announces; the client raises, and the target, deleted
    // first, must not exist afterwards.
    EXPECT_THROW(client.HttpsGet(url, target, 0), Error);
    // The size is printed only when a file was left behind.
    EXPECT_FALSE(file_exists(target)) << read_file(target).size() << " bytes written";
}

TEST_F(Transport, TextAndStreamDownloads) {
    REQUIRE_SIM(sim);
    const std::u16string url = u"https://" + u(sim.https) + u"/t/get/file3000";
    // The text overload returns the whole body as a string; a header value ending in "\r\n" still
    // arrives as its own clean line.
    EXPECT_EQ(client.HttpsGet(url, {{u"Authorization", u"Bearer t\r\n"}, {u"Accept", u"application/json"}}),
              pattern("file3000", 3000));
    const auto got = arrivals(sim, "/t/get/file3000");
    ASSERT_FALSE(got.empty());
    // back() is used because earlier tests in the run may also have fetched this target.
    EXPECT_TRUE(got.back().has("Authorization", "Bearer t"));
    EXPECT_TRUE(got.back().has("Accept", "application/json"));

    // The stream download writes at the stream's position and leaves the earlier bytes.
    TMemoryStream stream;
    // After the write the stream's position is 5, where the download starts.
    stream.Write("keep|", 5);
    std::vector<int64_t> positions;
    client.SetOnDownloadProgress(
        [&](TServiceClient*, const std::u16string&, int64_t pos, int64_t) { positions.push_back(pos); });
    EXPECT_EQ(client.HttpsGet(u"https://" + u(sim.https) + u"/t/get/missing", stream, 0), "");
    EXPECT_EQ(stream.Data, "keep|404 body");
    EXPECT_EQ(stream.Position, stream.Data.size());
    // 8 is the length of "404 body", reported once for the data and once for the final empty read.
    EXPECT_EQ(positions, (std::vector<int64_t>{8, 8}));
}

TEST_F(Transport, RequestLogLinesAndDefaultFolder) {
    REQUIRE_SIM(sim);
    // With the log off nothing is written, whatever the level.
    const std::u16string off = temp_dir() + u"off.log";
    DeleteFileW(win::wz(off));
    client.SetLogFileName(off);
    client.SetLogLevel(llDetail);
    std::string response;
    client.HttpsPost(u(sim.https), u"/t/post/200", {}, "", response);
    // SetLogFileName and SetLogLevel do not turn logging on; only SetLogging does.
    EXPECT_FALSE(file_exists(off));

    // A bare name lies in the personal documents folder.
    wchar_t documents[MAX_PATH] = {};
    ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, 0, documents), S_OK);
    // A backslash is added to both sides, since either one may lack it.
    EXPECT_EQ(AddBackslash(client.GetPersonalFolder()), AddBackslash(win::u16(documents)));
    const std::u16string in_documents = AddBackslash(win::u16(documents)) + u"TFlowClient.LOG";
    DeleteFileW(win::wz(in_documents));
    // This client is given no file name, so its log goes to TFlowClient.LOG in the documents
    // folder.
    TFlowClient logging;
    logging.SetLogging(true);
    struct Step {
        TLogLevel level;
        std::string expected;  // the lines without their time stamps
    };
    const std::string server = sim.https;
    const Step steps[] = {
        {llBasic, "HTTPS POST: " + server + "/t/post/401\r\nHTTPS POST RES:401\r\n"},
        {llDetail, "HTTPS POST: " + server + "/t/post/401\r\nHTTPS POST RES:401\r\nHTTPS POST RESULT:401 body\r\n"},
    };
    std::string all;
    for (const auto& step : steps) {
        logging.SetLogLevel(step.level);
        logging.HttpsPost(u(server), u"/t/post/401", {}, "", response);
        all += step.expected;
    }
    logging.SetLogLevel(llBasic);
    // A GET at llBasic writes its request line and the body of the 404 as its RESULT line.
    logging.HttpsGet(u"https://" + u(server) + u"/t/get/missing", temp_dir() + u"logged.bin", 0);
    all += "HTTPS GET: https://" + server + "/t/get/missing\r\nHTTPS GET RESULT:404 body\r\n";
    const std::string text = read_file(in_documents);
    // Removes each time stamp at the start of the text or after a newline, so the rest, CRLF
    // endings included, must match exactly.
    EXPECT_EQ(std::regex_replace(text, std::regex("(^|\n)\\d{8}T\\d{6}:"), "$1"), all);
    // Removed again so the next run starts from an empty documents log.
    DeleteFileW(win::wz(in_documents));
}

// The upload: what arrives for each command, byte for byte.
TEST_F(Transport, UploadSendsTheFileFramedPerCommand) {
    REQUIRE_SIM(sim);
    std::string bytes;
    // 7 shares no factor with 256, so the 5000 bytes take every byte value: for example i = 37
    // gives 259 & 0xFF = 3.
    for (int i = 0; i < 5000; ++i) bytes.push_back(static_cast<char>((i * 7) & 0xFF));
    const std::u16string dir = temp_dir() + u"up";
    CreateDirectoryW(win::wz(dir), nullptr);
    write_file(dir + u"\\session.fit", bytes);
    // part goes to the client as the part header: multipart commands put "--AaB03x\r\n" and part
    // before the file and the closing after it, the related form starts with a bare "\r\n", and
    // the plain commands send the file alone.
    const std::string part = "Content-Disposition: form-data; name=\"file\"\r\n\r\n";
    const std::string closing = "\r\n--AaB03x--\r\n";
    struct Case {
        THTTPCommand command;
        std::string target, method, body, content_type;
        bool custom_header;
    };
    const Case cases[] = {
        {hcPost, "/t/up/post", "POST", bytes, "application/octet-stream", true},
        {hcPut, "/t/up/put", "PUT", bytes, "application/octet-stream", true},
        {hcPostMultiPart, "/t/up/mp", "POST", "--AaB03x\r\n" + part + bytes + closing,
         "multipart/form-data; boundary=AaB03x", true},
        {hcPutMultiPart, "/t/up/putmp", "PUT", "--AaB03x\r\n" + part + bytes + closing,
         "multipart/form-data; boundary=AaB03x", true},
        {hcPostMultiPartRelated, "/t/up/related", "POST", "\r\n" + part + bytes + closing,
         "multipart/related; boundary=AaB03x", true},
        {hcPutNoHeader, "/t/up/raw", "PUT", bytes, "", false},
    };
    for (const auto& c : cases) {
        std::vector<Progress> calls;
        client.SetOnUploadProgress([&](TServiceClient*, const std::u16string& name, int64_t pos, int64_t total) {
            // Upload progress names the full local path, folder and file joined with a backslash.
            EXPECT_EQ(name, dir + u"\\session.fit");
            calls.push_back({pos, total});
        });
        const std::u16string url = u"https://" + u(sim.https) + u(c.target);
        const std::string result =
            client.HttpsPut(url, dir, u"session.fit", {{u"X-Custom", u"yes\r\n"}}, part, c.command);
        EXPECT_EQ(result, "stored") << c.target;
        // Progress comes in 4096-byte blocks of the file: 5000 bytes give (4096,5000) and then
        // (5000,5000). The total is the file's size, not the framed body's, even for the multipart
        // commands.
        EXPECT_EQ(calls, (std::vector<Progress>{{4096, 5000}, {5000, 5000}})) << c.target;
        const auto got = arrivals(sim, c.target);
        ASSERT_EQ(got.size(), 1u) << c.target;
        EXPECT_EQ(got[0].method, c.method) << c.target;
        EXPECT_EQ(got[0].version, "HTTP/1.1") << c.target;
        // EXPECT_TRUE rather than EXPECT_EQ, so a mismatch prints the size instead of dumping 5000
        // bytes.
        EXPECT_TRUE(got[0].body == c.body) << c.target << ": " << got[0].body.size() << " bytes";
        // Content-Length counts the framed body: 5000 bytes plus any multipart framing.
        EXPECT_EQ(got[0].header("Content-Length"), std::to_string(c.body.size())) << c.target;
        EXPECT_EQ(got[0].header("Content-Type").value_or(""), c.content_type) << c.target;
        EXPECT_EQ(got[0].header("X-Custom").has_value(), c.custom_header) << c.target;
    }
    EXPECT_EQ(client.LastError(), 0);
}

TEST_F(Transport, UploadOfAMissingFileSendsNothing) {
    REQUIRE_SIM(sim);
    const std::u16string url = u"https://" + u(sim.https) + u"/t/up/absent.fit";
    // With no file name and a folder that does not exist, the call returns "" and nothing reaches
    // the server.
    EXPECT_EQ(client.HttpsPut(url, temp_dir() + u"nowhere", u"", {}, "", hcPost), "");
    EXPECT_TRUE(arrivals(sim, "/t/up/absent.fit").empty());
    // Without tgtfn the url names the file: this one exists and goes out.
    write_file(temp_dir() + u"absent.fit", "now here");
    // With tgtfn empty, the file name is the URL's last segment, absent.fit, which now exists in
    // the temp folder.
    EXPECT_EQ(client.HttpsPut(url, temp_dir(), u"", {}, "", hcPutNoHeader), "stored");
    const auto got = arrivals(sim, "/t/up/absent.fit");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].body, "now here");
}

}  // namespace
}  // namespace brenvik
