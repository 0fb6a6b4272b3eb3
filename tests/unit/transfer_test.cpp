#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "common/error.h"
#include "common/text.h"
#include "import/transfer.h"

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

class FakeHost : public TransferHost {
public:
    std::vector<std::u16string> statuses, labels, protocol;
    int countdowns = 0, sequences = 0;
    void SetStatus(const std::u16string& t) override { statuses.push_back(t); }
    void SetLabel(const std::u16string& t) override { labels.push_back(t); }
    void ProcessMessages() override {}
    void StartCountdown() override { ++countdowns; }
    void StartSequence() override { ++sequences; }
    void AddProtocol(const std::u16string& l) override { protocol.push_back(l); }
    std::string Status() const { return statuses.empty() ? "" : u16_to_utf8(statuses.back()); }
};

const std::string kUser = "https://api/v3/users/42";
const std::string kTx = kUser + "/exercise-transactions";

std::string Exercise(int i) { return kTx + "/7/exercises/" + std::to_string(i); }

// One import window's worth of transfer: the client, the window side, the state and a sync folder.
class Rig {
public:
    explicit Rig(const std::string& name) {
        dir_ = fs::temp_directory_path() / ("brenvik-transfer-" + name);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        client_.Token_Access_New = u"TOK";
        state_.fUserID = "42";
        state_.fMemberID = "{M1}";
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
        TransferConfig cfg{u"api", ascii_to_u16(dir_.string()), limit, true};
        ExerciseTransfer(client_, host_, state_, cfg).RunTransfer();
    }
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
    FakeClient client_;
    FakeHost host_;
    TransferState state_;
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
    FakeHost& host_ = rig_.host_;
    TransferState& state_ = rig_.state_;
    fs::path& dir_ = rig_.dir_;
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
    EXPECT_EQ(state_.fCounter, 3);
    EXPECT_EQ(state_.fiCode, 32);
    EXPECT_EQ(host_.Status(), "Transaction comitted");
    EXPECT_EQ(host_.countdowns, 1);
    EXPECT_EQ(u16_to_utf8(host_.labels.back()), "Download finished.");
    // With logging on, the POST and PUT steps leave their request and answer lines.
    EXPECT_EQ(u16_to_utf8(host_.protocol.front()), kTx + "?");
}

TEST_F(TransferTest, RegistrationSendsTheMemberIdObject) {
    state_.fMemberID.clear();
    Run();
    ASSERT_TRUE(Sent("POST", "https://api/v3/users"));
    const Call& reg = client_.calls[1];
    EXPECT_EQ(reg.headers, "Authorization: Bearer TOK\r\nContent-Type: application/json\r\nAccept: application/json");
    ASSERT_EQ(state_.fMemberID.size(), 38u);
    EXPECT_EQ(reg.body, "{\"member-id\": \"" + state_.fMemberID + "\"}");
    EXPECT_EQ(state_.fMemberID.front(), '{');
    EXPECT_EQ(state_.fMemberID[9], '-');
    EXPECT_EQ(state_.fMemberID.find_first_of("abcdef"), std::string::npos);
}

TEST_F(TransferTest, DownloadLimitTakesTheLastEntriesFirst) {
    Serve(5);
    Run(2);
    EXPECT_EQ(Files(), (std::vector<std::string>{"PFlowFile_2.fit", "PFlowFile_3.fit", "PFlowFile_4.fit"}));
    EXPECT_TRUE(Sent("PUT", kTx + "/7"));
    EXPECT_EQ(state_.fCounter, 5);

    rig_.ClearFolder();
    Run(0);
    EXPECT_EQ(Files(), (std::vector<std::string>{"PFlowFile_4.fit"}));
}

TEST_F(TransferTest, EmptyListStillCommits) {
    Serve(0);
    Run();
    EXPECT_TRUE(Sent("PUT", kTx + "/7"));
    EXPECT_EQ(state_.fCounter, 0);
    EXPECT_EQ(host_.countdowns, 1);
}

TEST_F(TransferTest, ReportedMemberIdMeansNoRegistration) {
    Run();
    EXPECT_FALSE(Sent("POST", "https://api/v3/users"));
    EXPECT_EQ(state_.fMemberID, "{M1}");
}

TEST_F(TransferTest, RefusedTransactionSignsInOnceThenWaits) {
    client_.replies["POST " + kTx] = {500, ""};
    Run();
    EXPECT_EQ(host_.sequences, 1);
    EXPECT_TRUE(client_.Token_Access_New.empty());
    client_.Token_Access_New = u"TOK2";
    Run();  // the second attempt after the renewed sign-in
    EXPECT_EQ(host_.sequences, 1);
    EXPECT_EQ(host_.Status(), "Transaction: failed!");
    EXPECT_EQ(host_.countdowns, 0);
    EXPECT_EQ(client_.Token_Access_New, u"TOK2");
}

// One answer at one step, the rest of the service well-behaved.
struct StepCase {
    const char* name;
    std::string key;  // "METHOD target" of the step
    Reply reply;
    bool stored_member;    // a member id is stored
    std::string status;    // the last status text
    bool registers, commits;
    int sign_ins;
    int32_t counter;
    bool raises;
    std::vector<std::string> files;  // left in the sync folder
};

