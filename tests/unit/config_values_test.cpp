// The configuration dialog's portable steps: what it shows from the ini file, how the spin
// field reads, the order of the save, and the revoke request with its messages.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cloud/client/service_client.h"
#include "cloud/tokens/stored_token.h"
#include "common/error.h"
#include "common/text.h"
#include "config/config_values.h"
#include "config/revoke_access.h"
#include "cloud/service/flow_client_service.h"
#include "memory_ini.h"

namespace brenvik {
namespace {

// The ini section that holds the per-user keys; the limit keys live in "Settings".
constexpr char16_t kUser[] = u"Tester";

TEST(ConfigValuesTest, LoadShowsTheStoredValuesAsTheFieldsHoldThem) {
    struct Case {
        std::optional<std::u16string> max_files, ie11;
        int32_t shown;
        bool ie11_checked;
        std::optional<std::u16string> summaries = std::nullopt;  // [Settings] SummaryFiles
        bool summaries_checked = true;
    };
    // Traced: MaxFiles "80" shows 50 and "0" or "-7" shows 1, so the stored number is clamped to
    // 1..50. A missing, "abc" or empty value shows 50, and "0x20" is read as hex 32. IE11Comp and
    // SummaryFiles count as checked when missing or empty, and only "0" clears them.
    const Case cases[] = {
        {u"0", std::nullopt, 1, true},     {u"80", u"0", 50, false, u"0", false},  {std::nullopt, u"1", 50, true, u"1", true},
        {u"abc", std::nullopt, 50, true},  {u"-7", std::nullopt, 1, true}, {u"12", std::nullopt, 12, true},
        {u"0x20", std::nullopt, 32, true}, {u"", u"", 50, true, u"", true},
    };
    for (const Case& c : cases) {
        test::MemoryIni ini;
        // UserID is set in every case, so each case also checks that it is shown unchanged.
        ini.values[{kUser, u"UserID"}] = u"42";
        if (c.max_files) ini.values[{u"Settings", u"MaxFiles"}] = *c.max_files;
        if (c.ie11) ini.values[{kUser, u"IE11Comp"}] = *c.ie11;
        if (c.summaries) ini.values[{u"Settings", u"SummaryFiles"}] = *c.summaries;
        const ConfigValues v = LoadConfigValues(ini, *UserTokenVault(), kUser);
        const std::string label = c.max_files ? u16_to_utf8(*c.max_files) : "missing";
        EXPECT_EQ(v.max_files, c.shown) << label;
        EXPECT_EQ(v.ie11comp, c.ie11_checked) << label;
        EXPECT_EQ(v.summary_files, c.summaries_checked) << label;
        EXPECT_EQ(v.fUserID, u"42");
    }
}

TEST(ConfigValuesTest, SpinFieldReadsTheNumberInItsTextOrOne) {
    const std::pair<std::u16string, int32_t> cases[] = {
        {u"80", 80}, {u"7", 7}, {u"007", 7}, {u"", 1}, {u"x", 1}, {u"99999999999", 1}};
    // Text with leading zeros reads as its number. Empty text, text that is not a number, and
    // 99999999999, which is beyond int32_t, all read as 1.
    for (const auto& [text, value] : cases) EXPECT_EQ(SpinFieldValue(text), value) << u16_to_utf8(text);
    // The limit is clamped to 1..50: anything below 1 becomes 1, anything above 50 becomes 50.
    const std::pair<int32_t, int32_t> clamps[] = {{0, 1}, {-5, 1}, {1, 1}, {50, 50}, {51, 50}, {80, 50}};
    for (const auto& [in, out] : clamps) EXPECT_EQ(ClampMaxFiles(in), out) << in;
}

// Keeps every write in order, with a marker where the revoke ran.
class RecordingIni final : public IniStore {
public:
    // Every read returns its default, so the save tests see only what the save writes.
    std::u16string ReadString(const std::u16string&, const std::u16string&, const std::u16string& def) override {
        return def;
    }
    void WriteString(const std::u16string& section, const std::u16string& key, const std::u16string& value) override {
        // Throwing on one chosen key simulates a write that fails at exactly that step of the
        // save.
        if (key == refuse) throw Error(u"In x kann nicht geschrieben werden");
        log.push_back(section + u"/" + key + u"=" + value);
    }
    std::u16string Path() const override { return u"x"; }
    std::vector<std::u16string> log;
    std::u16string refuse;
};

TEST(ConfigValuesTest, SaveClearsThenRevokesThenStoresTheLimit) {
    RecordingIni ini;
    // Expected order: the four per-user keys are cleared, then the revoke runs, then MaxFiles and
    // SummaryFiles are written, with true written as "1".
    SaveConfigValues(ini, kUser, true, 80, true, [&] { ini.log.push_back(u"revoke"); });
    EXPECT_EQ(ini.log, (std::vector<std::u16string>{u"Tester/ATokenProtected=", u"Tester/ATokenNew=", u"Tester/UserID=",
                                                    u"Tester/MemberID=", u"revoke", u"Settings/MaxFiles=80",
                                                    u"Settings/SummaryFiles=1"}));

    RecordingIni plain;
    // With the first flag false, no per-user key is cleared and the revoke callback never runs;
    // only the limit and the summary flag are written.
    SaveConfigValues(plain, kUser, false, 1, false, [&] { plain.log.push_back(u"revoke"); });
    EXPECT_EQ(plain.log, (std::vector<std::u16string>{u"Settings/MaxFiles=1", u"Settings/SummaryFiles=0"}));

    // An old Windows: the caller passes no revoke, the keys are cleared all the same.
    RecordingIni old;
    // With a null revoke, the clearing still happens and the save goes straight on to the limit.
    SaveConfigValues(old, kUser, true, 5, true, nullptr);
    EXPECT_EQ(old.log, (std::vector<std::u16string>{u"Tester/ATokenProtected=", u"Tester/ATokenNew=", u"Tester/UserID=",
                                                    u"Tester/MemberID=", u"Settings/MaxFiles=5",
                                                    u"Settings/SummaryFiles=1"}));
}

TEST(ConfigValuesTest, AFailedStepLeavesTheLimitUnsaved) {
    RecordingIni transport;
    // A throwing revoke ends the save before MaxFiles, and the error reaches the caller unchanged.
    EXPECT_THROW(SaveConfigValues(transport, kUser, true, 9, true, [] { throw Error("cannot connect"); }), Error);
    EXPECT_EQ(transport.log, (std::vector<std::u16string>{u"Tester/ATokenProtected=", u"Tester/ATokenNew=",
                                                          u"Tester/UserID=", u"Tester/MemberID="}));

    RecordingIni refused;
    // Refusing UserID stops the save at the third write, so the revoke never runs after a clearing
    // that failed partway.
    refused.refuse = u"UserID";
    bool revoked = false;
    EXPECT_THROW(SaveConfigValues(refused, kUser, true, 9, true, [&] { revoked = true; }), Error);
    EXPECT_FALSE(revoked);
    EXPECT_EQ(refused.log, (std::vector<std::u16string>{u"Tester/ATokenProtected=", u"Tester/ATokenNew="}));
}

// Answers the revoke request with a status, or fails in the transport.
class RevokeClient : public TFlowClient {
public:
    // Records every argument of the single DELETE, then either throws as a transport failure or
    // returns the preset status.
    int32_t HttpsDelete(const std::u16string& ServerName, const std::u16string& Resource, THeaderList Headers,
                        const std::string& PostData, std::string&) override {
        ++calls;
        server = ServerName;
        resource = Resource;
        headers = HeaderText(Headers);
        body = PostData;
        if (fail) throw Error("InternetConnect failed");
        return status;
    }
    int32_t status = 204;
    bool fail = false;
    int calls = 0;
    std::u16string server, resource, headers;
    // The non-empty default lets the empty-body expectation prove that the request really sent an
    // empty body.
    std::string body = "unset";
};

// "tok-40401" scrambled with the plug-in's token key, as an older version stored it.
constexpr char16_t kScrambledToken[] = u"rRBuGA3Wr/mb";

// The dialog reads the token by the import's rule: sealed for this user, scrambled by an older
// version; sealed for another user or damaged counts as none ("Reset" stays disabled).
TEST(ConfigValuesTest, TheTokenIsReadAsTheImportReadsIt) {
    test::MemoryIni mine, theirs;
    // The same token is sealed twice, once by the current user's vault and once by another user's,
    // to give the "here" and "another user's" cases.
    WriteStoredToken(mine, *UserTokenVault(), kUser, u"tok-40401");
    WriteStoredToken(theirs, *StandInTokenVault("someone-else"), kUser, u"tok-40401");
    const struct {
        const char* name;
        std::optional<std::u16string> sealed, scrambled;
        std::u16string token;
    } cases[] = {
        {"sealed here", mine.Get(kUser, u"ATokenProtected"), std::nullopt, u"tok-40401"},
        {"older version", std::nullopt, kScrambledToken, u"tok-40401"},
        {"another user's", theirs.Get(kUser, u"ATokenProtected"), u"", u""},
        {"damaged", u"U1YxAAAA!", std::nullopt, u""},
        {"none", u"", u"", u""},
    };
    for (const auto& c : cases) {
        test::MemoryIni ini;
        if (c.sealed) ini.values[{kUser, u"ATokenProtected"}] = *c.sealed;
        if (c.scrambled) ini.values[{kUser, u"ATokenNew"}] = *c.scrambled;
        EXPECT_EQ(LoadConfigValues(ini, *UserTokenVault(), kUser).fToken, c.token) << c.name;
    }
}

TEST(RevokeAccessTest, SendsOneDeleteWithTheStoredTokenAsBearer) {
    test::MemoryIni ini;
    WriteStoredToken(ini, *UserTokenVault(), kUser, u"tok-40401");
    auto owned = std::make_unique<RevokeClient>();
    RevokeClient& client = *owned;
    FlowClientService service(std::move(owned), u"api.test:8443", u"token.test");
    std::vector<std::pair<std::u16string, bool>> shown;
    // The token comes from LoadConfigValues, so the test covers the whole path from the stored
    // form to the bearer header.
    RevokeAccess(service, LoadConfigValues(ini, *UserTokenVault(), kUser).fToken, u"40401",
                 [&](const Status& message, bool failure) {
                     shown.emplace_back(RenderStatus(message, Language::english), failure);
                 });
    EXPECT_EQ(client.calls, 1);
    // The DELETE goes to the API server given first to the service, not the token server, at
    // /v3/users/ followed by the user ID.
    EXPECT_EQ(client.server, u"api.test:8443");
    EXPECT_EQ(client.resource, u"/v3/users/40401");
    EXPECT_EQ(client.headers, u"Authorization: Bearer tok-40401\r\n");
    EXPECT_EQ(client.body, "");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, u"Access to PolarFlow web service (UserID #40401) revoked.");
    EXPECT_FALSE(shown[0].second);
}

TEST(RevokeAccessTest, AnyOtherAnswerSaysTheAccessWasNotRevoked) {
    // Even 200 is reported as not revoked, while the default 204 counts as success; the status
    // number appears in the message text.
    const std::pair<int32_t, std::u16string> cases[] = {{401, u"401"}, {429, u"429"}, {503, u"503"}, {200, u"200"}};
    for (const auto& [status, status_text] : cases) {
        auto owned = std::make_unique<RevokeClient>();
        owned->status = status;
        FlowClientService service(std::move(owned), u"api.test", u"token.test");
        std::vector<std::pair<std::u16string, bool>> shown;
        RevokeAccess(service, u"tok-7", u"7", [&](const Status& message, bool failure) {
            shown.emplace_back(RenderStatus(message, Language::english), failure);
        });
        ASSERT_EQ(shown.size(), 1u) << status;
        EXPECT_TRUE(shown[0].second) << status;
        EXPECT_EQ(shown[0].first,
                  u"Access to PolarFlow web service (UserID #7) could not be revoked: the service answered with "
                  u"status " + status_text +
                      u".\r\nThe stored sign-in was removed here, but the service still grants the access. You can "
                      u"revoke it yourself at https://flow.polar.com.")
            << status;
    }
}

TEST(RevokeAccessTest, ATransportErrorLeavesTheCallWithoutAMessage) {
    auto owned = std::make_unique<RevokeClient>();
    RevokeClient& client = *owned;
    FlowClientService service(std::move(owned), u"api.test", u"token.test");
    // The service owns the client, so the test sets the failure through the reference it kept
    // before moving it.
    client.fail = true;
    int shown = 0;
    // A transport error reaches the caller as an Error, and the message callback is never called.
    EXPECT_THROW(RevokeAccess(service, u"tok-7", u"7", [&](const Status&, bool) { ++shown; }), Error);
    EXPECT_EQ(shown, 0);
}

}  // namespace
}  // namespace brenvik
