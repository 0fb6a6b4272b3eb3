/*
 * Tests the HTTP layer: RequestParser takes bytes in any pieces and reports need_more, complete or
 * error with a status. The finished Request then feeds header lookup, form decoding and the
 * keep-alive decision. On the output side, response builders produce a Response that
 * serialize_head turns into a status line and headers. The body is not part of that head.
 */
#include "http_message.h"

#include <gtest/gtest.h>

namespace flow_sim {
namespace {

using State = RequestParser::State;

// A request fed in several pieces must come out whole, with headers as sent.
TEST(RequestParser, KeepsHeaderOrderSpellingAndBodyAcrossPieces) {
  // Content-Length 41 is exactly the byte length of the form body. The two Accept lines differ
  // only in case, to show that both are kept.
  const std::string wire =
      "POST /v2/oauth2/token HTTP/1.0\r\n"
      "Authorization: Basic YTpi\r\n"
      "Content-Type: application/x-www-form-urlencoded\r\n"
      "Accept: application/json;charset=UTF-8\r\n"
      "accept: second\r\n"
      "Content-Length: 41\r\n\r\n"
      "grant_type=authorization_code&code=ab%2Bc";
  // A piece size of 1 splits every CRLF and the blank line between head and body across separate
  // feed calls. The last piece may be shorter than the others.
  for (std::size_t piece : {std::size_t{1}, std::size_t{7}, wire.size()}) {
    RequestParser parser;
    State state = State::need_more;
    for (std::size_t i = 0; i < wire.size(); i += piece)
      state = parser.feed(std::string_view(wire).substr(i, piece));
    ASSERT_EQ(state, State::complete) << "piece " << piece;
    const Request& r = parser.request();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, "/v2/oauth2/token");
    EXPECT_EQ(r.version, "HTTP/1.0");
    const HeaderLines expected{{"Authorization", "Basic YTpi"},
                               {"Content-Type", "application/x-www-form-urlencoded"},
                               {"Accept", "application/json;charset=UTF-8"},
                               {"accept", "second"},
                               {"Content-Length", "41"}};
    EXPECT_EQ(r.headers, expected);
    // Header lookup ignores case and returns the first matching line, not the later "second".
    EXPECT_EQ(r.header("ACCEPT"), "application/json;charset=UTF-8");
    EXPECT_EQ(r.body, "grant_type=authorization_code&code=ab%2Bc");
    // form_value percent-decodes the value, so %2B becomes '+'.
    EXPECT_EQ(form_value(r.body, "code"), "ab+c");
  }
}

TEST(RequestParser, WaitsForTheAnnouncedBody) {
  RequestParser parser;
  // Only 2 of the 4 announced body bytes have arrived, so the parser keeps waiting.
  EXPECT_EQ(parser.feed("PUT /x HTTP/1.1\r\nContent-Length: 4\r\n\r\nab"), State::need_more);
  // Bytes beyond Content-Length complete the request but are not added to the body.
  EXPECT_EQ(parser.feed("cdEXTRA"), State::complete);
  EXPECT_EQ(parser.request().body, "abcd");
}

TEST(RequestParser, RejectsMalformedRequestsWithTheirStatus) {
  const struct {
    std::string wire;
    int status;
  } cases[] = {
      {"GARBAGE\r\n\r\n", 400},
      {"GET /x FTP/1.0\r\n\r\n", 400},
      {"GET /x HTTP/1.1\r\nno colon here\r\n\r\n", 400},
      {"POST /x HTTP/1.1\r\nContent-Length: 12x\r\n\r\n", 400},
      {"POST /x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", 501},
      {"POST /x HTTP/1.1\r\nContent-Length: 999999999999\r\n\r\n", 413},
      {"GET /x HTTP/1.1\r\nX: " + std::string(RequestParser::max_head_bytes, 'a'), 413},
  };
  for (const auto& c : cases) {
    RequestParser parser;
    EXPECT_EQ(parser.feed(c.wire), State::error) << c.wire.substr(0, 40);
    EXPECT_EQ(parser.error_status(), c.status) << c.wire.substr(0, 40);
  }
}

TEST(Forms, DecodeInOrderAndKeepBrokenEscapes) {
  const std::vector<std::pair<std::string, std::string>> expected{
      {"a", "1 2"}, {"b", ""}, {"c d", "%zz"}, {"e", "x=y"}, {"f", "%4"}};
  // '+' turns into a space, and a key with no '=' gets an empty value. The empty pair from "&&" is
  // skipped, only the first '=' splits key from value, and bad or short escapes such as %zz and %4
  // stay literal.
  EXPECT_EQ(parse_form("a=1+2&b&&c%20d=%zz&e=x=y&f=%4"), expected);
  EXPECT_EQ(form_value("x=1&y=2", "y"), "2");
  EXPECT_EQ(form_value("x=1&y=2", "z"), std::nullopt);
}

TEST(Response, HeadAnnouncesFullLengthExceptForNoContent) {
  Response r = json_response(201, "{\"a\":1}");
  // Even with truncated delivery the head still announces the full length, 7 bytes.
  r.delivery = Delivery::truncate;
  EXPECT_EQ(serialize_head(r),
            "HTTP/1.1 201 Created\r\nContent-Type: application/json;charset=UTF-8\r\n"
            "Content-Length: 7\r\nConnection: close\r\n\r\n");
  // A 204 response carries no Content-Type or Content-Length.
  EXPECT_EQ(serialize_head(empty_response(204)),
            "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n");
  // Quotes inside the message are escaped inside the JSON error body.
  EXPECT_EQ(error_response(400, "say \"no\"").body, R"({"error":"say \"no\""})");
  // Passing true as the second argument switches the Connection header to keep-alive.
  EXPECT_EQ(serialize_head(empty_response(204), true),
            "HTTP/1.1 204 No Content\r\nConnection: keep-alive\r\n\r\n");
}

TEST(Request, KeepAliveIsHttp11UnlessTheClientSaysClose) {
  const struct {
    const char* head;
    bool keep;
  } cases[] = {
      {"GET / HTTP/1.1\r\nHost: x\r\n\r\n", true},
      {"GET / HTTP/1.1\r\nConnection: Keep-Alive\r\n\r\n", true},
      {"GET / HTTP/1.1\r\nConnection: close\r\n\r\n", false},
      {"GET / HTTP/1.1\r\nconnection: Close\r\n\r\n", false},
      {"GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", false},
      {"GET / HTTP/1.0\r\n\r\n", false},
  };
  for (const auto& c : cases) {
    RequestParser p;
    ASSERT_EQ(p.feed(c.head), RequestParser::State::complete) << c.head;
    EXPECT_EQ(wants_keep_alive(p.request()), c.keep) << c.head;
    EXPECT_FALSE(p.has_extra_bytes()) << c.head;
  }
  RequestParser pipelined;
  // The second request arrives in the same feed, so it remains as extra bytes after the first one
  // completes.
  pipelined.feed("GET /a HTTP/1.1\r\n\r\nGET /b HTTP/1.1\r\n\r\n");
  EXPECT_TRUE(pipelined.has_extra_bytes());
}

}  // namespace
}  // namespace flow_sim
