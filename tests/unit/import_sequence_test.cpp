#include "import/import_sequence.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>

#include "common/text_helpers.h"
#include "common/error.h"
#include "common/text.h"
#include "import/settings.h"
#include "fake_import_view.h"
#include "memory_ini.h"
#include "common/modal_result.h"

namespace brenvik {
namespace {

using test::MemoryIni;

using FakeView = test::FakeImportView;

class FakeListener : public ImportListener {
public:
    explicit FakeListener(bool& deactivated) : deactivated_(deactivated) {}
    void Deactivate() override { deactivated_ = true; }

private:
    bool& deactivated_;
};

const std::u16string kUser = u"Anna";
constexpr TDateTime kNow = 45000.5;

struct Fixture {
    // Stores an authorization the way the window itself does, so the test does not depend on
    // the encoding of the ini values.
    void StoreAuthorization(const std::u16string& token, const std::string& user_id, int32_t expire) {
        SaveAuthorization(ini, kUser, token, user_id, "{MEMBER}");
        SaveTokenDate(ini, kUser, kNow, expire, UserDecimalSeparator());
    }
    std::unique_ptr<ImportSequence> Create() {
        return std::make_unique<ImportSequence>(view, ini, kUser, std::make_unique<TFlowClient>(), [] { return kNow; });
    }
    MemoryIni ini;
    FakeView view;
};

TEST(ImportSequence, CreationSetsCredentialsAndLoadsSettings) {
    Fixture f;
    f.StoreAuthorization(u"tok-123", "4711", 30 * 86400);
    f.ini.WriteString(u"Settings", u"DoLog", u"1");
    f.ini.WriteString(u"Settings", u"MaxFiles", u"7");
    f.ini.WriteString(kUser, u"IE11Comp", u"0");
    auto s = f.Create();
    // The build's credentials (the stand-in's demo client unless configured otherwise).
    EXPECT_EQ(s->FClient->App().Secret, brenvik::kClientSecret);
    EXPECT_EQ(s->FClient->AppID, brenvik::kClientID);
    EXPECT_EQ(s->FClient->Token_Access_New, u"tok-123");
    EXPECT_EQ(s->fUserID, "4711");
    EXPECT_EQ(s->fMemberID, "{MEMBER}");
    EXPECT_TRUE(s->fblnprot);
    EXPECT_EQ(s->fMaxFiles, 7);
    EXPECT_EQ(s->fExpire, 30 * 86400);
    EXPECT_FALSE(s->fIECompMode);
    EXPECT_EQ(s->fiCode, 0);
    EXPECT_EQ(s->fCounter, 0);
}

TEST(ImportSequence, OnlyTheFirstShowStartsTheSequence) {
    Fixture f;
    auto s = f.Create();
    s->FormShow();
    EXPECT_TRUE(s->fInit);
    EXPECT_EQ(f.view.enables, std::vector<ImportTimer>{ImportTimer::tmStart});
    s->FormShow();
    EXPECT_EQ(f.view.enables, std::vector<ImportTimer>{ImportTimer::tmStart});
}

TEST(ImportSequence, StartChoosesTransferOrSignIn) {
    struct Case {
        const char* name;
        std::u16string token;
        std::string user_id;
        bool transfer_hook;
        int8_t code_after_transfer;  // set by the hook
        std::u16string status;       // left by the default steps
        int8_t code;
    };
    const Case cases[] = {
        {"token and user, no transfer yet", u"tok", "1", false, 0, u"Check for user data", 30},
        {"transfer reached the commit", u"tok", "1", true, 32, u"", 32},
        {"transfer stopped at a download", u"tok", "1", true, 15, u"", 30},
        {"transfer left the code at a refused sign-in", u"tok", "1", true, 0, u"", 30},
        {"no token", u"", "1", false, 0, u"Request Token", 0},
        {"no user id", u"tok", "", false, 0, u"Request Token", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.StoreAuthorization(c.token, c.user_id, 30 * 86400);
        auto s = f.Create();
        int transfers = 0;
        if (c.transfer_hook)
            s->Steps.RunTransfer = [&](ImportSequence& seq) {
                ++transfers;
                EXPECT_EQ(seq.fiCode, 0);
                seq.fiCode = static_cast<TStepCode>(c.code_after_transfer);
            };
        s->fiCode = scAborted;  // StartSequence resets it
        f.view.SetTimerEnabled(ImportTimer::tmStart, true);
        s->tmStartTimer();
        EXPECT_FALSE(f.view.Enabled(ImportTimer::tmStart));
        EXPECT_EQ(f.view.status, c.status);
        EXPECT_EQ(s->fiCode, c.code);
        EXPECT_EQ(transfers, c.transfer_hook ? 1 : 0);
        EXPECT_TRUE(f.view.closes.empty());  // waits for Abort
    }
}

TEST(ImportSequence, SignInHookReplacesTheDefaultStep) {
    Fixture f;
    auto s = f.Create();
    int sign_ins = 0;
    s->Steps.RequestAuthorization = [&](ImportSequence& seq) {
        ++sign_ins;
        seq.View().SetStatusText(u"signing in");
    };
    s->StartSequence();
    EXPECT_EQ(sign_ins, 1);
    EXPECT_EQ(f.view.status, u"signing in");
}

TEST(ImportSequence, ProcessTimerExchangesThenTransfers) {
    for (const bool exchanged : {true, false}) {
        SCOPED_TRACE(exchanged);
        Fixture f;
        auto s = f.Create();
        int transfers = 0;
        s->Steps.ExchangeCode = [&](ImportSequence& seq) {
            EXPECT_FALSE(f.view.Enabled(ImportTimer::tmProc));  // never re-entered
            seq.fiCode = scExchange;
            return exchanged;
        };
        s->Steps.RunTransfer = [&](ImportSequence&) { ++transfers; };
        f.view.SetTimerEnabled(ImportTimer::tmProc, true);
        s->tmProcTimer();
        EXPECT_EQ(transfers, exchanged ? 1 : 0);
        EXPECT_FALSE(f.view.Enabled(ImportTimer::tmProc));
        EXPECT_TRUE(f.view.closes.empty());
    }
}

TEST(ImportSequence, CountdownShowsTenCaptionsAndClosesOnTheEleventhTick) {
    Fixture f;
    auto s = f.Create();
    s->StartCountdown();
    EXPECT_TRUE(f.view.Enabled(ImportTimer::tmProc));
    EXPECT_EQ(s->fTMode, 1);
    std::vector<std::u16string> expected;
    for (int n = 10; n >= 1; --n) {
        s->tmProcTimer();
        expected.push_back(u"&OK [" + int_to_u16(n) + u"]");
        EXPECT_TRUE(f.view.closes.empty()) << "closed early after caption " << n;
    }
    EXPECT_EQ(f.view.captions, expected);
    s->tmProcTimer();
    EXPECT_EQ(f.view.closes, std::vector<int>{mrCancel});
    EXPECT_FALSE(f.view.Enabled(ImportTimer::tmProc));
    EXPECT_EQ(f.view.captions.size(), expected.size());
}

TEST(ImportSequence, OtherTimerModesDoNothing) {
    Fixture f;
    auto s = f.Create();
    s->fTMode = 2;
    f.view.SetTimerEnabled(ImportTimer::tmProc, true);
    s->Steps.ExchangeCode = [](ImportSequence&) -> bool { throw Error("must not run"); };
    s->tmProcTimer();
    EXPECT_TRUE(f.view.Enabled(ImportTimer::tmProc));
    EXPECT_TRUE(f.view.captions.empty());
    EXPECT_TRUE(f.view.closes.empty());
}

TEST(ImportSequence, AbortAndCloseTimerEndWithTheAbortResult) {
    Fixture f;
    auto s = f.Create();
    s->StartCountdown();
    s->tmProcTimer();
    s->btnAbortClick();
    EXPECT_EQ(s->fiCode, 64);
    EXPECT_EQ(f.view.closes, std::vector<int>{mrAbort});

    f.view.SetTimerEnabled(ImportTimer::tmClose, true);
    s->tmCloseTimer();
    EXPECT_FALSE(f.view.Enabled(ImportTimer::tmClose));
    EXPECT_EQ(f.view.closes, (std::vector<int>{mrAbort, mrAbort}));
}

TEST(ImportSequence, CloseWritesTheAuthorizationItHolds) {
    Fixture f;
    auto s = f.Create();
    s->FClient->Token_Access_New = u"new-token";
    s->fUserID = "99";
    s->fMemberID = "{ABC}";
    s->FormClose();
    Fixture reread;
    reread.ini.values = f.ini.values;
    SaveTokenDate(reread.ini, kUser, kNow, 30 * 86400, UserDecimalSeparator());
    auto r = reread.Create();
    EXPECT_EQ(r->FClient->Token_Access_New, u"new-token");
    EXPECT_EQ(r->fUserID, "99");
    EXPECT_EQ(r->fMemberID, "{ABC}");
}

TEST(ImportSequence, CloseRemovesAnExpiredTokenFromTheFile) {
    Fixture f;
    f.StoreAuthorization(u"old-token", "", 3600);  // expired at the next run
    ASSERT_NE(f.ini.Get(kUser, u"ATokenNew").value_or(u""), u"");
    auto s = f.Create();
    EXPECT_EQ(s->FClient->Token_Access_New, u"");
    s->FormClose();
    EXPECT_EQ(f.ini.Get(kUser, u"ATokenNew"), std::u16string());
    EXPECT_EQ(f.ini.Get(kUser, u"UserID"), std::u16string());
    EXPECT_EQ(f.ini.Get(kUser, u"MemberID"), std::u16string(u"{MEMBER}"));
}

class ProtocolLog : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("brenvik_seq_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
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
        {"logging on with lines", true, {u"https://a/b?x=1", u"R\u00e4sult", u""}, "https://a/b?x=1\r\nR\xe4sult\r\n\r\n"},
        {"logging on, empty list", true, {}, ""},
        {"logging off", false, {u"line"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto log = dir / "protocol.log";
        { std::ofstream(log, std::ios::binary) << "old"; }
        MemoryIni ini(utf8_to_u16((dir / "plugin.ini").string()));
        ini.WriteString(u"Settings", u"DoLog", c.do_log ? u"1" : u"0");
        FakeView view;
        ImportSequence s(view, ini, kUser);
        EXPECT_EQ(s.ProtocolLogPath(), utf8_to_u16(log.string()));
        for (const auto& l : c.lines) s.Protocol(l);
        s.FormDestroy();
        EXPECT_EQ(Read(log), c.file.empty() ? "old" : c.file);
        EXPECT_EQ(s.FClient, nullptr);
    }
}

TEST(ImportSequenceLog, PathIsBesideTheIniFile) {
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"C:\\Data\\Host\\plugin.ini", u"C:\\Data\\Host\\protocol.log"},
        {u"C:plugin.ini", u"C:protocol.log"},
        {u"plugin.ini", u"protocol.log"},
    };
    for (const auto& [ini_path, log_path] : cases) {
        MemoryIni ini(ini_path);
        FakeView view;
        ImportSequence s(view, ini, kUser);
        EXPECT_EQ(s.ProtocolLogPath(), log_path);
    }
}

TEST_F(ProtocolLog, FailedLogStillStopsTheListener) {
    MemoryIni ini(utf8_to_u16((dir / "missing" / "plugin.ini").string()));
    ini.WriteString(u"Settings", u"DoLog", u"1");
    FakeView view;
    ImportSequence s(view, ini, kUser);
    bool deactivated = false;
    s.FHttpServer = std::make_unique<FakeListener>(deactivated);
    view.SetTimerEnabled(ImportTimer::FTimer, true);
    s.Protocol(u"line");
    EXPECT_THROW(s.FormDestroy(), Error);
    EXPECT_TRUE(deactivated);
    EXPECT_EQ(s.FHttpServer, nullptr);
    EXPECT_FALSE(view.Enabled(ImportTimer::FTimer));
    EXPECT_EQ(s.FClient, nullptr);
}

}  // namespace
}  // namespace brenvik
