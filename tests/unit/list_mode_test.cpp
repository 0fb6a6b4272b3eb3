// The exercise-list mode, across runs against one service: the transactions go, and still
// every session reaches the host exactly once.
#include <gtest/gtest.h>

#include "import_rig.h"

namespace brenvik::test {
namespace {

TEST(ListMode, CrossingTheSwitchHandsOverOnlyTheNewSessions) {
    ImportRig rig("switch", 3, true);
    const RunResult first = rig.Run();
    EXPECT_EQ(first.handed, (std::vector<int>{1001, 1002, 1003}));
    EXPECT_EQ(first.status, "Transaction comitted");

    // The service removes its transactions; two sessions arrive. The committed ones are still
    // in the exercise list, recognised by their FIT files' identity.
    rig.service.transactions_gone = true;
    rig.service.Add(2);
    const RunResult second = rig.Run();
    EXPECT_EQ(second.handed, (std::vector<int>{1004, 1005}));
    EXPECT_EQ(second.counter, 2);
    EXPECT_EQ(second.status, "Download finished.");
    EXPECT_TRUE(second.countdown);
    EXPECT_EQ(second.protocol.empty(), true);  // logging off
    EXPECT_EQ(rig.ini.Get(u"user", u"ImportMode"), std::u16string(u"list"));

    const RunResult third = rig.Run();
    EXPECT_TRUE(third.handed.empty());
    EXPECT_EQ(third.status, "No new training session data available!");
    // The third run asked the list only, never for a transaction: the mode is remembered.
    EXPECT_FALSE(rig.Sent("POST", kTxUrl));
    for (const auto& [id, times] : rig.Handed()) EXPECT_EQ(times, 1) << id;
    EXPECT_EQ(rig.Handed().size(), 5u);
}

// Files a failed transaction run discarded never reached the host: their identity must not
// keep the exercise list from handing them over.
TEST(ListMode, DiscardedFilesAreNotTakenForHandedOver) {
    ImportRig rig("discarded", 3, true);
    rig.service.fault = {Step::fit, Fault::status, 500, 2};
    EXPECT_TRUE(rig.Run().handed.empty());
    rig.service.transactions_gone = true;
    EXPECT_EQ(rig.Run().handed, (std::vector<int>{1001, 1002, 1003}));
}

TEST(ListMode, AStartWithoutTransactionsGetsEveryListedSessionOnceAndNoOldOne) {
    ImportRig rig("gone", 4, true, 50, true);
    rig.service.transactions_gone = true;
    rig.service.uploaded_days_ago = {{1001, 31}, {1002, 3}, {1003, 1}};
    const RunResult first = rig.Run();
    // Oldest upload first; 1001 is older than 30 days and not listed at all.
    EXPECT_EQ(first.handed, (std::vector<int>{1002, 1003, 1004}));
    EXPECT_EQ(rig.transport->requests.back().url, "https://api/v3/exercises/1004/fit");
    EXPECT_EQ(first.protocol.at(0), u"Mode: transaction");
    EXPECT_EQ(first.protocol.at(3), u"Mode: exercise list");
    EXPECT_TRUE(rig.Run().handed.empty());
    EXPECT_EQ(rig.Handed().count(1001), 0u);
}

TEST(ListMode, FaultsKeepThePromise) {
    struct Case {
        const char* name;
        Fault fault;
        std::vector<int> first;
        const char* status;
    } cases[] = {
        // A list refused, cut or not a complete array changes nothing.
        {"list refused", {Step::recent, Fault::status, 500, 1}, {}, "Service error! No session was lost, please try again later."},
        {"list empty", {Step::recent, Fault::empty, 0, 1}, {}, "Exercise list unreadable! No session was lost, please try again."},
        {"list cut", {Step::recent, Fault::halved, 0, 1}, {}, "Exercise list unreadable! No session was lost, please try again."},
        // A failed FIT is not remembered and comes with the next run; the others go on, and
        // the run ends saying that one failed.
        {"fit refused", {Step::fit, Fault::status, 500, 2}, {1001, 1003}, "Download failed! No session was lost, please try again."},
        {"fit cut", {Step::fit, Fault::halved, 0, 2}, {1001, 1003}, "Download exercise: 1 is not a whole FIT file! No session was lost, please try again."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImportRig rig("faults", 3, true);
        rig.ini.WriteString(u"Settings", u"ImportMode", u"list");
        rig.service.fault = c.fault;
        const RunResult first = rig.Run();
        EXPECT_EQ(first.handed, c.first);
        EXPECT_EQ(first.status, c.status);
        rig.Run();
        for (int id : rig.service.ids) EXPECT_EQ(rig.Handed().count(id) ? rig.Handed().at(id) : 0, 1) << id;
        // Nothing is ever committed in this mode.
        EXPECT_FALSE(rig.Sent("PUT", kTxUrl + "/1"));
    }
}

TEST(ListMode, GoneAndFilelessSessionsAreRememberedAndNotTriedAgain) {
    for (const int code : {404, 204}) {
        SCOPED_TRACE(code);
        ImportRig rig("fates", 2, true);
        rig.ini.WriteString(u"Settings", u"ImportMode", u"list");
        rig.service.fault = {Step::fit, Fault::status, code, 1};
        EXPECT_EQ(rig.Run().handed, (std::vector<int>{1002}));
        rig.Run();
        EXPECT_EQ(rig.Handed().count(1001), 0u);
        const auto remembered = rig.Remembered();
        EXPECT_EQ(std::count(remembered.begin(), remembered.end(), "1001"), 1);
        // The second run asked for no FIT at all.
        size_t fits = 0;
        for (const auto& r : rig.transport->requests) fits += r.url.find("/fit") != std::string::npos;
        EXPECT_EQ(fits, 0u);
    }
}

TEST(ListMode, TheSettingsKeyForcesTheTransactionToo) {
    ImportRig rig("forced", 2, true);
    rig.ini.WriteString(u"Settings", u"ImportMode", u"transaction");
    rig.service.transactions_gone = true;
    const RunResult run = rig.Run();
    EXPECT_TRUE(run.handed.empty());
    EXPECT_EQ(run.status, "Transaction: failed!");
    EXPECT_FALSE(rig.Sent("GET", kApi + "/v3/exercises"));
    EXPECT_EQ(rig.ini.Get(u"user", u"ImportMode"), std::nullopt);
}

}  // namespace
}  // namespace brenvik::test
