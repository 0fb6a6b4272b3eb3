#include "import/sign_in/sign_in.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "cloud/encoding/header_list.h"
#include "common/text.h"

namespace brenvik {
namespace {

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
        // Decoded once; names match whole.
        {"code=q%2Fr&state=0123456789abcdef0123456789abcdef", CallbackKind::code, 2, "q/r", u""},
        {"unicode=abc&state=0123456789abcdef0123456789abcdef", CallbackKind::neither, 0, "", u""},
        {"xerror=1&code=ok&state=0123456789abcdef0123456789abcdef", CallbackKind::code, 2, "ok", u""},
        {"code=&state=0123456789abcdef0123456789abcdef", CallbackKind::neither, 0, "", u""},
        {"code=a&state=0123456789abcdef%30123456789abcdef", CallbackKind::code, 2, "a", u""},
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
        if (r.kind == CallbackKind::error) {
            EXPECT_EQ(RenderStatus(r.status, Language::english), c.status);
        }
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
    EXPECT_EQ(TokenRequestBody("q/r+s t"), "grant_type=authorization_code&code=q%2Fr%2Bs%20t");
}

TEST(BrowserEmulation, ValueByMode) {
    const std::pair<uint8_t, uint32_t> cases[] = {{0, 7000}, {1, 8000}, {2, 9999}, {3, 10000}, {4, 11001}, {5, 0}};
    for (const auto& [mode, value] : cases) EXPECT_EQ(BrowserEmulationValue(mode), value) << int(mode);
}

}  // namespace
}  // namespace brenvik
