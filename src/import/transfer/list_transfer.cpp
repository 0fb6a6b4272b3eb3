// The exercise-list mode of the transfer: the service's list of the last 30 days, read whole,
// and the ledger that keeps every session to one hand-over. Nothing is ever committed here.
#include <string>

#include "cloud/client/service_hosts.h"
#include "common/text.h"
#include "common/text_helpers.h"
#include "import/answers/exercise_summaries.h"
#include "import/answers/service_ids.h"
#include "import/answers/query_string.h"
#include "import/transfer/transfer.h"

namespace brenvik {
namespace {

// Two sessions in a row without any answer: the service (or the way to it) is down, and each
// further one would wait for the receive timeout too. The run ends; the rest comes next run.
constexpr int kUnansweredToStop = 2;

bool NoAnswerAtAll(FetchKind kind) { return kind == FetchKind::no_answer || kind == FetchKind::stalled; }

}  // namespace

void ExerciseTransfer::ListSteps() {
    protocol_.Add(u"Mode: exercise list");
    Status(StatusId::kGetExerciseList);
    view_.SetProt(StatusId::kLookingForFiles);
    outcome_.step = scExerciseList;
    const ServiceAnswer answer = Noted(service_.ListExercises(input_.token));
    const int32_t S = answer.status;
    const std::string& body = answer.body;
    if (Refused(S)) return;
    // A list refused, cut or not a complete array changes nothing.
    const auto list = S == 200 ? ReadExerciseSummaries(body) : std::nullopt;
    if (!list) {
        Status(StatusId::kListFailed);
        return;
    }
    Status({StatusId::kExercises, {int_to_u16(static_cast<long long>(list->size()))}});
    Forget(outcome_.bookkeeping.ledger, *list, input_.now);

    // Oldest upload first; sessions the transactions delivered are recognised by their FIT
    // file's identity and do not count toward the download limit.
    const std::vector<ExerciseSummary> due = Due(outcome_.bookkeeping.ledger, *list, list->size());
    const size_t most = DownloadsPerRun(input_.download_limit);
    const int total = static_cast<int>(due.size() < most ? due.size() : most);
    view_.SetProgress(0, total);
    list_failure_.reset();
    named_.clear();
    unanswered_in_a_row_ = 0;
    int index = 0;
    for (const ExerciseSummary& summary : due) {
        if (outcome_.sessions >= static_cast<int32_t>(most)) break;
        if (!FetchListed(summary, index)) return;
        ++index;
        view_.SetProgress(outcome_.sessions < total ? outcome_.sessions : total, total);
    }
    view_.SetProgress(total, total);
    view_.SetProt(outcome_.sessions > 0 ? StatusId::kDownloadFinished : StatusId::kNewFilesZero);
    if (!named_.empty()) {
        // Before it leaves the list: the user can fetch it by hand.
        Status(FailedRepeatedlyStatus(named_));
    } else if (list_failure_) {
        // The others were handed over; the one that failed comes with the next run.
        Status(*list_failure_);
    } else if (outcome_.built > 0) {
        Status(FinishedBuiltStatus(outcome_.without_file, outcome_.built));
    } else if (outcome_.without_file > 0) {
        // Remembered and never handed over: the user is told why they do not arrive.
        Status(FinishedWithoutFileStatus(outcome_.without_file));
    } else {
        Status(outcome_.sessions > 0 ? StatusId::kDownloadFinished : StatusId::kNoNewSessions);
    }
    outcome_.end = TransferOutcome::End::finished;
}

bool ExerciseTransfer::FetchListed(const ExerciseSummary& summary, int& index) {
    auto& ledger = outcome_.bookkeeping.ledger;
    if (!ValidId(IdForm::list_id, summary.id)) {
        // Not stored and never asked for: an id of another form could carry anything into the
        // bookkeeping. The others go on.
        list_failure_ = StatusId::kIdRefused;
        protocol_.Add(u"Id refused: " + ansi_to_u16(FormEncode(summary.id)));
        return true;
    }
    const std::u16string address = ApiUrl(u"/v3/exercises/" + ansi_to_u16(summary.id) + u"/fit");
    const int64_t uploaded = summary.upload_time ? *summary.upload_time : input_.now;
    const FetchResult result = Fetch(address, index);
    const FetchThen then = RuleOf(result.kind).list;
    RaiseIfFatal(then);
    unanswered_in_a_row_ = NoAnswerAtAll(result.kind) ? unanswered_in_a_row_ + 1 : 0;
    switch (then) {
    case FetchThen::hand_over:
        Remember(ledger, summary.id, uploaded, ExerciseFate::handed_over);
        HandedOver(result);
        return true;
    case FetchThen::remembered:
        // Handed over before, through a transaction: remembered by its id from now on.
        Remember(ledger, summary.id, uploaded, ExerciseFate::handed_over);
        protocol_.Add(u"Handed over before: " + address);
        Save();
        return true;
    case FetchThen::verdict: {
        const bool gone = result.kind == FetchKind::not_found || result.kind == FetchKind::gone;
        const ExerciseFate fate = gone ? ExerciseFate::gone : ExerciseFate::no_file;
        // Final only when a run an hour or more before said the same; asked again until then.
        // Only then is a file built: one that was merely late is never doubled by a built one.
        const ExerciseLedger before = ledger;
        const bool final_verdict = Judge(ledger, summary.id, uploaded, fate, input_.now);
        if (final_verdict && !gone) ++outcome_.without_file;
        if (final_verdict && !gone && input_.summary_files && BuiltInstead(summary, uploaded, before, index))
            return true;
        protocol_.Add(ascii_to_u16(FateName(fate)) + (final_verdict ? u": " : u" (asked again): ") + address);
        Save();
        return true;
    }
    case FetchThen::retry:
        // Not remembered: it comes with the next run, and the others go on.
        if (RuleOf(result.kind).counts_failure && NoteFailedRun(ledger, summary.id, input_.now) >= kFailedRunsToName)
            named_.push_back(summary.id);
        list_failure_ = FailureStatus(result, index);
        Status(*list_failure_);
        protocol_.Add(ascii_to_u16(FetchKindName(result.kind)) + u": " + address +
                      (result.detail.empty() ? u"" : u": " + result.detail));
        Save();
        if (unanswered_in_a_row_ >= kUnansweredToStop) {
            Status(StatusId::kNoAnswer);
            return false;
        }
        return true;
    case FetchThen::sign_in:
    case FetchThen::refused: Refused(result.status); return false;  // the service refuses: the next run tries again
    case FetchThen::without_file:
    case FetchThen::raise:
    case FetchThen::abort: break;  // not list rules; the last two raised above
    }
    return true;
}

bool ExerciseTransfer::BuiltInstead(const ExerciseSummary& summary, int64_t uploaded, const ExerciseLedger& before,
                                    int& index) {
    auto& ledger = outcome_.bookkeeping.ledger;
    FetchResult built;
    try {
        built = BuildFile(summary, index);
    } catch (...) {
        ledger = before;  // not written: the verdict is given again next run, and built then
        throw;
    }
    switch (built.kind) {
    case FetchKind::file:
        Remember(ledger, summary.id, uploaded, ExerciseFate::handed_over);
        HandedOver(built);
        return true;
    case FetchKind::known:
        Remember(ledger, summary.id, uploaded, ExerciseFate::handed_over);
        protocol_.Add(u"Handed over before: " + ansi_to_u16(summary.id));
        Save();
        return true;
    case FetchKind::no_file: return false;  // counted as without a file
    default:
        ledger = before;
        --outcome_.without_file;
        RaiseIfFatal(RuleOf(built.kind).list);
        // A built file that failed its check: asked again next run.
        list_failure_ = FailureStatus(built, index);
        Status(*list_failure_);
        Save();
        return true;
    }
}

}  // namespace brenvik
