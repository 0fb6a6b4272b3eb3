#include "import/run/import_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/error.h"
#include "common/modal_result.h"
#include "common/text_helpers.h"
#include "cloud/tokens/stored_token.h"
#include "run_rig.h"

namespace brenvik::test {
namespace {

const FakeAnswer kNoNewData{204, ""};

// The API of a registered user with nothing new: the transfer ends in the countdown.
FakeAnswer NothingNew(const FakeRequest& r) {
    if (r.method == "GET") return {200, R"({"polar-user-id":52001,"member-id":"{MEMBER}"})"};
    if (r.url == "https://api/v3/users") return {409, R"({"error":"already registered"})"};
    return kNoNewData;
}

TEST(ImportRun, CreationSetsCredentialsAndLoadsSettings) {
    RunRig rig;
    rig.StoreAuthorization(u"stored", "7", 30 * 86400);
    ImportRun& run = rig.Create();
    EXPECT_TRUE(run.HasToken());
    EXPECT_EQ(run.Phase(), RunPhase::created);
    EXPECT_TRUE(rig.view.enables.empty());
}

TEST(ImportRun, OnlyTheFirstShowStartsTheRun) {
    RunRig rig;
    ImportRun& run = rig.Create();
    run.FormShow();
    run.FormShow();
    EXPECT_EQ(rig.view.enables, std::vector<ImportTimer>{ImportTimer::tmStart});
    EXPECT_EQ(run.Phase(), RunPhase::starting);
}

TEST(ImportRun, StartTransfersWithAStoredTokenAndSignsInWithout) {
    for (const bool stored : {true, false}) {
        SCOPED_TRACE(stored);
        RunRig rig;
        if (stored) rig.StoreAuthorization(u"stored", "7", 30 * 86400);
        rig.service = NothingNew;
        ImportRun& run = rig.Create();
        run.FormShow();
        run.tmStartTimer();
        EXPECT_FALSE(rig.view.Enabled(ImportTimer::tmStart));
        EXPECT_EQ(rig.client->shown.size(), stored ? 0u : 1u);
        EXPECT_EQ(rig.transport->requests.size(), stored ? 2u : 0u);
        EXPECT_EQ(run.Phase(), stored ? RunPhase::countdown : RunPhase::signing_in);
        EXPECT_EQ(rig.view.status, stored ? u"No new training session data available!" : u"Request Token");
    }
}

TEST(ImportRun, ARefusedStoredTokenLeadsToOneSignIn) {
    RunRig rig;
    rig.StoreAuthorization(u"refused", "7", 30 * 86400);  // the service refuses it: one renewal
    ImportRun& run = rig.Create();
    run.FormShow();
    run.tmStartTimer();
    ASSERT_EQ(rig.client->shown.size(), 1u);
    const std::string state = rig.StateOfAddress(0);
    EXPECT_EQ(u16_to_ansi(rig.client->shown[0]),
              "https://auth.test:4431/oauth2/authorization?client_id=sim-client&response_type=code"
              "&scope=accesslink.read_all&state=" +
                  state);
    EXPECT_EQ(state.size(), 32u);
    EXPECT_EQ(state.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(rig.ports, std::vector<uint16_t>{8889});
    EXPECT_EQ(run.Protocol().Lines().front(), rig.client->shown[0]);
    EXPECT_EQ(rig.emulations, (std::vector<std::pair<uint8_t, std::u16string>>{{4, u""}}));
    EXPECT_FALSE(run.HasToken());  // the refused token is dropped
}

// A renewed sign-in whose authorization window the user closed before the browser redirected:
// the late redirect is taken, as it is in a first sign-in.
TEST(ImportRun, ARenewedSignInTakesARedirectAfterItsWindowClosed) {
    for (const bool renewed : {false, true}) {
        SCOPED_TRACE(renewed);
        RunRig rig;
        if (renewed) rig.StoreAuthorization(u"refused", "7", 30 * 86400);
        ImportRun& run = rig.Create();
        run.FormShow();
        run.tmStartTimer();  // the authorization window opens and is closed at once
        ASSERT_EQ(rig.client->shown.size(), 1u);
        EXPECT_EQ(run.Phase(), RunPhase::signing_in);
        EXPECT_EQ(run.StepCode(), scStarted);
        EXPECT_EQ(rig.Get("/?code=late&state=" + rig.StateOfAddress()).status, 302u);
        rig.view.RunPosted();
        EXPECT_EQ(run.Phase(), RunPhase::code_received);
        EXPECT_EQ(run.StepCode(), scCodeReceived);
    }
}

TEST(ImportRun, BrowserEmulationOnlyWithTheOptionOnNT6) {
    const struct {
        bool option, nt6;
        size_t calls;
    } cases[] = {{true, true, 1}, {true, false, 0}, {false, true, 0}};
    for (const auto& c : cases) {
        RunRig rig;
        rig.ini.WriteString(u"Anna", u"IE11Comp", c.option ? u"1" : u"0");
        rig.nt6 = c.nt6;
        ImportRun& run = rig.Create();
        run.FormShow();
        run.tmStartTimer();
        EXPECT_EQ(rig.emulations.size(), c.calls);
    }
}

// The order of a sign-in: the exchange starts only once the listener has stopped and the
// authorization window has closed, whichever comes last and whatever the timers do.
TEST(ImportRun, ExchangeWaitsForTheListenerAndTheAuthorizationWindow) {
    for (const bool window_closed_first : {false, true}) {
        SCOPED_TRACE(window_closed_first);
        RunRig rig;
        rig.service = NothingNew;
        ImportRun& run = rig.Create();
        if (!window_closed_first) {
            rig.client->while_shown = [&] {
                const ListenerReply reply =
                    rig.Get("/?code=good&scope=accesslink.read_all&state=" + rig.StateOfAddress());
                EXPECT_EQ(reply.status, 302u);
                EXPECT_EQ(reply.location, "https://confirm.test/c/polar/?code=Confirmed");
                rig.view.RunPosted();
                // Queued while the window waits: it only ends the wait.
                EXPECT_EQ(run.Phase(), RunPhase::signing_in);
                EXPECT_EQ(run.StepCode(), scStarted);
                EXPECT_EQ(rig.client->closes, 1);
                run.tmProcTimer();  // the timers lining up differently exchange nothing
                EXPECT_TRUE(rig.client->token_bodies.empty());
            };
        }
        run.FormShow();
        run.tmStartTimer();
        if (window_closed_first) {
            // The user closed the authorization window; the redirect comes later.
            EXPECT_EQ(run.Phase(), RunPhase::signing_in);
            EXPECT_EQ(rig.Get("/?code=good&state=" + rig.StateOfAddress()).status, 302u);
            rig.view.RunPosted();
        }
        EXPECT_EQ(run.Phase(), RunPhase::code_received);
        EXPECT_FALSE(rig.view.Enabled(ImportTimer::tmProc));
        run.FTimerTimer();
        EXPECT_EQ(run.StepCode(), scCodeReceived);
        EXPECT_EQ(rig.client->hides, 1);
        EXPECT_EQ(rig.view.fronts, 1);
        EXPECT_EQ(rig.deactivations, 1);
        EXPECT_EQ(run.Phase(), RunPhase::exchange_pending);
        EXPECT_TRUE(rig.view.Enabled(ImportTimer::tmProc));
        run.tmProcTimer();
        EXPECT_EQ(rig.client->token_bodies, std::vector<std::string>{"grant_type=authorization_code&code=good"});
        // The client built into the plug-in (the stand-in's demo client in tests).
        EXPECT_EQ(rig.client->token_headers,
                  u"Authorization: Basic c2ltLWNsaWVudDpzaW0tc2VjcmV0\r\n"
                  u"Content-Type: application/x-www-form-urlencoded\r\n"
                  u"Accept: application/json;charset=UTF-8");
        ASSERT_FALSE(rig.transport->requests.empty());
        EXPECT_EQ(rig.transport->requests.at(0).url, "https://api/v3/users/52001");
        EXPECT_EQ(rig.transport->requests.at(0).headers, "Authorization: Bearer tok-1\r\nAccept: application/json");
        EXPECT_EQ(run.Phase(), RunPhase::countdown);
        EXPECT_EQ(rig.ini.ReadString(u"Anna", u"TokenExpire", u"-"), u"31535999");
        EXPECT_NE(rig.ini.ReadString(u"Anna", u"LDateF", u"-"), u"-");
    }
}

TEST(ImportRun, RedirectsThatEndTheSignIn) {
    struct Case {
        const char* query;
        const char16_t* status;
        TStepCode code;
        const char* word;
    } cases[] = {
        {"error=access_denied&state=", u"Authorization: failed (access_denied)!", scRedirectError, "Exit"},
        {"error=server_error&state=", u"Authorization failed!", scRedirectError, "Exit"},
        {"state=", u"Request Token", scStarted, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        RunRig rig;
        ImportRun& run = rig.Create();
        run.FormShow();
        run.tmStartTimer();
        const ListenerReply reply = rig.Get(std::string("/?") + c.query + rig.StateOfAddress());
        EXPECT_EQ(reply.location, std::string("https://confirm.test/c/polar/?code=") + c.word);
        rig.view.RunPosted();
        EXPECT_EQ(rig.view.status, c.status);
        EXPECT_EQ(run.StepCode(), c.code);
        EXPECT_EQ(run.Phase(), RunPhase::waiting);
        EXPECT_TRUE(rig.view.Enabled(ImportTimer::FTimer));
        run.FTimerTimer();
        EXPECT_EQ(rig.deactivations, 1);
        EXPECT_FALSE(rig.view.Enabled(ImportTimer::tmProc));
    }
}

TEST(ImportRun, AbortWinsOverACodeStillOnItsWay) {
    RunRig rig;
    ImportRun& run = rig.Create();
    run.FormShow();
    run.tmStartTimer();
    EXPECT_EQ(rig.Get("/?code=late&state=" + rig.StateOfAddress()).status, 302u);
    run.btnAbortClick();
    EXPECT_EQ(rig.client->closes, 1);
    rig.view.RunPosted();
    EXPECT_EQ(run.StepCode(), scAborted);
    EXPECT_EQ(run.Phase(), RunPhase::closing);
    run.FTimerTimer();
    EXPECT_FALSE(rig.view.Enabled(ImportTimer::tmProc));
    EXPECT_EQ(rig.view.closes, std::vector<int>{mrAbort});
}

TEST(ImportRun, ExchangeFailsWithoutATokenAndStoresNothing) {
    const struct {
        int32_t status;
        const char* body;
    } cases[] = {
        {400, R"({"error":"invalid_grant"})"},
        {401, R"({"access_token":"tok-401"})"},
        {200, ""},
        {200, "[1,2]"},
        {200, "not json"},
        {200, R"({"token_type":"bearer","x_user_id":99,"expires_in":5})"},
        {200, R"({"access_token":"","x_user_id":99})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        RunRig rig;
        ImportRun& run = rig.Create();
        rig.client->token_status = c.status;
        rig.client->token_body = c.body;
        rig.client->while_shown = [&] { rig.Get("/?code=c0de&state=" + rig.StateOfAddress()); };
        run.FormShow();
        run.tmStartTimer();
        rig.view.RunPosted();
        run.FTimerTimer();
        run.tmProcTimer();
        EXPECT_EQ(rig.client->token_bodies.size(), 1u);
        EXPECT_EQ(rig.view.status, u"Authorization: failed!");
        EXPECT_EQ(run.Phase(), RunPhase::waiting);
        EXPECT_FALSE(run.HasToken());
        EXPECT_TRUE(rig.transport->requests.empty());
        EXPECT_EQ(rig.ini.ReadString(u"Anna", u"LDateF", u"-"), u"-");
    }
}

TEST(ImportRun, CountdownShowsTenCaptionsAndClosesOnTheEleventhTick) {
    RunRig rig;
    rig.StoreAuthorization(u"stored", "7", 30 * 86400);
    rig.service = NothingNew;
    ImportRun& run = rig.Create();
    run.FormShow();
    run.tmStartTimer();
    ASSERT_EQ(run.Phase(), RunPhase::countdown);
    EXPECT_TRUE(rig.view.Enabled(ImportTimer::tmProc));
    for (int n = 10; n >= 1; --n) {
        run.tmProcTimer();
        EXPECT_TRUE(rig.view.closes.empty()) << "closed early after caption " << n;
    }
    EXPECT_EQ(rig.view.captions,
              (std::vector<std::u16string>{u"&OK [10]", u"&OK [9]", u"&OK [8]", u"&OK [7]", u"&OK [6]", u"&OK [5]",
                                           u"&OK [4]", u"&OK [3]", u"&OK [2]", u"&OK [1]"}));
    run.tmProcTimer();
    EXPECT_EQ(rig.view.closes, std::vector<int>{mrCancel});
    EXPECT_FALSE(rig.view.Enabled(ImportTimer::tmProc));
    EXPECT_EQ(run.Phase(), RunPhase::closing);
}

TEST(ImportRun, AbortAndCloseTimerEndWithTheAbortResult) {
    RunRig rig;
    ImportRun& run = rig.Create();
    run.btnAbortClick();
    EXPECT_EQ(run.StepCode(), scAborted);
    EXPECT_EQ(rig.view.closes, std::vector<int>{mrAbort});
    rig.view.SetTimerEnabled(ImportTimer::tmClose, true);
    run.tmCloseTimer();
    EXPECT_FALSE(rig.view.Enabled(ImportTimer::tmClose));
    EXPECT_EQ(rig.view.closes, (std::vector<int>{mrAbort, mrAbort}));
}

// An error raised while an event is taken (here the bookkeeping meeting a full disk after an
// Abort stopped the transfer) leaves the events behind it queued: the Abort still ends the show.
TEST(ImportRun, AnAbortQueuedBehindAnErrorStillEndsTheShow) {
    RunRig rig;
    rig.StoreAuthorization(u"stored", "7", 30 * 86400);
    rig.store = std::make_shared<FillingStore>(0);
    ImportRun* run = nullptr;
    rig.service = [&](const FakeRequest& r) {
        if (rig.view.closes.empty() && run->Phase() == RunPhase::transferring) run->btnAbortClick();
        return NothingNew(r);
    };
    run = &rig.Create();
    run->FormShow();
    EXPECT_THROW(run->tmStartTimer(), Error);
    EXPECT_EQ(rig.view.closes, (std::vector<int>{mrAbort}));
    EXPECT_EQ(run->Phase(), RunPhase::closing);
}

TEST(ImportRun, CloseWritesTheAuthorizationItHolds) {
    RunRig rig;
    rig.StoreAuthorization(u"new-token", "99", 30 * 86400);
    rig.Create().FormClose();
    EXPECT_EQ(rig.ini.Get(u"Anna", u"UserID"), std::u16string(u"99"));
    EXPECT_EQ(rig.ini.Get(u"Anna", u"MemberID"), std::u16string(u"{MEMBER}"));
    RunRig reread;
    reread.ini.values = rig.ini.values;
    EXPECT_EQ(ReadStoredToken(reread.ini, *UserTokenVault(), u"Anna").token, u"new-token");
}

TEST(ImportRun, CloseRemovesAnExpiredTokenFromTheFile) {
    RunRig rig;
    rig.StoreAuthorization(u"old-token", "", 3600);  // expired at the next run
    ASSERT_NE(rig.ini.Get(u"Anna", u"ATokenProtected").value_or(u""), u"");
    rig.Create().FormClose();
    EXPECT_EQ(rig.ini.Get(u"Anna", u"ATokenProtected"), std::u16string());
    EXPECT_EQ(rig.ini.Get(u"Anna", u"UserID"), std::u16string());
    EXPECT_EQ(rig.ini.Get(u"Anna", u"MemberID"), std::u16string(u"{MEMBER}"));
}

// An older version's scrambled token: the run transfers with it, no sign-in, and the close
// leaves it sealed with ATokenNew empty.
TEST(ImportRun, AScrambledTokenImportsWithoutSignInAndEndsSealed) {
    RunRig rig;
    rig.ini.WriteString(u"Anna", u"ATokenNew", u"rRBuOdeGf+lS");  // "token-XYZ"
    rig.ini.WriteString(u"Anna", u"UserID", u"7");
    SaveTokenDate(rig.ini, u"Anna", RunRig::kNow, 30 * 86400, UserDecimalSeparator());
    rig.service = NothingNew;
    ImportRun& run = rig.Create();
    run.FormShow();
    run.tmStartTimer();
    EXPECT_TRUE(rig.client->shown.empty());
    EXPECT_EQ(run.Phase(), RunPhase::countdown);
    ASSERT_FALSE(rig.transport->requests.empty());
    EXPECT_NE(rig.transport->requests[0].headers.find("Authorization: Bearer token-XYZ\r\n"), std::string::npos);
    run.FormClose();
    EXPECT_EQ(rig.ini.Get(u"Anna", u"ATokenNew"), std::u16string());
    EXPECT_EQ(ReadStoredToken(rig.ini, *UserTokenVault(), u"Anna").source, StoredTokenSource::sealed);
    EXPECT_EQ(ReadStoredToken(rig.ini, *UserTokenVault(), u"Anna").token, u"token-XYZ");
}

// Sealed for another Windows user (a copied profile): no token, a new sign-in, the reason in the
// protocol and no message box; the close drops the value that did not open.
TEST(ImportRun, ATokenThatDoesNotOpenLeadsToASignIn) {
    RunRig rig;
    rig.StoreAuthorization(u"theirs", "7", 30 * 86400);
    RunRig copied;
    copied.ini.values = rig.ini.values;
    WriteStoredToken(copied.ini, *StandInTokenVault("other-user"), u"Anna", u"theirs");
    ImportRun& run = copied.Create();
    EXPECT_FALSE(run.HasToken());
    run.FormShow();
    run.tmStartTimer();
    EXPECT_EQ(copied.client->shown.size(), 1u);
    EXPECT_EQ(run.Phase(), RunPhase::signing_in);
    ASSERT_FALSE(run.Protocol().Lines().empty());
    EXPECT_EQ(run.Protocol().Lines().front(),
              u"Stored sign-in unreadable (sealed for another Windows user or computer, or damaged): signing in anew");
    EXPECT_EQ(copied.view.status, u"Request Token");  // the sign-in's text, not an error
    run.FormClose();
    EXPECT_EQ(copied.ini.Get(u"Anna", u"ATokenProtected"), std::u16string());
}

class ProtocolLog : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("brenvik_run_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string Read(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::filesystem::path dir;
};

TEST_F(ProtocolLog, WrittenOnlyWithLoggingOnAndLines) {
    struct Case {
        const char* name;
        bool do_log;
        std::vector<std::u16string> lines;
        std::string file;  // empty: the old file stays
    };
    const Case cases[] = {
        {"logging on with lines",
         true,
         {u"https://a/b?x=1", u"R\u00e4sult", u""},
         "https://a/b?x=1\r\nR\xe4sult\r\n\r\n"},
        {"logging on, empty list", true, {}, ""},
        {"logging off", false, {u"line"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto log = dir / "protocol.log";
        { std::ofstream(log, std::ios::binary) << "old"; }
        ProtocolList list(c.do_log);
        for (const auto& l : c.lines) list.Add(l);
        list.WriteLog(utf8_to_u16((dir / "plugin.ini").string()));
        EXPECT_EQ(Read(log), c.file.empty() ? "old" : c.file);
    }
}

// With logging on, the sign-in's lines carry no code, token or client secret.
TEST(ImportRun, ProtocolHoldsNoSecrets) {
    RunRig rig;
    rig.service = NothingNew;
    ImportRun& run = rig.Create();
    rig.client->while_shown = [&] { rig.Get("/?code=c0de-secret&state=" + rig.StateOfAddress()); };
    run.FormShow();
    run.tmStartTimer();
    rig.view.RunPosted();
    run.FTimerTimer();
    run.tmProcTimer();
    ASSERT_TRUE(run.HasToken());
    ASSERT_GE(run.Protocol().Lines().size(), 3u);
    for (const auto& line : run.Protocol().Lines()) {
        const std::string text = u16_to_utf8(line);
        EXPECT_EQ(text.find("c0de-secret"), std::string::npos) << text;
        EXPECT_EQ(text.find("tok-1"), std::string::npos) << text;
        EXPECT_EQ(text.find("sim-secret"), std::string::npos) << text;
    }
    EXPECT_EQ(u16_to_utf8(run.Protocol().Lines()[1]),
              "https://token.test/v2/oauth2/token?grant_type=authorization_code&code=<hidden>");
}

TEST(ProtocolLogPath, IsBesideTheIniFile) {
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"C:\\Data\\Host\\plugin.ini", u"C:\\Data\\Host\\protocol.log"},
        {u"C:plugin.ini", u"C:protocol.log"},
        {u"plugin.ini", u"protocol.log"},
    };
    for (const auto& [ini_path, log_path] : cases) EXPECT_EQ(ProtocolList::LogPathBeside(ini_path), log_path);
}

TEST_F(ProtocolLog, FailedLogStillStopsTheListener) {
    RunRig rig(true, utf8_to_u16((dir / "missing" / "plugin.ini").string()));
    ImportRun& run = rig.Create();
    run.FormShow();
    run.tmStartTimer();  // signs in: the listener runs, the authorization line is in the list
    ASSERT_EQ(rig.deactivations, 0);
    EXPECT_THROW(run.FormDestroy(), Error);
    EXPECT_EQ(rig.deactivations, 1);
    EXPECT_FALSE(rig.view.Enabled(ImportTimer::FTimer));
}

}  // namespace
}  // namespace brenvik::test
