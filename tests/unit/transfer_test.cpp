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

// A transaction's list may name one session twice (here 1001, 1002, 1001, 1003): each session
// is fetched once, and the transaction is committed once the distinct sessions are handed over.
TEST(Transfer, ASessionListedTwiceIsFetchedOnceAndTheTransactionCommitted) {
    const struct {
        const char* name;
        uint8_t limit;
        std::vector<std::vector<int>> handed;  // per run
        std::vector<const char*> status;
        std::vector<size_t> fetches;
    } cases[] = {
        {"in one run", 50, {{1001, 1002, 1003}}, {"Transaction comitted"}, {3}},
        {"split by the limit",
         1,
         {{1001, 1003}, {1002}},
         {"Download limit reached: 1 session(s) stay at the service.", "Transaction comitted"},
         {2, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImportRig rig("twice", 3, true, c.limit);
        rig.service.hook = [](Step step, const std::string&, FakeAnswer& a) {
            if (step != Step::list) return;
            const size_t first = a.body.find('"', a.body.find('['));
            const std::string entry = a.body.substr(first, a.body.find('"', first + 1) + 1 - first);
            a.body.insert(a.body.rfind(",\""), "," + entry);
        };
        for (size_t run = 0; run < c.handed.size(); ++run) {
            SCOPED_TRACE(run);
            const RunResult result = rig.Run();
            EXPECT_EQ(result.handed, c.handed[run]);
            EXPECT_EQ(result.status, c.status[run]);
            EXPECT_EQ(std::count_if(rig.transport->requests.begin(), rig.transport->requests.end(),
                                    [](const FakeRequest& r) { return r.url.find("/fit") != std::string::npos; }),
                      static_cast<long>(c.fetches[run]));
        }
        EXPECT_EQ(rig.service.committed, (std::set<int>{1001, 1002, 1003}));
        EXPECT_TRUE(rig.Remembered().empty());
        EXPECT_EQ(rig.Handed(), (std::map<int, int>{{1001, 1}, {1002, 1}, {1003, 1}}));
    }
}

// The transaction mode ages the FIT keys too (kNow is 1678881600 seconds since 1970): a key goes
// once it is over 32 days old by the clock and older by as much than the newest key recorded.
TEST(Transfer, FitKeysAreForgottenAbout32DaysLater) {
    const struct {
        const char* name;
        std::map<std::string, int64_t> before, after;
    } cases[] = {
        {"40 and 5 days old",
         {{"7-1", 1675425600}, {"7-2", 1678449600}},
         {{"7-2", 1678449600}, {"1001-1000001001", 1678881600}}},
        // Only 5 days apart: no newer key says the 40 days have passed, the clock alone might be wrong.
        {"40 and 35 days old",
         {{"7-1", 1675425600}, {"7-2", 1675857600}},
         {{"7-1", 1675425600}, {"7-2", 1675857600}, {"1001-1000001001", 1678881600}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImportRig rig("ageing", 1, true);
        Bookkeeping stored;
        stored.ledger.fit_keys = c.before;
        FileBookkeepingStore(SystemFiles(), rig.StatePath()).Save(stored);
        EXPECT_EQ(rig.Run().status, "Transaction comitted");
        EXPECT_EQ(rig.Stored().ledger.fit_keys, c.after);
    }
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

// A treadmill run typed in by hand: the summary the service keeps of it.
constexpr char kTreadmill[] = R"("start_time":"2023-03-15T07:00:00","start_time_utc_offset":60,"duration":"PT45M",)"
                              R"("sport":"RUNNING","detailed_sport_info":"TREADMILL_RUNNING","calories":300)";
// The serial number of the file built from it (what the package lists for it).
constexpr int kBuilt = 1705317149;

// A session without a file (204) beside recorded ones: built from its summary at once, since
// the commit ends it at the service, handed over once; the recorded ones as ever. Off, or
// without a summary to build from, it is only counted, as it was.
TEST(Transfer, ASessionWithoutAFileArrivesBuiltFromItsSummary) {
    const struct {
        const char* name;
        const char16_t* summary_files;  // [Settings] SummaryFiles; null: not written
        const char* summary;            // null: the exercise address answers 404
        std::vector<int> handed;
        const char* status;
        bool asked;
    } cases[] = {
        {"on by default", nullptr, kTreadmill, {kBuilt, 1001, 1003},
         "Transaction comitted; sessions without a FIT file: 1; built from summaries: 1", true},
        {"on", u"1", kTreadmill, {kBuilt, 1001, 1003},
         "Transaction comitted; sessions without a FIT file: 1; built from summaries: 1", true},
        {"off", u"0", kTreadmill, {1001, 1003}, "Transaction comitted; sessions without a FIT file: 1", false},
        {"no summary", nullptr, nullptr, {1001, 1003}, "Transaction comitted; sessions without a FIT file: 1", true},
        {"no duration", nullptr, R"("start_time":"2023-03-15T07:00:00","sport":"RUNNING")", {1001, 1003},
         "Transaction comitted; sessions without a FIT file: 1", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImportRig rig("built", 3, true);
        if (c.summary_files) rig.ini.WriteString(u"Settings", u"SummaryFiles", c.summary_files);
        rig.service.without_file = {1002};
        if (c.summary) rig.service.summaries[1002] = c.summary;
        const RunResult run = rig.Run();
        auto handed = c.handed;
        std::sort(handed.begin(), handed.end());
        EXPECT_EQ(run.handed, handed);
        EXPECT_EQ(run.counter, static_cast<int32_t>(handed.size()));
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(rig.Sent("GET", Exercise(1, 1002)), c.asked);
        EXPECT_TRUE(rig.Sent("PUT", kTxUrl + "/1"));
        const RunResult again = rig.Run();
        EXPECT_TRUE(again.handed.empty());
        EXPECT_EQ(again.status, "No new training session data available!");
    }
}

// A summary the service could not give now is no summary that cannot be read: the run stops
// uncommitted, and the next one builds it.
TEST(Transfer, ASummaryTheServiceCouldNotGiveNowComesWithTheNextRun) {
    ImportRig rig("built-later", 3, true);
    rig.service.without_file = {1002};
    rig.service.summaries[1002] = kTreadmill;
    rig.service.fault = {Step::summary, Fault::status, 503, 1};
    const RunResult first = rig.Run();
    EXPECT_EQ(first.handed, (std::vector<int>{1003}));
    EXPECT_EQ(first.status, "Download failed! No session was lost, please try again.");  // as a download's 503
    EXPECT_FALSE(rig.Sent("PUT", kTxUrl + "/1"));
    const RunResult second = rig.Run();
    auto handed = std::vector<int>{kBuilt, 1001};
    std::sort(handed.begin(), handed.end());
    EXPECT_EQ(second.handed, handed);
    EXPECT_EQ(second.status, "Transaction comitted; sessions without a FIT file: 1; built from summaries: 1");
    EXPECT_EQ(rig.Handed(), (std::map<int, int>{{kBuilt, 1}, {1001, 1}, {1003, 1}}));
}

}  // namespace
}  // namespace brenvik::test
