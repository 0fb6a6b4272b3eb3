#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "common/error.h"
#include "common/text.h"
#include "import/status_texts.h"
#include "import/transfer.h"
#include "memory_ini.h"

namespace brenvik {
namespace {

namespace fs = std::filesystem;

struct Reply {
    int status = 200;
    std::string body;
    bool drop = false;  // the connection fails: the verb raises
};

struct Call {
    std::string method, target, headers, body;
};

// A service client whose verbs answer from a table, with the transport's body rules.
class FakeClient : public TFlowClient {
public:
    std::map<std::string, Reply> replies;  // "METHOD target" -> reply
    std::vector<Call> calls;

    Reply Answer(const std::string& method, const std::u16string& target, const THeaderList& h, const std::string& body) {
        const std::string t = u16_to_utf8(target);
        calls.push_back({method, t, u16_to_utf8(HeaderText(h)), body});
        const auto it = replies.find(method + " " + t);
        const Reply r = it == replies.end() ? Reply{404, R"({"error":"not found"})"} : it->second;
        if (r.drop) throw Error("InternetConnect Error 12029 Description cannot connect");
        return r;
    }
    int32_t Post(const char* m, const std::u16string& host, const std::u16string& res, THeaderList h,
                 const std::string& body, std::string& out) {
        out.clear();
        const Reply r = Answer(m, u"https://" + host + res, h, body);
        if (r.status == 200 || r.status == 201 || r.status == 401) out = r.body;
        return r.status;
    }
    int32_t HttpsPost(const std::u16string& s, const std::u16string& r, THeaderList h, const std::string& b,
                      std::string& out) override {
        return Post("POST", s, r, h, b, out);
    }
    int32_t HttpsPutEx(const std::u16string& s, const std::u16string& r, THeaderList h, const std::string& b,
                       std::string& out) override {
        return Post("PUT", s, r, h, b, out);
    }
    std::string HttpsGet(const std::u16string& url, THeaderList h) override { return Answer("GET", url, h, "").body; }
    std::string HttpsGet(const std::u16string& url, THeaderList h, const std::u16string& file, int64_t,
                         int32_t* status) override {
        const Reply r = Answer("GET", url, h, "");
        std::u16string unix_path = file;  // the system's paths use backslashes
        std::replace(unix_path.begin(), unix_path.end(), u'\\', u'/');
        std::ofstream(fs::path(u16_to_utf8(unix_path)), std::ios::binary) << r.body;
        if (status) *status = r.status;
        return {};
    }
};

// The window side: records what the transfer shows.
class FakeView : public ImportView {
public:
    std::vector<std::u16string> statuses, labels;
    bool proc_timer = false;
    void SetStatusText(const std::u16string& t) override { statuses.push_back(t); }
    void SetProtText(const std::u16string& t) override { labels.push_back(t); }
    void SetAbortCaption(const std::u16string&) override {}
    void SetTimerEnabled(ImportTimer timer, bool enabled) override {
        if (timer == ImportTimer::tmProc) proc_timer = enabled;
    }
    void CloseModal(int) override {}
    void ProcessMessages() override {}
    void BringToFront() override {}
    void Post(std::function<void()> action) override { action(); }
    std::string Status() const { return statuses.empty() ? "" : u16_to_utf8(statuses.back()); }
};

const std::string kUser = "https://api/v3/users/42";
const std::string kTx = kUser + "/exercise-transactions";

std::string Exercise(int i) { return kTx + "/7/exercises/" + std::to_string(i); }

// One import window's worth of transfer: the sequence with a scripted client, a recording view
// and a sync folder.
class Rig {
public:
    explicit Rig(const std::string& name)
        : seq_(view_, ini_, u"user", std::make_unique<FakeClient>(), [] { return 45000.0; }),
          client_(static_cast<FakeClient&>(*seq_.FClient)) {
        dir_ = fs::temp_directory_path() / ("brenvik-transfer-" + name);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        client_.Token_Access_New = u"TOK";
        seq_.fUserID = "42";
        seq_.fMemberID = "{M1}";
        seq_.fblnprot = true;
        seq_.Steps.RequestAuthorization = [this](ImportSequence&) { ++sign_ins_; };
        InstallTransfer(seq_, {u"api", ascii_to_u16(dir_.string())});
        Serve(3);
    }
    ~Rig() { fs::remove_all(dir_); }

