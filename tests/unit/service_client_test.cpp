#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "client_test_support.h"
#include "cloud/client/service_client.h"
#include "common/error.h"
#include "common/text.h"

namespace {
using namespace brenvik;
using client_test::OpenClient;

TEST(ServiceClient, NewComponentHasItsDefaults) {
    TFlowClient flow;
    TServiceClient base;
    for (TServiceClient* c : {static_cast<TServiceClient*>(&flow), &base}) {
        EXPECT_EQ(c->Version(), u"1.0.0.3");
        EXPECT_EQ(c->LogLevel(), llBasic);
        EXPECT_EQ(c->Locale(), lcDefault);
        EXPECT_FALSE(c->Logging());
        EXPECT_EQ(c->AuthFormSettings().Width, 900);
        EXPECT_EQ(c->AuthFormSettings().Height, 600);
        EXPECT_EQ(c->AuthFormSettings().Caption, u"Authorize");
        EXPECT_EQ(c->PersistTokens().Location, plIniFile);
        EXPECT_TRUE(c->PersistTokens().Key.empty() && c->PersistTokens().Section.empty());
        EXPECT_TRUE(c->App().Key.empty() && c->App().Secret.empty() && c->App().Name.empty());
        EXPECT_EQ(c->Agent(), u"Mozilla/5.0 (Windows NT x.y; rv:10.0) Gecko/20100101 Firefox/10.0");
        EXPECT_EQ(c->RequestParams().Count(), 0);
        EXPECT_EQ(c->Scopes().Count(), 0);
        EXPECT_EQ(c->LastError(), 0);
        EXPECT_EQ(c->Browser(), nullptr);
        EXPECT_EQ(c->AuthBrowser(), nullptr);
        EXPECT_FALSE(c->TestTokens());
        EXPECT_FALSE(c->RefreshAccess());
    }
    EXPECT_EQ(flow.LogFileName(), u"TFlowClient.LOG");
    EXPECT_EQ(base.LogFileName(), u"TServiceClient.LOG");
}

TEST(ServiceClient, SettingObjectsCopyOnlyFromTheirOwnClass) {
    TFlowClient c;
    TAppCredentials* own_app = &c.App();
    TAppCredentials app;
    app.Key = u"k";
    app.Secret = u"s";
    app.Name = u"n";
    c.SetApp(app);
    EXPECT_EQ(&c.App(), own_app);
    EXPECT_EQ(c.App().Key, u"k");
    EXPECT_EQ(c.App().Secret, u"s");
    EXPECT_EQ(c.App().Name, u"n");

    TPersistTokens where;
    where.Location = plRegistry;
    where.Section = u"sec";
    where.Key = u"Software\\X";
    c.SetPersistTokens(where);
    EXPECT_EQ(c.PersistTokens().Location, plRegistry);
    EXPECT_EQ(c.PersistTokens().Section, u"sec");
    EXPECT_EQ(c.PersistTokens().Key, u"Software\\X");

    TAuthFormSettings form;
    form.Width = 1;
    form.Height = 2;
    form.Caption = u"c";
    c.SetAuthFormSettings(form);
    EXPECT_EQ(c.AuthFormSettings().Width, 1);
    EXPECT_EQ(c.AuthFormSettings().Height, 2);
    EXPECT_EQ(c.AuthFormSettings().Caption, u"c");

    // Objects of another class change nothing.
    c.SetApp(form);
    c.SetAuthFormSettings(app);
    c.SetPersistTokens(app);
    c.App().Assign(nullptr);
    EXPECT_EQ(c.App().Key, u"k");
    EXPECT_EQ(c.AuthFormSettings().Caption, u"c");
    EXPECT_EQ(c.PersistTokens().Key, u"Software\\X");

    TStringList scopes{u"read", u"write"};
    c.SetScopes(scopes);
    scopes.Add(u"later");
    EXPECT_EQ(c.Scopes(), (TStringList{u"read", u"write"}));
}

struct Tracked : TComponent {
    Tracked(TComponent* owner, int& destroyed) : TComponent(owner), destroyed_(destroyed) {}
    ~Tracked() override { ++destroyed_; }
    int& destroyed_;
};

TEST(ServiceClient, OwnerDestroysWhatItStillOwns) {
    int destroyed = 0;
    auto* owner = new TComponent;
    new Tracked(owner, destroyed);
    auto* client = new TFlowClient(owner);
    new Tracked(client, destroyed);  // owned in turn by the client
    {
        Tracked early(owner, destroyed);  // leaves its owner when destroyed first
    }
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(owner->ComponentCount(), 2);
    EXPECT_EQ(client->Owner(), owner);
    delete owner;
    EXPECT_EQ(destroyed, 3);
}

TEST(ServiceClient, DoAuthNeedsTheApplicationKey) {
    OpenClient c;
    c.FToken_Access = u"kept";
    try {
        c.DoAuth();
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Missing application key");
    }
    EXPECT_EQ(c.FToken_Access, u"kept");
    c.App().Key = u"key";
    c.DoAuth();
    EXPECT_TRUE(c.FToken_Access.empty());
}

TEST(ServiceClient, NotificationsReachTheirEvents) {
    OpenClient c;
    std::vector<std::string> seen;
    c.DoReceivedAccessToken();  // unassigned events are skipped
    c.DoDownloadProgress(u"u", 1, 2);
    c.SetOnReceivedAccessToken([&](TServiceClient* s) { seen.push_back(s == &c ? "token" : "?"); });
    c.SetOnAccessDenied([&](TServiceClient* s) { seen.push_back(s == &c ? "denied" : "?"); });
    c.SetOnDownloadProgress([&](TServiceClient* s, const std::u16string& f, int64_t p, int64_t t) {
        seen.push_back((s == &c && f == u"url") ? "down " + std::to_string(p) + "/" + std::to_string(t) : "?");
    });
    c.SetOnUploadProgress([&](TServiceClient* s, const std::u16string& f, int64_t p, int64_t t) {
        seen.push_back((s == &c && f == u"file") ? "up " + std::to_string(p) + "/" + std::to_string(t) : "?");
    });
    c.DoReceivedAccessToken();
    c.DoAccessDenied();
    c.DoDownloadProgress(u"url", 5000000000LL, -1);
    c.DoUploadProgress(u"file", 0, 7);
    EXPECT_EQ(seen, (std::vector<std::string>{"token", "denied", "down 5000000000/-1", "up 0/7"}));
}

TEST(ServiceClient, StrToIntTTakesOnlyWholeNumbers) {
    const struct {
        const char16_t* text;
        int32_t value;
    } cases[] = {
        {u"12", 12},         {u"  -12", -12},     {u"+7", 7},           {u"$FF", 255},
        {u"0x1f", 31},       {u"-$10", -16},      {u"2147483647", INT32_MAX},
        {u"-2147483648", INT32_MIN},              {u"$FFFFFFFF", -1},   {u"2147483648", 0},
        {u"$100000000", 0},  {u"12x", 0},         {u"12 ", 0},          {u"", 0},
        {u"-", 0},           {u"$", 0},           {u"0x", 0},           {u"1 2", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(TServiceClient::StrToIntT(c.text), c.value) << std::u16string(c.text).size();
}

TEST(ServiceClient, StrToInt64TReadsTheLeadingNumber) {
    const struct {
        const char16_t* text;
        uint64_t value;
    } cases[] = {
        {u"12x", 12},
        {u"", 0},
        {u"  42abc", 42},
        {u"abc", 0},
        {u"-1", UINT64_MAX},
        {u"-5 apples", 0 - 5ull},
        {u"$ff", 255},
        {u"0x10g", 16},
        {u"0xZ", 0},
        {u"- 5", 0},
        {u"18446744073709551615", UINT64_MAX},
        // Stops at the last digit that still fits.
        {u"18446744073709551616", 1844674407370955161ull},
        {u"$FFFFFFFFFFFFFFFF1", UINT64_MAX},
    };
    for (const auto& c : cases) EXPECT_EQ(TServiceClient::StrToInt64T(c.text), c.value);
}

TEST(ServiceClient, RequestParametersAreSetByName) {
    TStringList p;
    p.SetValue(u"a", u"1");
    p.SetValue(u"b", u"2");
    p.SetValue(u"c", u"3");
    p.SetValue(u"B", u"two");  // same name in other letters: replaced in place
    EXPECT_EQ(p, (TStringList{u"a=1", u"B=two", u"c=3"}));
    EXPECT_EQ(p.Values(u"b"), u"two");
    p.SetValue(u"a", u"");  // an empty value removes the line
    p.SetValue(u"zzz", u"");  // and adds none
    EXPECT_EQ(p, (TStringList{u"B=two", u"c=3"}));
    p.SetValue(u"url", u"x=y");  // a value may hold "="
    EXPECT_EQ(p.Values(u"URL"), u"x=y");
    EXPECT_EQ(p.Values(u"missing"), u"");
}

}  // namespace

namespace {
TEST(ServiceClient, AddBackslashEndsPathsInOne) {
    using brenvik::TServiceClient;
    EXPECT_EQ(TServiceClient::AddBackslash(u""), u"");
    EXPECT_EQ(TServiceClient::AddBackslash(u"C:\\dir"), u"C:\\dir\\");
    EXPECT_EQ(TServiceClient::AddBackslash(u"C:\\dir\\"), u"C:\\dir\\");
}
}  // namespace

TEST(ServiceClient, RequestLogLinesCarryTheComponentsClock) {
    client_test::FakeClock clock;
    clock.now = 40973.25;  // 2012-03-05 06:00
    const std::filesystem::path log = std::filesystem::temp_directory_path() / "brenvik-request-log-test.LOG";
    std::filesystem::remove(log);
    TFlowClient c;
    c.SetClock(&clock);
    c.SetLogFileName(ascii_to_u16(log.string()));
    c.WriteLog(u"not written: logging is off");
    c.SetLogging(true);
    c.WriteLog(u"hello");
    std::ifstream in(log, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "20120305T060000:hello\r\n");
    std::filesystem::remove(log);
}
