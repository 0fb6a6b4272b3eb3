#include <gtest/gtest.h>

#include "import_rig.h"

namespace brenvik::test {
namespace {

std::string Exercise(int tx, int id) { return kTxUrl + "/" + std::to_string(tx) + "/exercises/" + std::to_string(id); }

TEST(Transfer, FullCycleSendsTheExactRequests) {
    ImportRig rig("full", 3, true, 50, true);
    const RunResult run = rig.Run();
    const auto& calls = rig.transport->requests;
    const std::string bearer = "Authorization: Bearer TOK\r\n";
    const FakeRequest expected[] = {
        {"GET", kUserUrl, bearer + "Accept: application/json", ""},
        {"POST", kTxUrl, bearer + "Accept: application/json", ""},
        {"GET", kTxUrl + "/1", bearer + "Accept: application/json", ""},
        {"GET", Exercise(1, 1003) + "/fit", bearer + "Accept: */*", ""},
        {"GET", Exercise(1, 1002) + "/fit", bearer + "Accept: */*", ""},
        {"GET", Exercise(1, 1001) + "/fit", bearer + "Accept: */*", ""},
        {"PUT", kTxUrl + "/1", bearer, ""},
    };
    ASSERT_EQ(calls.size(), 7u);
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(calls[i].method, expected[i].method) << i;
        EXPECT_EQ(calls[i].url, expected[i].url) << i;
        EXPECT_EQ(calls[i].headers, expected[i].headers) << i;
        EXPECT_EQ(calls[i].body, expected[i].body) << i;
    }
    EXPECT_EQ(run.handed, (std::vector<int>{1001, 1002, 1003}));
    EXPECT_EQ(run.counter, 3);
    EXPECT_EQ(run.code, 32);
    EXPECT_EQ(run.status, "Transaction comitted");
    EXPECT_TRUE(run.countdown);
    EXPECT_EQ(rig.view.labels.back(), u"Download finished.");
    // The label names each exercise by its own address (the file is below it).
    std::vector<std::u16string> shown;
    for (const auto& label : rig.view.label_values)
        if (label.id == StatusId::kDownloadAddress) shown.push_back(label.args.at(0));
    EXPECT_EQ(shown, (std::vector<std::u16string>{utf8_to_u16(Exercise(1, 1003)), utf8_to_u16(Exercise(1, 1002)),
                                                   utf8_to_u16(Exercise(1, 1001))}));
    // With logging on: the mode, and the POST and PUT steps' request and answer lines.
    ASSERT_EQ(run.protocol.size(), 5u);
    EXPECT_EQ(run.protocol[0], u"Mode: transaction");
    EXPECT_EQ(run.protocol[1], utf8_to_u16(kTxUrl + "?"));
    EXPECT_EQ(run.protocol[3], utf8_to_u16(kTxUrl + "/1?"));
}

TEST(Transfer, RegistrationSendsTheMemberIdObject) {
    ImportRig rig("register", 1, false);
    rig.Run();
    const FakeRequest& reg = rig.transport->requests[1];
    ASSERT_EQ(reg.url, kApi + "/v3/users");
    EXPECT_EQ(reg.headers, "Authorization: Bearer TOK\r\nContent-Type: application/json\r\nAccept: application/json");
    const std::string member = rig.service.member;
    ASSERT_EQ(member.size(), 38u);
    EXPECT_EQ(reg.body, "{\"member-id\": \"" + member + "\"}");
    EXPECT_EQ(member.front(), '{');
    EXPECT_EQ(member[9], '-');
    EXPECT_EQ(member.find_first_of("abcdef"), std::string::npos);
    EXPECT_EQ(rig.ini.Get(u"user", u"MemberID"), utf8_to_u16(member));
}

TEST(Transfer, ReportedMemberIdMeansNoRegistration) {
    ImportRig rig("member", 1, true);
    rig.Run();
    EXPECT_FALSE(rig.Sent("POST", kApi + "/v3/users"));
    EXPECT_EQ(rig.ini.Get(u"user", u"MemberID"), u"{M1}");
}

// The download limit hands over limit + 1 sessions per run, the newest first, and leaves the
// transaction open; the next runs skip what was handed over and commit once nothing is left.
TEST(Transfer, DownloadLimitHandsEverySessionOverOnceAcrossRuns) {
    ImportRig rig("limit", 5, true, 1);
    const RunResult first = rig.Run();
    EXPECT_EQ(first.handed, (std::vector<int>{1004, 1005}));
    EXPECT_EQ(first.status, "Download limit reached: 3 session(s) stay at the service.");
    EXPECT_EQ(first.counter, 2);
    EXPECT_TRUE(first.countdown);
    EXPECT_FALSE(rig.Sent("PUT", kTxUrl + "/1"));
    EXPECT_EQ(rig.Remembered(), (std::vector<std::string>{"1005", "1004"}));

    const RunResult second = rig.Run();
    EXPECT_EQ(second.handed, (std::vector<int>{1002, 1003}));
    EXPECT_EQ(second.status, "Download limit reached: 1 session(s) stay at the service.");

    const RunResult third = rig.Run();
    EXPECT_EQ(third.handed, (std::vector<int>{1001}));
    EXPECT_EQ(third.status, "Transaction comitted");
    EXPECT_TRUE(rig.service.Offered().empty());
    EXPECT_TRUE(rig.Remembered().empty());
}

TEST(Transfer, EmptyListStillCommits) {
    ImportRig rig("empty", 0, true);
    rig.service.open_empty = true;
    const RunResult run = rig.Run();
    EXPECT_TRUE(rig.Sent("PUT", kTxUrl + "/1"));
    EXPECT_EQ(run.counter, 0);
    EXPECT_EQ(run.status, "Transaction comitted");
    EXPECT_TRUE(run.countdown);
}

TEST(Transfer, ARefusedTokenSignsInAgain) {
    ImportRig rig("renew", 1, true);
    rig.service.token = "OTHER";  // the stored token is refused, and so is every new one
    const RunResult run = rig.Run();
    EXPECT_EQ(run.sign_ins, 1);
    EXPECT_EQ(run.status, "Transaction comitted");  // the new sign-in brought "OTHER"
    EXPECT_EQ(rig.StoredToken(), u"OTHER");
}

TEST(Transfer, TheTokenGoesToTheServiceOnly) {
    ImportRig rig("foreign", 2, true);
    rig.service.fault = {Step::list, Fault::foreign, 0, 1};
    const RunResult run = rig.Run();
    for (const FakeRequest& r : rig.transport->requests) EXPECT_EQ(r.url.rfind(kApi + "/", 0), 0u) << r.url;
    EXPECT_EQ(run.status, "Download failed! No session was lost, please try again.");
    EXPECT_FALSE(rig.Sent("PUT", kTxUrl + "/1"));
    EXPECT_TRUE(rig.Files().empty());
}

}  // namespace
}  // namespace brenvik::test
