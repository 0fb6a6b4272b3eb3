/*
 * Checks how JSON bodies, fetched through a test client or given as text, are parsed and read by
 * TServiceClient's helpers and by ParseJsonText. Fetch hands a canned body to OpenClient and
 * returns the parsed object, which the tests read as text, as 32-bit and 64-bit integers, or as
 * raw values, matching error texts by prefix through ExpectError. The later tests compare strict
 * with lenient parsing: a lenient read keeps what came before an error, a repeated name keeps its
 * first member, and nesting deeper than 256 ends the reading.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "client_test_support.h"
#include "cloud/encoding/json_builder.h"
#include "cloud/client/service_client.h"
#include "common/error.h"

namespace {
using namespace brenvik;
using client_test::OpenClient;

// Raises brenvik::Error whose text starts with `prefix`.
template <typename F>
void ExpectError(F f, const std::string& prefix) {
    try {
        f();
        // Reached only when f returns normally; the failure is recorded and the test goes on.
        ADD_FAILURE() << "no error, expected " << prefix;
    } catch (const Error& e) {
        // Only the prefix is compared, so extra detail after it does not matter; the full text is
        // streamed to show it on a mismatch.
        EXPECT_EQ(std::string(e.what()).substr(0, prefix.size()), prefix) << e.what();
    }
}

// Each call makes a new client that answers with the given body; a body that does not parse gives
// null, as FetchedDocuments shows.
std::unique_ptr<TJSONObject> Fetch(const std::string& body) {
    OpenClient c;
    c.body = body;
    return c.GetJSONObject(u"https://host/doc");
}

TEST(JsonHelpers, ValueTextsAndNumbers) {
    const auto o = Fetch(R"({"a":"x","b":2.50,"c":true,"d":null,"e":[1],"f":{"g":1},"n":12,"neg":-7,)"
                         R"("big":1234567890123456789,"fifteen":123456789012345,"s":"q\"\u00e4","num":"42"})");
    ASSERT_TRUE(o);
    const struct {
        const char16_t* id;
        std::u16string prop;
    } props[] = {
        {u"a", u"x"},     {u"b", u"2.5"},   {u"c", u""},       {u"d", u""},
        {u"e", u""},      {u"f", u""},      {u"n", u"12"},     {u"neg", u"-7"},
        {u"missing", u""}, {u"A", u""},     {u"s", u"q\"\u00e4"},
        {u"big", u"1.23456789012346E18"},   {u"fifteen", u"123456789012345"},
    };
    // The text form drops string quotes and formats numbers (2.50 becomes 2.5, and big keeps 15
    // significant digits as 1.23456789012346E18). Booleans, null, arrays, objects, absent names
    // and the differently cased "A" all give empty text, so lookup is case-sensitive.
    for (const auto& p : props) EXPECT_EQ(TServiceClient::GetJSONProp(o.get(), p.id), p.prop);

    EXPECT_EQ(TServiceClient::GetJSONInt(o.get(), u"n"), 12);
    EXPECT_EQ(TServiceClient::GetJSONInt(o.get(), u"neg"), -7);
    EXPECT_EQ(TServiceClient::GetJSONInt(o.get(), u"missing"), 0);
    EXPECT_EQ(TServiceClient::GetJSONInt64(o.get(), u"fifteen"), 123456789012345);
    EXPECT_EQ(TServiceClient::GetJSONInt64(o.get(), u"num"), 42);
    EXPECT_EQ(TServiceClient::GetJSONInt64(o.get(), u"neg"), -7);
    // GetJSONInt64 gives 0 for every non-number, non-string kind and for absent names, yet it
    // parses the numeric string "num".
    for (const char16_t* zero : {u"c", u"d", u"e", u"f", u"missing"}) EXPECT_EQ(TServiceClient::GetJSONInt64(o.get(), zero), 0);

    // GetJSONInt rejects a fraction and a value beyond 32 bits, and it raises a typecast error for
    // a string or a boolean.
    ExpectError([&] { TServiceClient::GetJSONInt(o.get(), u"b"); }, "'2.5' is not a valid integer value");
    ExpectError([&] { TServiceClient::GetJSONInt(o.get(), u"big"); }, "'1234567890123456789' is not a valid integer");
    ExpectError([&] { TServiceClient::GetJSONInt(o.get(), u"a"); }, "Invalid class typecast");
    ExpectError([&] { TServiceClient::GetJSONInt(o.get(), u"c"); }, "Invalid class typecast");
    ExpectError([&] { TServiceClient::GetJSONInt64(o.get(), u"a"); }, "'x' is not a valid integer value");
    // The error quotes the formatted text, not the source digits, so the 64-bit read converts the
    // text form.
    ExpectError([&] { TServiceClient::GetJSONInt64(o.get(), u"big"); }, "'1.23456789012346E18' is not a valid integer");

    const TJSONValue* e = TServiceClient::GetJSONValue(o.get(), u"e");
    ASSERT_NE(e, nullptr);
    // The pointer points into o and is valid only while o lives.
    EXPECT_EQ(e, &o->at("e"));  // owned by the object
    EXPECT_EQ(TServiceClient::GetJSONValue(o.get(), u"missing"), nullptr);
}

TEST(JsonHelpers, FetchedDocuments) {
    // Malformed, empty or trailing-text bodies give null rather than an error.
    EXPECT_EQ(Fetch("not json"), nullptr);
    EXPECT_EQ(Fetch(""), nullptr);
    EXPECT_EQ(Fetch(R"({"a":1} trailing)"), nullptr);
    // Line breaks of any kind and a byte-order mark do not disturb the document.
    const auto o = Fetch("\xEF\xBB\xBF{\"a\":\r\"x\",\n\"b\":\r\n1,\"a\":\"second\"}");
    ASSERT_TRUE(o);
    EXPECT_EQ(TServiceClient::GetJSONProp(o.get(), u"a"), u"x");  // the first member of a name counts
    // A size of 2 shows the second "a" was dropped, not merged.
    EXPECT_EQ(o->size(), 2u);
    // A well-formed body that is not an object raises instead of giving null.
    ExpectError([] { Fetch("[1,2]"); }, "Invalid class typecast");
    ExpectError([] { Fetch("\"text\""); }, "Invalid class typecast");

    OpenClient c;
    c.body = "{\"id\":\"\xc3\xa4\",\"n\":3}";
    // The UTF-8 bytes C3 A4 come out as U+00E4, and the requested URL is recorded in last_url.
    EXPECT_EQ(c.GetJSONValue(u"https://host/doc", u"id"), u"\u00e4");
    EXPECT_EQ(c.last_url, u"https://host/doc");
    EXPECT_EQ(c.GetJSONValue(u"https://host/doc", u"n"), u"3");
    EXPECT_EQ(c.GetJSONValue(u"https://host/doc", u"none"), u"");
    c.body = "<html>error</html>";
    EXPECT_EQ(c.GetJSONValue(u"https://host/doc", u"id"), u"");
}

TEST(JsonHelpers, TextFormReadsLeniently) {
    const struct {
        std::u16string json, id, value;
    } cases[] = {
        {u"{\"a\":\"x\",\"b\":", u"a", u"x"},
        {u"{\"a\":\"x\",\"b\":[1,2", u"a", u"x"},
        {u"{\"a\":\"x\",\"b\":[1,2", u"b", u""},
        {u"{\"a\":\"x\",\"o\":{\"k\":1", u"k", u""},
        {u"{\"a\":1,\"a\":2}", u"a", u"1"},
        {u"{\"a\":\"x\"} trailing", u"a", u"x"},
        {u"  {\"a\":2.50}", u"a", u"2.5"},
        {u"{\"a\":\"\u00e4\u20ac\"}", u"a", u"??"},
        {u"[{\"a\":1}]", u"a", u""},
        {u"\"a\"", u"a", u""},
        {u"garbage", u"a", u""},
        {u"", u"a", u""},
        {u"{\"a\" \"x\"}", u"a", u""},
    };
    // The text overload reads leniently: it keeps members read before a cut or trailing text, and
    // it does not find nested names such as "k". Each non-ASCII character comes out as "?". A root
    // that is not an object, or a missing colon, gives empty text.
    for (const auto& k : cases) EXPECT_EQ(TServiceClient::GetJSONProp(k.json, k.id), k.value);
}

TEST(JsonBuilder, LenientReadKeepsWhatWasReadAndTheFirstMemberOfAName) {
    const struct {
        const char* text;
        const char* lenient;  // the document read, "none" when nothing was
        bool complete;        // the whole text is one JSON value
    } cases[] = {
        {R"({"a":1,"b":[1,"x",{"c":2}],"d":{}})", R"({"a":1,"b":[1,"x",{"c":2}],"d":{}})", true},
        // A container cut off by the error keeps what was read into it, at any depth.
        {R"({"list":["u1","u2", tru)", R"({"list":["u1","u2"]})", false},
        {R"({"a":1,"o":{"k":[1,{"m":2,"n")", R"({"a":1,"o":{"k":[1,{"m":2}]}})", false},
        {R"([1,2)", R"([1,2])", false},
        // A repeated name is read past, nested values included.
        {R"({"a":{"x":[1]},"a":[2,{"y":3}],"b":4,"a":5})", R"({"a":{"x":[1]},"b":4})", true},
        {R"({"a":1} trailing)", R"({"a":1})", false},
        {R"("text")", R"("text")", true},
        {"garbage", "none", false},
        {"", "none", false},
    };
    for (const auto& c : cases) {
        const JsonParse lenient = ParseJsonText(c.text, true);
        EXPECT_EQ(lenient.root ? lenient.root->dump() : "none", c.lenient) << c.text;
        // A strict read takes only a complete document.
        const JsonParse strict = ParseJsonText(c.text, false);
        EXPECT_EQ(strict.complete, c.complete) << c.text;
        // A strict read gives a root only when it is complete, and then the same document as the
        // lenient read.
        EXPECT_EQ(strict.root ? strict.root->dump() : "none", c.complete ? c.lenient : "none") << c.text;
    }
}

TEST(JsonBuilder, NestingBeyondTheLimitEndsTheReading) {
    // 256 nested arrays is the deepest depth accepted.
    const std::string at_limit = std::string(256, '[') + std::string(256, ']');
    EXPECT_TRUE(ParseJsonText(at_limit, false).complete);

    const std::string beyond = std::string(257, '[') + std::string(257, ']');
    EXPECT_FALSE(ParseJsonText(beyond, false).complete);
    const JsonParse lenient = ParseJsonText(beyond, true);
    ASSERT_TRUE(lenient.root);
    // The lenient read keeps the outer 256 levels and closes them, so its dump equals at_limit.
    EXPECT_EQ(lenient.root->dump(), at_limit);

    // A repeated member's containers count too, although they are read past.
    const std::string repeated = R"({"a":1,"a":)" + std::string(256, '[') + std::string(256, ']') + "}";
    // The enclosing object is one level, so 256 arrays in the repeated member reach 257 and exceed
    // the limit.
    EXPECT_FALSE(ParseJsonText(repeated, false).complete);
    EXPECT_EQ(ParseJsonText(repeated, true).root->dump(), R"({"a":1})");
}

}  // namespace
