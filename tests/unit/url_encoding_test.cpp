/*
 * Checks the service client's text helpers, each against a table of rows that every check walks in
 * turn. The helpers are four percent-encoders that differ in which characters they keep and how
 * they write characters above 0x7F, a byte-wise HTTP form encoder, the joining of request
 * parameters and scopes, the split of an address into server and path, and the mime type of a file
 * name. A new case is one more row in a table.
 */
#include <gtest/gtest.h>

#include "cloud/client/service_client.h"

namespace {
using namespace brenvik;

// Holds a space, a tilde, a slash, a two-byte UTF-8 letter and a three-byte UTF-8 sign, so one row
// shows where each encoder differs from the others.
const std::u16string kMixed = u"a b~\u00e4/\u20ac";

TEST(UrlEncoding, EachEncoderKeepsItsOwnCharacterSet) {
    TServiceClient c;
    // Each row holds the input and three expected outputs. url is what both URLEncode and
    // URLEncodeRFC3986 give: UTF-8 bytes, with only letters, digits and -._ kept. tilde is what
    // URLEncodeTilde gives: it also keeps ~ and writes each code unit above 0x7F as its own hex
    // value, so the euro sign 0x20AC becomes %20AC. space is what SpaceEncode gives, where only
    // spaces become %20.
    const struct {
        std::u16string input, url, tilde, space;
    } cases[] = {
        {kMixed, u"a%20b%7E%C3%A4%2F%E2%82%AC", u"a%20b~%E4%2F%20AC", u"a%20b~\u00e4/\u20ac"},
        {u"~", u"%7E", u"~", u"~"},
        {u"*@!$'()", u"%2A%40%21%24%27%28%29", u"%2A%40%21%24%27%28%29", u"*@!$'()"},
        {u"AZaz09-._", u"AZaz09-._", u"AZaz09-._", u"AZaz09-._"},
        {u"a+b c", u"a%2Bb%20c", u"a%2Bb%20c", u"a+b%20c"},
        {u"\x01\n", u"%01%0A", u"%01%0A", u"\x01\n"},
        // Three digits up to 0xFFF, four above; each half of a surrogate pair by itself.
        {u"\u0100\u0fff\u1000", u"%C4%80%E0%BF%BF%E1%80%80", u"%100%FFF%1000", u"\u0100\u0fff\u1000"},
        {u"\U0001F600", u"%F0%9F%98%80", u"%D83D%DE00", u"\U0001F600"},
        {u"", u"", u"", u""},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(TServiceClient::URLEncode(k.input), k.url);
        EXPECT_EQ(TServiceClient::URLEncodeRFC3986(k.input), k.url);
        EXPECT_EQ(TServiceClient::URLEncodeTilde(k.input), k.tilde);
        EXPECT_EQ(c.SpaceEncode(k.input), k.space);
    }
}

TEST(UrlEncoding, HttpEncodeWorksOnBytesUpToTheFirstZero) {
    // HTTPEncode works on bytes. A space becomes +, and letters, digits and *@!$'()-._ stay. Any
    // other byte, high ones included, becomes %XX. Nothing after the first zero byte is encoded,
    // so the five bytes "ab\0cd" give "ab".
    const struct {
        std::string input, output;
    } cases[] = {
        {"a b~\xe4/", "a+b%7E%E4%2F"},
        {"*@!$'()-._", "*@!$'()-._"},
        {"AZaz09", "AZaz09"},
        {"\x01\x7f\x80\xff", "%01%7F%80%FF"},
        {"&=+%", "%26%3D%2B%25"},
        {std::string("ab\0cd", 5), "ab"},
        {std::string("\0x", 2), ""},
        {"", ""},
    };
    for (const auto& k : cases) EXPECT_EQ(TServiceClient::HTTPEncode(k.input), k.output) << k.input;
}

// RequestParamText joins name=value pairs with & in the order they were set, with no encoding.
// With no parameters, SignURL returns the address unchanged. With parameters, it appends ? and
// that text, whatever the address already holds.
TEST(UrlEncoding, ParameterTextsJoinTheLinesUnencoded) {
    TServiceClient c;
    const std::u16string url = u"https://host/oauth2/authorization";
    EXPECT_EQ(c.RequestParamText(), u"");
    EXPECT_EQ(c.SignURL(url), url);
    c.RequestParams().SetValue(u"a", u"1");
    EXPECT_EQ(c.RequestParamText(), u"a=1");
    c.RequestParams().SetValue(u"b", u"x y&z");
    EXPECT_EQ(c.RequestParamText(), u"a=1&b=x y&z");
    EXPECT_EQ(c.SignURL(url), url + u"?a=1&b=x y&z");
    EXPECT_EQ(c.SignURL(u"https://host/p?q=1"), u"https://host/p?q=1?a=1&b=x y&z");
}

// Leading empty scopes are dropped, while inner and trailing ones still get their delimiter. With
// encode set, each scope is percent-encoded but the delimiter is not, so "a b" and "c/d" joined by
// + give a%20b+c%2Fd.
TEST(UrlEncoding, ScopeTextSkipsLeadingEmptyScopes) {
    const struct {
        TStringList scopes;
        std::u16string delimiter;
        bool encode;
        std::u16string text;
    } cases[] = {
        {{u"read", u"write"}, u" ", false, u"read write"},
        {{u"", u"read"}, u" ", false, u"read"},
        {{u"read", u"", u"write"}, u",", false, u"read,,write"},
        {{u"read", u""}, u",", false, u"read,"},
        {{u"a b", u"c/d"}, u"+", true, u"a%20b+c%2Fd"},
        {{u"a b"}, u"+", false, u"a b"},
        {{}, u" ", true, u""},
    };
    for (const auto& k : cases) {
        TServiceClient c;
        c.SetScopes(k.scopes);
        EXPECT_EQ(c.ScopeParamText(k.delimiter, k.encode), k.text);
    }
}

TEST(UrlEncoding, ServerAndPathOfAnAddress) {
    TServiceClient c;
    const struct {
        std::u16string url, server, path;
    } cases[] = {
        {u"scheme://name@server/v3/users?x=1", u"server", u"/v3/users?x=1"},
        {u"server/v3", u"server", u"/v3"},
        {u"scheme://server", u"server", u"server"},
        {u"scheme://name@server", u"name@server", u"server"},
        {u"scheme://server/a@b/c", u"server", u"/c"},
        {u"https://host:8443/p", u"host:8443", u"/p"},
        {u"a://b://c/d", u"b:", u"//c/d"},
        {u"@/", u"", u"/"},
        {u"", u"", u""},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(c.ExtractServer(k.url), k.server);
        EXPECT_EQ(c.RemoveServer(k.url), k.path);
    }
}

// Only the text after the last backslash is searched for a dot, so a dot in a folder name gives no
// extension, while C:.txt still does. Case is ignored. No extension, an empty one or an unknown
// one gives application/octet-stream.
TEST(UrlEncoding, MimeTypeByExtension) {
    TServiceClient c;
    const struct {
        std::u16string name, type;
    } cases[] = {
        {u"notes.txt", u"text/plain"},
        {u"C:\\dir\\NOTES.TXT", u"text/plain"},
        {u"C:\\dir.txt\\file", u"application/octet-stream"},
        {u"C:.txt", u"text/plain"},
        {u"file.unknownext", u"application/octet-stream"},
        {u"noext", u"application/octet-stream"},
        {u"trailing.", u"application/octet-stream"},
        {u"", u"application/octet-stream"},
    };
    for (const auto& k : cases) EXPECT_EQ(c.GetMimeType(k.name), k.type);
}

}  // namespace
