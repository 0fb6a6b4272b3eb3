// Whatever one step of a run meets, two runs against the same service lose no session: each
// offered session is afterwards in exactly one package or still offered (and then, if it was
// handed over, remembered so that no later run hands it over again), and the token is thrown
// away only when the service refused it.
#include <gtest/gtest.h>

#include "import_rig.h"

namespace brenvik::test {
namespace {

struct MatrixCase {
    Step step;
    Fault::Kind kind;
    int32_t code;
    const char* first_status;  // how the first run ends
    int first_handed;          // sessions in its package
    int sign_ins;              // renewed sign-ins in it
    bool raises;               // its tick ended with an error box
};

constexpr auto S = Fault::status;
constexpr auto D = Fault::dropped;
constexpr auto C = Fault::cut;
constexpr auto T = Fault::stalled;
constexpr auto N = Fault::none;

const char kOk[] = "Transaction comitted";
const char kBusy[] = "Service busy, please try again in 1 minute.";
const char kConsents[] = "Data-sharing consents missing: please accept them at https://account.polar.com";
const char kRedirect[] = "The service sent a redirect; nothing was followed. No session was lost.";
const char kNoNew[] = "No new training session data available!";
const char kServerError[] = "Service error! No session was lost, please try again later.";
const char kNoAnswer[] = "No answer from the service. No session was lost, please try again.";
const char kListFailed[] = "Exercise list unreadable! No session was lost, please try again.";
const char kDownloadFailed[] = "Download failed! No session was lost, please try again.";
const char kCommitFailed[] = "Commitment failed!";

const MatrixCase kCases[] = {
    // check user: an answer without a member id leads to a registration (the service: 409)
    {Step::check, N, 0, kOk, 3, 0, false},
    {Step::check, S, 204, kOk, 3, 0, false},
    {Step::check, S, 400, kOk, 3, 0, false},
    {Step::check, S, 401, kOk, 3, 1, false},
    {Step::check, S, 302, kRedirect, 0, 0, false},
    {Step::check, S, 403, kConsents, 0, 0, false},
    {Step::check, S, 404, kOk, 3, 0, false},
    {Step::check, S, 409, kOk, 3, 0, false},
    {Step::check, S, 429, kBusy, 0, 0, false},
    {Step::check, S, 500, kServerError, 0, 0, false},
    {Step::check, S, 503, kServerError, 0, 0, false},
    {Step::check, D, 0, kServerError, 0, 0, false},
    {Step::check, C, 0, kNoAnswer, 0, 0, true},
    {Step::check, T, 0, kNoAnswer, 0, 0, true},
    // register (nothing stored, the user not yet registered)
    {Step::reg, N, 0, kOk, 3, 0, false},
    {Step::reg, S, 204, "User not found!", 0, 0, false},
    {Step::reg, S, 400, "User registration failed!", 0, 0, false},
    {Step::reg, S, 401, kOk, 3, 1, false},
    {Step::reg, S, 403, kConsents, 0, 0, false},
    {Step::reg, S, 307, kRedirect, 0, 0, false},
    {Step::reg, S, 404, "User registration failed!", 0, 0, false},
    {Step::reg, S, 409, kConsents, 0, 0, false},  // the fake refuses an unregistered user so
    {Step::reg, S, 429, kBusy, 0, 0, false},
    {Step::reg, S, 500, kServerError, 0, 0, false},
    {Step::reg, S, 503, kServerError, 0, 0, false},
    {Step::reg, D, 0, kServerError, 0, 0, false},
    {Step::reg, C, 0, kNoAnswer, 0, 0, true},
    {Step::reg, T, 0, kNoAnswer, 0, 0, true},
    // create the transaction
    {Step::create, N, 0, kOk, 3, 0, false},
    {Step::create, S, 204, "No new training session data available!", 0, 0, false},
    {Step::create, S, 400, "Transaction: failed!", 0, 0, false},
    {Step::create, S, 401, kOk, 3, 1, false},
    {Step::create, S, 403, kConsents, 0, 0, false},
    {Step::create, S, 307, kRedirect, 0, 0, false},
    // 404 and 410: the transactions are gone; the same run goes on through the exercise list
    {Step::create, S, 404, "Download finished.", 3, 0, false},
    {Step::create, S, 410, "Download finished.", 3, 0, false},
    {Step::create, S, 409, "Transaction: failed!", 0, 0, false},
    {Step::create, S, 429, kBusy, 0, 0, false},
    {Step::create, S, 500, kServerError, 0, 0, false},
    {Step::create, S, 503, kServerError, 0, 0, false},
    {Step::create, D, 0, kServerError, 0, 0, false},
    {Step::create, C, 0, kNoAnswer, 0, 0, true},
    {Step::create, T, 0, kNoAnswer, 0, 0, true},
    // the exercise list: only a whole 2xx list is committed
    {Step::list, N, 0, kOk, 3, 0, false},
    // 204: a complete, empty list; nothing is committed
    {Step::list, S, 204, kNoNew, 0, 0, false},
    {Step::list, S, 302, kRedirect, 0, 0, false},
    {Step::list, S, 400, kListFailed, 0, 0, false},
    {Step::list, S, 401, kListFailed, 0, 0, false},
    {Step::list, S, 403, kConsents, 0, 0, false},
    {Step::list, S, 404, kListFailed, 0, 0, false},
    {Step::list, S, 409, kListFailed, 0, 0, false},
    {Step::list, S, 429, kBusy, 0, 0, false},
    {Step::list, S, 500, kServerError, 0, 0, false},
    {Step::list, S, 503, kServerError, 0, 0, false},
    {Step::list, D, 0, kServerError, 0, 0, false},
    {Step::list, C, 0, kNoAnswer, 0, 0, true},
    {Step::list, T, 0, kNoAnswer, 0, 0, true},
    {Step::list, Fault::empty, 0, kListFailed, 0, 0, false},
    {Step::list, Fault::foreign, 0, kDownloadFailed, 0, 0, false},
    // the second of three FIT downloads (1002; the last entry, 1003, comes first): the one
    // before it is the host's already, the failing one stops the run uncommitted
    {Step::fit, N, 0, kOk, 3, 0, false},
    // 204: that session has no FIT file; the others are handed over and committed
    {Step::fit, S, 204, "Transaction comitted; sessions without a FIT file: 1", 2, 0, false},
    {Step::fit, S, 302, kRedirect, 1, 0, false},
    {Step::fit, Fault::halved, 0, "Download exercise: 1 is not a whole FIT file! No session was lost, please try again.", 1, 0, false},
    {Step::fit, S, 400, kDownloadFailed, 1, 0, false},
    {Step::fit, S, 401, kDownloadFailed, 1, 0, false},
    {Step::fit, S, 403, kConsents, 1, 0, false},
    {Step::fit, S, 404, kDownloadFailed, 1, 0, false},
    {Step::fit, S, 409, kDownloadFailed, 1, 0, false},
    {Step::fit, S, 410, kDownloadFailed, 1, 0, false},
    {Step::fit, S, 429, kBusy, 1, 0, false},
    {Step::fit, S, 500, kDownloadFailed, 1, 0, false},
    {Step::fit, S, 503, kDownloadFailed, 1, 0, false},
    {Step::fit, D, 0, kDownloadFailed, 1, 0, false},
    {Step::fit, C, 0, kDownloadFailed, 1, 0, false},
    {Step::fit, T, 0, kNoAnswer, 1, 0, false},
    {Step::fit, Fault::empty, 0, kDownloadFailed, 1, 0, false},
    // the commit: the files are the host's whatever it answers; their ids are remembered
    {Step::commit, N, 0, kOk, 3, 0, false},
    {Step::commit, S, 204, kOk, 3, 0, false},
    {Step::commit, S, 400, kCommitFailed, 3, 0, false},
    {Step::commit, S, 401, kCommitFailed, 3, 0, false},
    {Step::commit, S, 403, kCommitFailed, 3, 0, false},
    {Step::commit, S, 404, kCommitFailed, 3, 0, false},
    {Step::commit, S, 409, kCommitFailed, 3, 0, false},
    {Step::commit, S, 429, kCommitFailed, 3, 0, false},
    {Step::commit, S, 500, kCommitFailed, 3, 0, false},
    {Step::commit, S, 503, kCommitFailed, 3, 0, false},
    {Step::commit, D, 0, kCommitFailed, 3, 0, false},
    {Step::commit, C, 0, kNoAnswer, 3, 0, true},
    {Step::commit, T, 0, kNoAnswer, 3, 0, true},
};

std::string Name(const MatrixCase& c) {
    static const char* steps[] = {"none", "check", "register", "create", "list", "fit", "commit"};
    static const char* kinds[] = {"success", "status", "dropped", "cut", "stalled", "empty", "foreign", "halved"};
    std::string name = std::string(steps[static_cast<int>(c.step)]) + " " + kinds[c.kind];
    return c.kind == Fault::status ? name + " " + std::to_string(c.code) : name;
}

TEST(FaultMatrix, TwoRunsLoseNoSessionAndHandNoneOverTwice) {
    for (const MatrixCase& c : kCases) {
        SCOPED_TRACE(Name(c));
        ImportRig rig("matrix", 3, c.step != Step::reg);
        rig.service.fault = {c.step, c.kind, c.code, c.step == Step::fit ? 2 : 1};

        const RunResult first = rig.Run();
        EXPECT_EQ(first.status, c.first_status);
        EXPECT_EQ(first.handed.size(), static_cast<size_t>(c.first_handed));
        EXPECT_EQ(first.counter, c.first_handed);  // the host is told what its package holds
        EXPECT_EQ(first.sign_ins, c.sign_ins);
        EXPECT_EQ(first.raised, c.raises);

        const RunResult second = rig.Run();
        EXPECT_EQ(second.sign_ins, 0);
        EXPECT_FALSE(second.raised);
        const std::vector<int> offered = rig.service.Offered();
        const std::vector<std::string> remembered = rig.Remembered();
        // The session the service has no FIT file for (the second download) reaches no package.
        const bool without_file = c.step == Step::fit && c.kind == S && c.code == 204;
        for (int id : rig.service.ids) {
            const auto it = rig.Handed().find(id);
            const int handed = it == rig.Handed().end() ? 0 : it->second;
            const bool still_offered = std::count(offered.begin(), offered.end(), id) == 1;
            EXPECT_EQ(handed, without_file && id == 1002 ? 0 : 1) << id;  // the second run brings the rest
            if (handed == 1 && still_offered) {
                EXPECT_EQ(std::count(remembered.begin(), remembered.end(), std::to_string(id)), 1) << id;
            }
        }
        // The token survives every fault; after a refusal the new sign-in brought it again.
        EXPECT_EQ(rig.StoredToken(), u"TOK");
    }
}

// The exercise-list mode (the user's remembered mode): the list GET /v3/exercises and the FIT
// of its second session (1002, oldest upload first). Nothing is ever committed; a session the
// first run handed over is remembered by its id and never asked for again.
struct ListMatrixCase {
    Step step;
    Fault::Kind kind;
    int32_t code;
    const char* first_status;
    std::vector<int> first_handed;
    std::vector<std::string> first_remembered;  // the ids the ledger holds after the first run
    int sign_ins;
    bool raises;
};

const char kFinished[] = "Download finished.";
const std::vector<int> kAll = {1001, 1002, 1003};
const std::vector<int> kNone = {};
const std::vector<int> kFirstOnly = {1001};
const std::vector<int> kAllBut2 = {1001, 1003};
const std::vector<std::string> kAllIds = {"1001", "1002", "1003"};
const std::vector<std::string> kNoIds = {};
const std::vector<std::string> kFirstId = {"1001"};
const std::vector<std::string> kIdsBut2 = {"1001", "1003"};

const ListMatrixCase kListCases[] = {
    // the list: anything but a whole 200 array changes nothing
    {Step::recent, N, 0, kFinished, kAll, kAllIds, 0, false},
    {Step::recent, S, 204, kListFailed, kNone, kNoIds, 0, false},
    {Step::recent, S, 302, kRedirect, kNone, kNoIds, 0, false},
    {Step::recent, S, 400, kListFailed, kNone, kNoIds, 0, false},
    {Step::recent, S, 401, kFinished, kAll, kAllIds, 1, false},
    {Step::recent, S, 403, kConsents, kNone, kNoIds, 0, false},
    {Step::recent, S, 404, kListFailed, kNone, kNoIds, 0, false},
    {Step::recent, S, 409, kListFailed, kNone, kNoIds, 0, false},
    {Step::recent, S, 429, kBusy, kNone, kNoIds, 0, false},
    {Step::recent, S, 500, kServerError, kNone, kNoIds, 0, false},
    {Step::recent, S, 503, kServerError, kNone, kNoIds, 0, false},
    {Step::recent, D, 0, kServerError, kNone, kNoIds, 0, false},
    {Step::recent, C, 0, kNoAnswer, kNone, kNoIds, 0, true},
    {Step::recent, T, 0, kNoAnswer, kNone, kNoIds, 0, true},
    {Step::recent, Fault::empty, 0, kListFailed, kNone, kNoIds, 0, false},
    {Step::recent, Fault::halved, 0, kListFailed, kNone, kNoIds, 0, false},
    // the second FIT
    {Step::fit, N, 0, kFinished, kAll, kAllIds, 0, false},
    // 204, an empty answer, 404, 410: a verdict; one run alone never writes the session off,
    // so it is asked again (and here arrives in the second run)
    {Step::fit, S, 204, kFinished, kAllBut2, kIdsBut2, 0, false},
    {Step::fit, Fault::empty, 0, kFinished, kAllBut2, kIdsBut2, 0, false},
    {Step::fit, S, 404, kFinished, kAllBut2, kIdsBut2, 0, false},
    {Step::fit, S, 410, kFinished, kAllBut2, kIdsBut2, 0, false},
    // the service refuses: the run stops; what it handed over stays handed over
    {Step::fit, S, 302, kRedirect, kFirstOnly, kFirstId, 0, false},
    {Step::fit, S, 403, kConsents, kFirstOnly, kFirstId, 0, false},
    {Step::fit, S, 429, kBusy, kFirstOnly, kFirstId, 0, false},
    // the token refused: a new sign-in, and the same run goes on after what it handed over
    {Step::fit, S, 401, kFinished, kAll, kAllIds, 1, false},
    // any other failure: not remembered, the others go on, and it comes with the next run
    {Step::fit, S, 400, kDownloadFailed, kAllBut2, kIdsBut2, 0, false},
    {Step::fit, S, 409, kDownloadFailed, kAllBut2, kIdsBut2, 0, false},
    {Step::fit, S, 500, kDownloadFailed, kAllBut2, kIdsBut2, 0, false},
    {Step::fit, S, 503, kDownloadFailed, kAllBut2, kIdsBut2, 0, false},
    {Step::fit, D, 0, kDownloadFailed, kAllBut2, kIdsBut2, 0, false},
    {Step::fit, Fault::halved, 0,
     "Download exercise: 1 is not a whole FIT file! No session was lost, please try again.", kAllBut2, kIdsBut2, 0,
     false},
    {Step::fit, C, 0, kDownloadFailed, kAllBut2, kIdsBut2, 0, false},
    {Step::fit, T, 0, kNoAnswer, kAllBut2, kIdsBut2, 0, false},
};

std::string Name(const ListMatrixCase& c) {
    // "list" names the list of either mode here: GET /v3/exercises.
    return "list mode: " +
           Name(MatrixCase{c.step == Step::recent ? Step::list : c.step, c.kind, c.code, "", 0, 0, false});
}

std::vector<std::string> Sorted(std::vector<std::string> ids) {
    std::sort(ids.begin(), ids.end());
    return ids;
}

TEST(FaultMatrix, ListModeHandsEachSessionOverOnceAndCommitsNothing) {
    for (const ListMatrixCase& c : kListCases) {
        SCOPED_TRACE(Name(c));
        ImportRig rig("list-matrix", 3, true);
        rig.ini.WriteString(u"user", u"ImportMode", u"list");
        rig.service.fault = {c.step, c.kind, c.code, c.step == Step::fit ? 2 : 1};
        const auto never_transactional = [&rig] {
            for (const FakeRequest& r : rig.transport->requests) {
                EXPECT_NE(r.method, "PUT") << r.url;
                EXPECT_EQ(r.url.rfind(kTxUrl, 0), std::string::npos) << r.method << " " << r.url;
            }
        };

        const RunResult first = rig.Run();
        never_transactional();
        EXPECT_EQ(first.status, c.first_status);
        EXPECT_EQ(first.handed, c.first_handed);
        // The count the host is told is what the package holds.
        EXPECT_EQ(first.counter, static_cast<int32_t>(c.first_handed.size()));
        EXPECT_EQ(Sorted(rig.Remembered()), c.first_remembered);
        EXPECT_EQ(first.sign_ins, c.sign_ins);
        EXPECT_EQ(first.raised, c.raises);

        const RunResult second = rig.Run();
        never_transactional();
        EXPECT_EQ(second.sign_ins, 0);
        EXPECT_FALSE(second.raised);
        EXPECT_EQ(second.counter, static_cast<int32_t>(second.handed.size()));
        EXPECT_EQ(Sorted(rig.Remembered()), kAllIds);
        // Every session arrives once: a single odd answer wrote none off.
        for (int id : rig.service.ids) {
            const auto it = rig.Handed().find(id);
            EXPECT_EQ(it == rig.Handed().end() ? 0 : it->second, 1) << id;
        }
        EXPECT_TRUE(rig.service.committed.empty());
        EXPECT_EQ(rig.ini.Get(u"user", u"ImportMode"), std::u16string(u"list"));
        EXPECT_EQ(rig.StoredToken(), u"TOK");
    }
}

}  // namespace
}  // namespace brenvik::test