    // A user registered as {M1} with n exercises in transaction 7.
    void Serve(int n) {
        auto& r = client_.replies;
        r["GET " + kUser] = {200, R"({"member-id":"{M1}","polar-user-id":42})"};
        r["POST https://api/v3/users"] = {200, R"({"member-id":"new"})"};
        r["POST " + kTx] = {201, R"({"transaction-id":7,"resource-uri":"x"})"};
        std::string list = R"({"exercises":[)";
        for (int i = 0; i < n; ++i) {
            list += (i ? "," : "") + ("\"" + Exercise(i) + "\"");
            r["GET " + Exercise(i) + "/fit"] = {200, "FIT-" + std::to_string(i)};
        }
        r["GET " + kTx + "/7"] = {200, list + "]}"};
        r["PUT " + kTx + "/7"] = {200, ""};
    }
    void Run(uint8_t limit = 50) {
        seq_.fMaxFiles = limit;
        seq_.RunTransfer();
    }
    bool Countdown() const { return seq_.fTMode == 1 && seq_.ficounter == 10 && view_.proc_timer; }
    bool Sent(const std::string& method, const std::string& target) const {
        for (const auto& c : client_.calls)
            if (c.method == method && c.target == target) return true;
        return false;
    }
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    void ClearFolder() {
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }

    fs::path dir_;
    FakeView view_;
    test::MemoryIni ini_;
    ImportSequence seq_;
    FakeClient& client_;
    int sign_ins_ = 0;
};

class TransferTest : public ::testing::Test {
protected:
    TransferTest() : rig_(::testing::UnitTest::GetInstance()->current_test_info()->name()) {}
    void Serve(int n) { rig_.Serve(n); }
    void Run(uint8_t limit = 50) { rig_.Run(limit); }
    bool Sent(const std::string& m, const std::string& t) const { return rig_.Sent(m, t); }
    std::vector<std::string> Files() const { return rig_.Files(); }

