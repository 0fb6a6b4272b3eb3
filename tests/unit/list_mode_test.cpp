// The exercise-list mode, across runs against one service: the transactions go, and still
// every session reaches the host exactly once.
#include <gtest/gtest.h>

#include <new>
#include <optional>

#include "cloud/transport/download_file.h"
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

// A transaction run that failed part-way handed over what it had whole (1003, the last entry,
// comes first); the exercise list knows that one by its FIT key and brings only the others.
TEST(ListMode, WhatAFailedTransactionRunHandedOverIsKnownByItsKey) {
    ImportRig rig("failed-tx", 3, true);
    rig.service.fault = {Step::fit, Fault::status, 500, 2};
    EXPECT_EQ(rig.Run().handed, (std::vector<int>{1003}));
    rig.service.transactions_gone = true;
    EXPECT_EQ(rig.Run().handed, (std::vector<int>{1001, 1002}));
    for (int id : rig.service.ids) EXPECT_EQ(rig.Handed().at(id), 1) << id;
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
        {"list refused",
         {Step::recent, Fault::status, 500, 1},
         {},
         "Service error! No session was lost, please try again later."},
        {"list empty",
         {Step::recent, Fault::empty, 0, 1},
         {},
         "Exercise list unreadable! No session was lost, please try again."},
        {"list cut",
         {Step::recent, Fault::halved, 0, 1},
         {},
         "Exercise list unreadable! No session was lost, please try again."},
        // A failed FIT is not remembered and comes with the next run; the others go on, and
        // the run ends saying that one failed.
        {"fit refused",
         {Step::fit, Fault::status, 500, 2},
         {1001, 1003},
         "Download failed! No session was lost, please try again."},
        {"fit cut",
         {Step::fit, Fault::halved, 0, 2},
         {1001, 1003},
         "Download exercise: 1 is not a whole FIT file! No session was lost, please try again."},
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

constexpr TDateTime kMinute = 1.0 / 1440;
constexpr char kNoAnswerText[] = "No answer from the service. No session was lost, please try again.";

bool AskedFor(const ImportRig& rig, int id) {
    return rig.Sent("GET", kApi + "/v3/exercises/" + std::to_string(id) + "/fit");
}

// A verdict (gone, or without a file) counts only when two runs at least an hour apart agree;
// until then the session is asked again.
TEST(ListMode, AVerdictIsFinalOnlyWhenTwoRunsAnHourApartAgree) {
    const struct {
        const char* name;
        int32_t code;
        const char* final_status;
    } cases[] = {
        {"404", 404, "No new training session data available!"},
        {"410", 410, "No new training session data available!"},
        {"204", 204, "Download finished; sessions without a FIT file: 1"},
        {"empty 200", 200, "Download finished; sessions without a FIT file: 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImportRig rig("verdict", 2, true);
        rig.ini.WriteString(u"Settings", u"ImportMode", u"list");
        rig.service.hook = [&](Step step, const std::string& url, FakeAnswer& a) {
            if (step == Step::fit && url == kApi + "/v3/exercises/1001/fit") a = FakeAnswer{c.code, ""};
        };
        EXPECT_EQ(rig.Run().handed, (std::vector<int>{1002}));
        // 59 minutes later: not yet; 61 minutes after the first verdict: final.
        for (const double minutes : {59.0, 61.0}) {
            SCOPED_TRACE(minutes);
            rig.now = ImportRig::kNow + minutes * kMinute;
            const auto remembered = rig.Remembered();
            EXPECT_EQ(std::count(remembered.begin(), remembered.end(), "1001"), 0);
            const RunResult run = rig.Run();
            EXPECT_TRUE(AskedFor(rig, 1001));
            EXPECT_TRUE(run.handed.empty());
            EXPECT_EQ(run.status, minutes < 60 ? "No new training session data available!" : c.final_status);
        }
        const auto remembered = rig.Remembered();
        EXPECT_EQ(std::count(remembered.begin(), remembered.end(), "1001"), 1);
        rig.now = ImportRig::kNow + 120 * kMinute;
        rig.Run();
        EXPECT_FALSE(AskedFor(rig, 1001));
    }
}

constexpr char kTreadmill[] = R"("start_time":"2023-03-15T07:00:00","start_time_utc_offset":60,"duration":"PT45M",)"
                              R"("sport":"RUNNING","detailed_sport_info":"TREADMILL_RUNNING","calories":300)";
constexpr int kBuilt = 1705317149;  // the serial number of the file built from it, as in the transaction mode

// Built only once the verdict "no file" is final, from the list's entry; handed over once.
TEST(ListMode, ASessionWithoutAFileIsBuiltOnceItsVerdictIsFinal) {
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on);
        ImportRig rig("list-built", 2, true);
        rig.ini.WriteString(u"Settings", u"ImportMode", u"list");
        if (!on) rig.ini.WriteString(u"Settings", u"SummaryFiles", u"0");
        rig.service.without_file = {1001};
        rig.service.summaries[1001] = kTreadmill;
        EXPECT_EQ(rig.Run().handed, (std::vector<int>{1002}));
        rig.now = ImportRig::kNow + 61 * kMinute;
        const RunResult run = rig.Run();
        EXPECT_EQ(run.handed, on ? std::vector<int>{kBuilt} : std::vector<int>{});
        EXPECT_EQ(run.status, on ? "Download finished; sessions without a FIT file: 1; built from summaries: 1"
                                 : "Download finished; sessions without a FIT file: 1");
        rig.now = ImportRig::kNow + 120 * kMinute;
        const RunResult after = rig.Run();
        EXPECT_TRUE(after.handed.empty());
        EXPECT_FALSE(AskedFor(rig, 1001));
        EXPECT_EQ(rig.Handed(), on ? (std::map<int, int>{{kBuilt, 1}, {1002, 1}}) : (std::map<int, int>{{1002, 1}}));
    }
}

