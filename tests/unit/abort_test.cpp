// Abort while a transfer waits for the service: the request in flight gives up, no further
// request goes out, nothing is committed; the files completed before the Abort reach the host
// and are remembered, so the next run hands over exactly the rest.
#include <gtest/gtest.h>

#include "common/modal_result.h"
#include "import_rig.h"

namespace brenvik::test {
namespace {

struct AbortCase {
    const char* name;
    bool list_mode;  // the service has no transactions: the exercise list is read
    std::string aborted_url;  // the download the Abort hits (the second of three)
    std::vector<int> first, second;  // the sessions each run hands over
    std::vector<std::string> remembered;  // HandedOver and the ledger after the first run
};

class AbortDuringDownload : public ::testing::TestWithParam<AbortCase> {};

TEST_P(AbortDuringDownload, HandsOverWhatWasCompleteAndTheNextRunTheRest) {
    const AbortCase& c = GetParam();
    ImportRig rig(c.name, 3, true);
    rig.service.transactions_gone = c.list_mode;
    rig.service.fault = {Step::fit, Fault::abort, 0, 2};

    const RunResult first = rig.Run();
    EXPECT_EQ(rig.transport->cancels, 1);
    EXPECT_EQ(rig.view.closes, (std::vector<int>{mrAbort}));
    EXPECT_FALSE(first.raised);  // an Abort is no error to show
    // The aborted download was the last request: no further download, and no commit.
    EXPECT_EQ(rig.transport->requests.back().url, c.aborted_url);
    EXPECT_FALSE(rig.Sent("PUT", kTxUrl + "/1"));
    EXPECT_TRUE(rig.service.committed.empty());
    EXPECT_EQ(first.handed, c.first);
    EXPECT_EQ(first.counter, 1);
    EXPECT_EQ(rig.Remembered(), c.remembered);

    const RunResult second = rig.Run();
    EXPECT_EQ(second.handed, c.second);
    EXPECT_EQ(rig.transport->cancels, 0);
    EXPECT_EQ(rig.Handed(), (std::map<int, int>{{1001, 1}, {1002, 1}, {1003, 1}}));
}

INSTANTIATE_TEST_SUITE_P(
    BothModes, AbortDuringDownload,
    ::testing::Values(
        // Newest entry first; the rest is committed by the second run.
        AbortCase{"abort-tx", false, kTxUrl + "/1/exercises/1002/fit", {1003}, {1001, 1002}, {"1003"}},
        // Oldest upload first; nothing is ever committed in this mode.
        AbortCase{"abort-list", true, kApi + "/v3/exercises/1002/fit", {1001}, {1002, 1003}, {"1001"}}),
    [](const auto& info) { return info.param.list_mode ? std::string("ListMode") : std::string("Transaction"); });

TEST(Abort, TheSecondRunCommitsOnceEveryEntryReachedTheHost) {
    ImportRig rig("abort-commit", 3, true);
    rig.service.fault = {Step::fit, Fault::abort, 0, 2};
    rig.Run();
    const RunResult second = rig.Run();
    EXPECT_EQ(second.status, "Transaction comitted");
    EXPECT_EQ(rig.service.committed, (std::set<int>{1001, 1002, 1003}));
    EXPECT_TRUE(rig.Remembered().empty());
}

// An Abort that comes while the exercise list is read: nothing was downloaded, nothing is
// handed over or remembered, and no download or commit follows.
TEST(Abort, AbortWhileTheListIsReadHandsOverNothing) {
    ImportRig rig("abort-list-read", 2, true);
    rig.service.fault = {Step::list, Fault::abort, 0, 1};
    const RunResult first = rig.Run();
    EXPECT_TRUE(first.handed.empty());
    EXPECT_EQ(first.counter, 0);
    EXPECT_FALSE(first.raised);
    EXPECT_EQ(rig.transport->requests.size(), 3u);  // the user, the transaction, its list
    EXPECT_TRUE(rig.Remembered().empty());
    EXPECT_EQ(rig.Run().handed, (std::vector<int>{1001, 1002}));
}

}  // namespace
}  // namespace brenvik::test