    Rig rig_;
    FakeClient& client_ = rig_.client_;
    FakeView& view_ = rig_.view_;
    ImportSequence& seq_ = rig_.seq_;
};

TEST_F(TransferTest, FullCycleSendsTheExactRequests) {
    Run();
    ASSERT_EQ(client_.calls.size(), 7u);
    const std::string bearer = "Authorization: Bearer TOK\r\n";
    const Call expected[] = {
        {"GET", kUser, bearer + "Accept: application/json", ""},
        {"POST", kTx, bearer + "Accept: application/json", ""},
        {"GET", kTx + "/7", bearer + "Accept: application/json", ""},
        {"GET", Exercise(2) + "/fit", bearer + "Accept: */*", ""},
        {"GET", Exercise(1) + "/fit", bearer + "Accept: */*", ""},
        {"GET", Exercise(0) + "/fit", bearer + "Accept: */*", ""},
        {"PUT", kTx + "/7", bearer, ""},
    };
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(client_.calls[i].method, expected[i].method) << i;
        EXPECT_EQ(client_.calls[i].target, expected[i].target) << i;
        EXPECT_EQ(client_.calls[i].headers, expected[i].headers) << i;
        EXPECT_EQ(client_.calls[i].body, expected[i].body) << i;
    }
    EXPECT_EQ(Files(), (std::vector<std::string>{"PFlowFile_0.fit", "PFlowFile_1.fit", "PFlowFile_2.fit"}));
    EXPECT_EQ(seq_.fCounter, 3);
    EXPECT_EQ(seq_.fiCode, 32);
    EXPECT_EQ(view_.Status(), "Transaction comitted");
    EXPECT_TRUE(rig_.Countdown());
    EXPECT_EQ(u16_to_utf8(view_.labels.back()), "Download finished.");
    // With logging on, the POST and PUT steps leave their request and answer lines.
    EXPECT_EQ(u16_to_utf8(seq_.fProtList.front()), kTx + "?");
}

TEST_F(TransferTest, RegistrationSendsTheMemberIdObject) {
    seq_.fMemberID.clear();
    Run();
    ASSERT_TRUE(Sent("POST", "https://api/v3/users"));
    const Call& reg = client_.calls[1];
    EXPECT_EQ(reg.headers, "Authorization: Bearer TOK\r\nContent-Type: application/json\r\nAccept: application/json");
    ASSERT_EQ(seq_.fMemberID.size(), 38u);
    EXPECT_EQ(reg.body, "{\"member-id\": \"" + seq_.fMemberID + "\"}");
    EXPECT_EQ(seq_.fMemberID.front(), '{');
    EXPECT_EQ(seq_.fMemberID[9], '-');
    EXPECT_EQ(seq_.fMemberID.find_first_of("abcdef"), std::string::npos);
}

TEST_F(TransferTest, DownloadLimitTakesTheLastEntriesFirst) {
    Serve(5);
    Run(2);
    EXPECT_EQ(Files(), (std::vector<std::string>{"PFlowFile_2.fit", "PFlowFile_3.fit", "PFlowFile_4.fit"}));
    EXPECT_EQ(seq_.fCounter, 5);
    // Entries 1 and 0 were not read: the transaction stays open, so the service offers them again.
    EXPECT_FALSE(Sent("PUT", kTx + "/7"));
    EXPECT_EQ(view_.Status(), u16_to_utf8(LimitReachedText(2)));
    EXPECT_TRUE(rig_.Countdown());

    rig_.ClearFolder();
    Run(0);
    EXPECT_EQ(Files(), (std::vector<std::string>{"PFlowFile_4.fit"}));
    EXPECT_FALSE(Sent("PUT", kTx + "/7"));
}

TEST_F(TransferTest, DownloadLimitThatCoversTheListCommits) {
    Serve(3);
    Run(2);  // limit + 1 = 3 downloads
    EXPECT_EQ(Files().size(), 3u);
    EXPECT_TRUE(Sent("PUT", kTx + "/7"));
    EXPECT_EQ(view_.Status(), "Transaction comitted");
}

TEST_F(TransferTest, EmptyListStillCommits) {
    Serve(0);
    Run();
    EXPECT_TRUE(Sent("PUT", kTx + "/7"));
    EXPECT_EQ(seq_.fCounter, 0);
    EXPECT_TRUE(rig_.Countdown());
}

TEST_F(TransferTest, ReportedMemberIdMeansNoRegistration) {
    Run();
    EXPECT_FALSE(Sent("POST", "https://api/v3/users"));
    EXPECT_EQ(seq_.fMemberID, "{M1}");
}

TEST_F(TransferTest, RefusedTransactionSignsInOnceThenWaits) {
    client_.replies["POST " + kTx] = {500, ""};
    Run();
    EXPECT_EQ(rig_.sign_ins_, 1);
    EXPECT_TRUE(client_.Token_Access_New.empty());
    client_.Token_Access_New = u"TOK2";
    Run();  // the second attempt after the renewed sign-in
    EXPECT_EQ(rig_.sign_ins_, 1);
    EXPECT_EQ(view_.Status(), "Transaction: failed!");
    EXPECT_FALSE(rig_.Countdown());
    EXPECT_EQ(client_.Token_Access_New, u"TOK2");
}

// One answer at one step, the rest of the service well-behaved: what the run ends with.
struct Expect {
    std::string status;  // the last status text
    bool registers = false, commits = false;
    int sign_ins = 0;
    int32_t counter = 0;
    bool raises = false;
    bool files = false;  // all three sessions left in the sync folder
};

struct StepCase {
    std::string name;
    std::string key;  // "METHOD target" of the step
    Reply reply;
    bool stored_member;  // a member id is stored
    Expect expect;
};

enum class Step { check, reg, create, list, fit, commit };
constexpr int kDrop = 0;
const int kAnswers[] = {200, 201, 204, 401, 403, 404, 409, 429, 500, kDrop};

// The outcome of each answer at each step, as the transfer's failure table gives it.
Expect Outcome(Step step, int a) {
    const bool ok = a == 200 || a == 201;
    const Expect imported{"Transaction comitted", step == Step::reg, true, 0, 3, false, true};
    const auto sign_in = [&](const char* s) { return Expect{s, step == Step::reg, false, 1, 0, false, false}; };
    const auto raises = [&](const char* s) {
        const bool committing = step == Step::commit;
        return Expect{s, step == Step::reg, committing, 0, committing ? 3 : 0, true, committing};
    };
    switch (step) {
    case Step::check:  // any answer without a member id leads to a registration
        if (a == kDrop) return raises("Check for user data");
        return ok ? imported : Expect{"Transaction comitted", true, true, 0, 3, false, true};
    case Step::reg:
        if (a == kDrop) return raises("Register User");
        if (ok || a == 409) return imported;
        return sign_in(a == 204 ? "User not found!" : "User registration failed!");
    case Step::create:
        if (a == kDrop) return raises("Create Transaction");
        if (ok) return imported;
        if (a == 204) return {"No new training session data available!"};
        return sign_in("Transaction: failed!");
    case Step::list:  // an unreadable list still commits
        if (a == kDrop) return raises("Get exercise list");
        return ok ? imported : Expect{"Transaction comitted", false, true, 0, 0, false, false};
    case Step::fit:  // a refused download hands nothing over
        if (a == kDrop) return raises("Download exercise: 1");
        return ok ? imported : Expect{u16_to_utf8(status::kDownloadFailed)};
    case Step::commit:  // the countdown runs all the same
        if (a == kDrop) return raises("Commit Transation");
        return a == 200 ? imported : Expect{"Commitment failed!", false, true, 0, 3, false, true};
    }
    return {};
}

std::vector<StepCase> StatusCases() {
    const std::string ok_bodies[] = {R"({"member-id":"{M1}"})", R"({"member-id":"x"})", R"({"transaction-id":7})",
                                     R"({"exercises":[")" + Exercise(0) + R"(",")" + Exercise(1) + R"(",")" +
                                         Exercise(2) + R"("]})",
                                     "FIT-1", ""};
    const std::pair<Step, std::string> steps[] = {
        {Step::check, "GET " + kUser},         {Step::reg, "POST https://api/v3/users"},
        {Step::create, "POST " + kTx},         {Step::list, "GET " + kTx + "/7"},
        {Step::fit, "GET " + Exercise(1) + "/fit"}, {Step::commit, "PUT " + kTx + "/7"},
    };
    std::vector<StepCase> cases;
    for (const auto& [step, key] : steps) {
        for (int a : kAnswers) {
            Reply r{a, "", a == kDrop};
            if (a == 200 || a == 201) r.body = ok_bodies[static_cast<int>(step)];
            else if (a != 204 && a != kDrop) r.body = R"({"error":"x"})";
            cases.push_back({key + " -> " + (a == kDrop ? std::string("dropped") : std::to_string(a)), key, r,
                             step != Step::reg, Outcome(step, a)});
        }
    }
    // Success statuses without the body they promise.
    cases.push_back({"register 200 without body", steps[1].second, {200, ""}, false,
                     {"User registration failed!", true, false, 1}});
    cases.push_back({"transaction without id", steps[2].second, {201, R"({"resource-uri":"x"})"}, true,
                     {"Transaction: created"}});
    return cases;
}