// Built in a transaction, then listed once the transactions are gone: its key is known, so the
// list's verdict builds nothing twice.
TEST(ListMode, ASessionBuiltInATransactionIsNotBuiltAgainFromTheList) {
    ImportRig rig("cross-built", 2, true);
    rig.service.without_file = {1002};
    rig.service.summaries[1002] = kTreadmill;
    auto first = std::vector<int>{kBuilt, 1001};
    std::sort(first.begin(), first.end());
    EXPECT_EQ(rig.Run().handed, first);
    rig.service.transactions_gone = true;
    EXPECT_TRUE(rig.Run().handed.empty());
    rig.now = ImportRig::kNow + 61 * kMinute;
    EXPECT_TRUE(rig.Run().handed.empty());
    EXPECT_TRUE(AskedFor(rig, 1002));
    EXPECT_EQ(rig.Handed(), (std::map<int, int>{{kBuilt, 1}, {1001, 1}}));
}

// A file that was only late arrives as recorded; nothing is built for it.
TEST(ListMode, AFileThatWasOnlyLateIsNeverDoubledByABuiltOne) {
    ImportRig rig("list-late", 1, true);
    rig.ini.WriteString(u"Settings", u"ImportMode", u"list");
    rig.service.without_file = {1001};
    rig.service.summaries[1001] = kTreadmill;
    EXPECT_TRUE(rig.Run().handed.empty());
    rig.service.without_file.clear();
    rig.now = ImportRig::kNow + 61 * kMinute;
    const RunResult run = rig.Run();
    EXPECT_EQ(run.handed, (std::vector<int>{1001}));
    EXPECT_EQ(run.status, "Download finished.");
    rig.now = ImportRig::kNow + 120 * kMinute;
    EXPECT_TRUE(rig.Run().handed.empty());
    EXPECT_EQ(rig.Handed(), (std::map<int, int>{{1001, 1}}));
}