TEST_F(TransferTest, StatusTable) {
    const std::vector<std::string> all = {"PFlowFile_0.fit", "PFlowFile_1.fit", "PFlowFile_2.fit"};
    const std::string reg = "POST https://api/v3/users";
    const std::string fit1 = "GET " + Exercise(1) + "/fit";
    const std::vector<StepCase> cases = {
        // The user check: any answer without a member id leads to a registration.
        {"check 204", "GET " + kUser, {204, ""}, true, "Transaction comitted", true, true, 0, 3, false, all},
        {"check 401", "GET " + kUser, {401, R"({"error":"x"})"}, true, "Transaction comitted", true, true, 0, 3, false, all},
        {"check drop", "GET " + kUser, {0, "", true}, true, "Check for user data", false, false, 0, 0, true, {}},
        // The registration.
        {"register 201", reg, {201, R"({"member-id":"x"})"}, false, "Transaction comitted", true, true, 0, 3, false, all},
        {"register 200 empty", reg, {200, ""}, false, "User registration failed!", true, false, 1, 0, false, {}},
        {"register 204", reg, {204, ""}, false, "User not found!", true, false, 1, 0, false, {}},
        {"register 409", reg, {409, ""}, false, "Transaction comitted", true, true, 0, 3, false, all},
        {"register 403", reg, {403, R"({"error":"consents"})"}, false, "User registration failed!", true, false, 1, 0, false, {}},
        {"register 401", reg, {401, R"({"error":"x"})"}, false, "User registration failed!", true, false, 1, 0, false, {}},
        {"register 429", reg, {429, ""}, false, "User registration failed!", true, false, 1, 0, false, {}},
        {"register drop", reg, {0, "", true}, false, "Register User", true, false, 0, 0, true, {}},
        // The transaction.
        {"create 200", "POST " + kTx, {200, R"({"transaction-id":7})"}, true, "Transaction comitted", false, true, 0, 3, false, all},
        {"create 201 no id", "POST " + kTx, {201, R"({"resource-uri":"x"})"}, true, "Transaction: created", false, false, 0, 0, false, {}},
        {"create 204", "POST " + kTx, {204, ""}, true, "No new training session data available!", false, false, 0, 0, false, {}},
        {"create 401", "POST " + kTx, {401, R"({"error":"x"})"}, true, "Transaction: failed!", false, false, 1, 0, false, {}},
        {"create 403", "POST " + kTx, {403, ""}, true, "Transaction: failed!", false, false, 1, 0, false, {}},
        {"create 429", "POST " + kTx, {429, ""}, true, "Transaction: failed!", false, false, 1, 0, false, {}},
        {"create 500", "POST " + kTx, {500, ""}, true, "Transaction: failed!", false, false, 1, 0, false, {}},
        {"create drop", "POST " + kTx, {0, "", true}, true, "Create Transaction", false, false, 0, 0, true, {}},
        // The list: an unreadable list still commits.
        {"list 404", "GET " + kTx + "/7", {404, R"({"error":"x"})"}, true, "Transaction comitted", false, true, 0, 0, false, {}},
        {"list drop", "GET " + kTx + "/7", {0, "", true}, true, "Get exercise list", false, false, 0, 0, true, {}},
        // A refused download hands nothing over and leaves the sessions at the service.
        {"fit 204", fit1, {204, ""}, true, "", false, false, 0, 0, false, {}},
        {"fit 401", fit1, {401, R"({"error":"x"})"}, true, "", false, false, 0, 0, false, {}},
        {"fit 404", fit1, {404, R"({"error":"x"})"}, true, "", false, false, 0, 0, false, {}},
        {"fit 429", fit1, {429, ""}, true, "", false, false, 0, 0, false, {}},
        {"fit 500", fit1, {500, "oops"}, true, "", false, false, 0, 0, false, {}},
        {"fit drop", fit1, {0, "", true}, true, "Download exercise: 1", false, false, 0, 0, true, {}},
        // The commit: the countdown runs all the same.
        {"commit 404", "PUT " + kTx + "/7", {404, ""}, true, "Commitment failed!", false, true, 0, 3, false, all},
        {"commit 500", "PUT " + kTx + "/7", {500, ""}, true, "Commitment failed!", false, true, 0, 3, false, all},
    };
    const std::string failed = u16_to_utf8(kDownloadFailedText);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(std::string("table-") + c.name);
        if (!c.stored_member) rig.state_.fMemberID.clear();
        rig.client_.replies[c.key] = c.reply;
        bool raised = false;
        try {
            rig.Run();
        } catch (const Error&) {
            raised = true;
        }
        EXPECT_EQ(raised, c.raises);
        EXPECT_EQ(rig.host_.Status(), c.status.empty() ? failed : c.status);
        EXPECT_EQ(rig.Sent("POST", "https://api/v3/users"), c.registers);
        EXPECT_EQ(rig.Sent("PUT", kTx + "/7"), c.commits);
        EXPECT_EQ(rig.host_.sequences, c.sign_ins);
        EXPECT_EQ(rig.state_.fCounter, c.counter);
        EXPECT_EQ(rig.Files(), c.files);
        const bool no_new_data = c.key == "POST " + kTx && c.reply.status == 204;
        const bool countdown = !c.raises && (c.commits || no_new_data);
        EXPECT_EQ(rig.host_.countdowns, countdown ? 1 : 0);
    }
}

}  // namespace
}  // namespace brenvik