TEST_F(TransferTest, StatusTable) {
    const std::vector<std::string> all = {"PFlowFile_0.fit", "PFlowFile_1.fit", "PFlowFile_2.fit"};
    for (const auto& c : StatusCases()) {
        SCOPED_TRACE(c.name);
        Rig rig("table");
        if (!c.stored_member) rig.seq_.fMemberID.clear();
        rig.client_.replies[c.key] = c.reply;
        bool raised = false;
        try {
            rig.Run();
        } catch (const Error&) {
            raised = true;
        }
        const Expect& e = c.expect;
        EXPECT_EQ(raised, e.raises);
        EXPECT_EQ(rig.view_.Status(), e.status);
        EXPECT_EQ(rig.Sent("POST", "https://api/v3/users"), e.registers);
        EXPECT_EQ(rig.Sent("PUT", kTx + "/7"), e.commits);
        EXPECT_EQ(rig.sign_ins_, e.sign_ins);
        EXPECT_EQ(rig.seq_.fCounter, e.counter);
        EXPECT_EQ(rig.Files(), e.files ? all : std::vector<std::string>{});
        const bool no_new_data = e.status == "No new training session data available!";
        EXPECT_EQ(rig.Countdown(), !e.raises && (e.commits || no_new_data));
    }
}

}  // namespace
}  // namespace brenvik