// The oldest session keeps failing: the newer ones arrive all the same, the failing one is
// asked again in every run, and after three failing runs in a row the status names it.
TEST(ListMode, AFailingOldestSessionNeverBlocksTheNewerOnes) {
    using Spoil = void (*)(FakeAnswer&);
    const struct {
        const char* name;
        Spoil spoil;
        const char* status;
    } cases[] = {
        {"cut short of its length", [](FakeAnswer& a) { a.delivery = FakeAnswer::cut; },
         "Download failed! No session was lost, please try again."},
        {"a read fails", [](FakeAnswer& a) { a.delivery = FakeAnswer::broken; },
         "No answer from the service. No session was lost, please try again."},
        {"stalled", [](FakeAnswer& a) { a.delivery = FakeAnswer::timed_out; },
         "No answer from the service. No session was lost, please try again."},
        {"too large", [](FakeAnswer& a) { a.announce = (256u << 20) + 1; },
         "Download failed! No session was lost, please try again."},
        {"server error", [](FakeAnswer& a) { a = FakeAnswer{503, ""}; },
         "Download failed! No session was lost, please try again."},
        {"another status", [](FakeAnswer& a) { a = FakeAnswer{400, ""}; },
         "Download failed! No session was lost, please try again."},
        {"not a whole FIT file", [](FakeAnswer& a) { a.body.resize(a.body.size() / 2); },
         "Download exercise: 0 is not a whole FIT file! No session was lost, please try again."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImportRig rig("oldest", 3, true);
        rig.ini.WriteString(u"Settings", u"ImportMode", u"list");
        bool failing = true;
        rig.service.hook = [&](Step step, const std::string& url, FakeAnswer& a) {
            if (!failing || step != Step::fit || url != kApi + "/v3/exercises/1001/fit") return;
            c.spoil(a);
        };
        const RunResult first = rig.Run();
        EXPECT_EQ(first.handed, (std::vector<int>{1002, 1003}));
        EXPECT_EQ(first.status, c.status);
        // Nothing but the whole files under their final names: no ".part", no piece of 1001.
        EXPECT_EQ(first.files, (std::vector<std::string>{"PFlowFile_1.fit", "PFlowFile_2.fit"}));
        rig.now += 60 * kMinute;
        const RunResult second = rig.Run();
        EXPECT_TRUE(second.handed.empty());
        EXPECT_TRUE(second.files.empty());
        EXPECT_EQ(second.status, c.status);
        rig.now += 60 * kMinute;
        EXPECT_EQ(rig.Run().status, "Failed in 3 runs in a row, please download by hand: 1001");
        failing = false;
        rig.now += 60 * kMinute;
        EXPECT_EQ(rig.Run().handed, (std::vector<int>{1001}));
        for (int id : rig.service.ids) EXPECT_EQ(rig.Handed().at(id), 1) << id;
    }
}

// While the service does not answer at all, the run stops after the second session in a row
// without an answer, instead of waiting for each; an answer between (an error, a cut file) is
// no outage. The next run brings every session once.
TEST(ListMode, AnOutageEndsTheRunAfterTwoSessionsWithoutAnswer) {
    enum Answer { ok, none, stall, error, cut };
    const struct {
        const char* name;
        std::vector<Answer> answers;  // to the FIT downloads of the first run, oldest first
        size_t fetches;
        std::vector<int> handed;
    } cases[] = {
        {"no answer at all", {none, none, none, none, none}, 2, {}},
        {"stalled", {stall, stall, stall, stall, stall}, 2, {}},
        {"after a session", {ok, none, stall, none, none}, 3, {1001}},
        {"answers between", {none, error, stall, cut, none}, 5, {}},
        {"one alone", {none, ok, none, ok, ok}, 5, {1002, 1004, 1005}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImportRig rig("outage", 5, true);
        rig.ini.WriteString(u"Settings", u"ImportMode", u"list");
        size_t fetched = 0;
        bool down = true;
        rig.service.hook = [&](Step step, const std::string&, FakeAnswer& a) {
            if (step != Step::fit || !down) return;
            switch (c.answers.at(fetched++)) {
            case ok: break;
            case none: a.delivery = FakeAnswer::stalled; break;  // the request is never answered
            case stall: a.delivery = FakeAnswer::timed_out; break;
            case error: a = FakeAnswer{503, ""}; break;
            case cut: a.delivery = FakeAnswer::cut; break;
            }
        };
        const RunResult first = rig.Run();
        EXPECT_EQ(fetched, c.fetches);
        EXPECT_EQ(first.handed, c.handed);
        EXPECT_EQ(first.status, kNoAnswerText);
        EXPECT_FALSE(first.raised);
        down = false;
        rig.Run();
        EXPECT_EQ(rig.Handed(), (std::map<int, int>{{1001, 1}, {1002, 1}, {1003, 1}, {1004, 1}, {1005, 1}}));
    }
}

// A full disk ends the run with the message that names the folder; what was written whole
// before stays the host's, the piece of the one in flight is gone, and nothing is lost.
TEST(ListMode, AFullDiskStopsTheRunAndLeavesNoPiece) {
    ImportRig rig("diskfull", 3, true);
    rig.ini.WriteString(u"Settings", u"ImportMode", u"list");
    int opened = 0;
    rig.sink_opener = [&](const std::u16string& path) -> std::unique_ptr<DownloadSink> {
        struct Full final : DownloadSink {
            explicit Full(std::u16string p) : path(std::move(p)), file(OpenDownloadFile(path)) {}
            void Write(const char* data, size_t size) override {
                if (++writes > 2) throw DiskFullError(path);
                file->Write(data, size);
            }
            void Close() override { file->Close(); }
            std::u16string path;
            std::unique_ptr<DownloadSink> file;
            int writes = 0;
        };
        if (++opened == 2) return std::make_unique<Full>(path);
        return OpenDownloadFile(path);
    };
    const RunResult first = rig.Run();
    EXPECT_TRUE(first.raised);
    EXPECT_EQ(utf8_to_u16(first.status),
              u"Not enough disk space in " + rig.SyncDir() + u". Free some space and import again; nothing was lost.");
    EXPECT_EQ(first.files, (std::vector<std::string>{"PFlowFile_0.fit"}));
    EXPECT_EQ(first.handed, (std::vector<int>{1001}));
    rig.sink_opener = {};
    EXPECT_EQ(rig.Run().handed, (std::vector<int>{1002, 1003}));
}

// Anything else thrown inside the transfer (out of memory, say) ends it at its boundary with
// the outcome kept: what was handed over stays remembered, so it is not handed over again.
TEST(ListMode, AnExceptionOfAnotherKindKeepsWhatWasHandedOver) {
    ImportRig rig("badalloc", 3, true);
    rig.ini.WriteString(u"Settings", u"ImportMode", u"list");
    int opened = 0;
    rig.sink_opener = [&](const std::u16string& path) -> std::unique_ptr<DownloadSink> {
        if (++opened == 2) throw std::bad_alloc();
        return OpenDownloadFile(path);
    };
    const RunResult first = rig.Run();
    EXPECT_TRUE(first.raised);
    EXPECT_EQ(first.handed, (std::vector<int>{1001}));
    EXPECT_EQ(rig.Remembered(), (std::vector<std::string>{"1001"}));
    rig.sink_opener = {};
    EXPECT_EQ(rig.Run().handed, (std::vector<int>{1002, 1003}));
    for (int id : rig.service.ids) EXPECT_EQ(rig.Handed().at(id), 1) << id;
}

// Ids not of the service's documented form are never stored nor used; the others go on.
TEST(ListMode, AnIdOfAnotherFormIsRefusedAndNothingIsLost) {
    ImportRig rig("badid", 3, true);
    rig.ini.WriteString(u"Settings", u"ImportMode", u"list");
    rig.service.hook = [](Step step, const std::string&, FakeAnswer& a) {
        if (step != Step::recent) return;
        const size_t at = a.body.find("\"1002\"");
        if (at != std::string::npos) a.body.replace(at, 6, "\"10\\r\\nx=1,2\"");
    };
    const RunResult run = rig.Run();
    EXPECT_EQ(run.handed, (std::vector<int>{1001, 1003}));
    EXPECT_EQ(run.status, "The service sent an id of an unknown form; it was not stored. No session was lost.");
    for (const auto& id : rig.Remembered()) EXPECT_EQ(id.find_first_not_of("0123456789"), std::string::npos) << id;
    EXPECT_EQ(rig.Remembered().size(), 2u);
}

// Each hand-over is saved at once, and only after its file is whole under its final name (the
// other order would count a session handed over that a crash then loses), in both modes.
TEST(ListMode, EachHandOverIsSavedRightAfterItsFileIsInPlace) {
    for (const bool list : {false, true}) {
        SCOPED_TRACE(list ? "list" : "transaction");
        ImportRig rig("saves", 3, true);
        if (list) rig.ini.WriteString(u"Settings", u"ImportMode", u"list");
        struct Watch final : BookkeepingStore {
            explicit Watch(ImportRig& r) : rig(r) {}
            Bookkeeping Load() override { return {}; }
            void Save(const Bookkeeping& state) override {
                const size_t counted = state.ledger.fit_keys.size();
                saves.push_back(counted);
                // Every session counted has its file in the sync folder already.
                EXPECT_EQ(rig.Files().size(), counted);
            }
            ImportRig& rig;
            std::vector<size_t> saves;
        } watch(rig);
        rig.store = &watch;
        EXPECT_EQ(rig.Run().handed, (std::vector<int>{1001, 1002, 1003}));
        // One save per hand-over (the commit adds one more: HandedOver emptied).
        const std::vector<size_t> expected = list ? std::vector<size_t>{1, 2, 3} : std::vector<size_t>{1, 2, 3, 3};
        EXPECT_EQ(watch.saves, expected);
    }
}

// The download limit holds in this mode too: limit + 1 sessions a run, oldest first.
TEST(ListMode, TheDownloadLimitHolds) {
    ImportRig rig("list-limit", 5, true, 1);
    rig.ini.WriteString(u"Settings", u"ImportMode", u"list");
    EXPECT_EQ(rig.Run().handed, (std::vector<int>{1001, 1002}));
    EXPECT_EQ(rig.Run().handed, (std::vector<int>{1003, 1004}));
    EXPECT_EQ(rig.Run().handed, (std::vector<int>{1005}));
    EXPECT_TRUE(rig.Run().handed.empty());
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
