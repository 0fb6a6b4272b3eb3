// The exercise-list mode of the transfer: the service's list of the last 30 days, read whole,
// and the ledger that keeps every session to one hand-over. Nothing is ever committed here.
#include <string>

#include "cloud/service_hosts.h"
#include "common/error.h"
#include "common/file_ops.h"
#include "common/text.h"
#include "common/text_helpers.h"
#include "import/exercise_summaries.h"
#include "import/fit_check.h"
#include "import/fit_identity.h"
#include "import/query_string.h"
#include "import/status_texts.h"
#include "import/transfer.h"

namespace brenvik {

void ExerciseTransfer::ListSteps() {
    protocol_.Add(u"Mode: exercise list");
    Status(status::kGetExerciseList);
    view_.SetProtText(status::kLookingForFiles);
    step_ = scExerciseList;
    int32_t S = 0;
    const std::string body = client_.HttpsGet(ApiUrl(u"/v3/exercises"), Headers(nullptr, u"application/json"), &S);
    if (Refused(S)) return;
    // A list refused, cut or not a complete array changes nothing.
    const auto list = S == 200 ? ReadExerciseSummaries(body) : std::nullopt;
    if (!list) {
        Status(status::kListFailed);
        return;
    }
    Status(status::kExercisesPrefix + int_to_u16(static_cast<long long>(list->size())));
    Forget(outcome_.ledger, *list, input_.now);

    // Oldest upload first; sessions the transactions delivered are recognised by their FIT
    // file's identity and do not count toward the download limit.
    const std::vector<ExerciseSummary> due = Due(outcome_.ledger, *list, list->size());
    const size_t most = DownloadsPerRun(input_.download_limit);
    const int total = static_cast<int>(due.size() < most ? due.size() : most);
    view_.SetProgress(0, total);
    list_failure_.clear();
    int index = 0;
    for (const ExerciseSummary& summary : due) {
        if (outcome_.sessions >= static_cast<int32_t>(most)) break;
        if (!FetchListed(summary, index)) return;
        ++index;
        view_.SetProgress(outcome_.sessions < total ? outcome_.sessions : total, total);
    }
    view_.SetProgress(total, total);
    view_.SetProtText(outcome_.sessions > 0 ? status::kDownloadFinished : status::kNewFilesZero);
    if (!list_failure_.empty()) {
        // The others were handed over; the one that failed comes with the next run.
        Status(list_failure_);
    } else if (outcome_.without_file > 0) {
        // Remembered and never handed over: the user is told why they do not arrive.
        Status(FinishedWithoutFileText(outcome_.without_file));
    } else {
        Status(outcome_.sessions > 0 ? status::kDownloadFinished : status::kNoNewSessions);
    }
    outcome_.end = TransferOutcome::End::finished;
}

bool ExerciseTransfer::FetchListed(const ExerciseSummary& summary, int& index) {
    // Files an earlier attempt of this run handed over (before a new sign-in) are still in the
    // sync folder: a new download must not take one's name.
    while (PathExists(AddBackslash(config_.sync_dir) + u"PFlowFile_" + int_to_u16(index) + u".fit")) ++index;
    Status(status::kDownloadPrefix + int_to_u16(index));
    step_ = scDownload;
    // The id is the service's; encoded, it can only name a path segment of the API.
    const std::u16string address = ApiUrl(u"/v3/exercises/" + ansi_to_u16(FormEncode(summary.id)) + u"/fit");
    view_.SetProtText(address);
    view_.ProcessMessages();
    const int64_t uploaded = summary.upload_time ? *summary.upload_time : input_.now;
    const std::u16string file = AddBackslash(config_.sync_dir) + u"PFlowFile_" + int_to_u16(index) + u".fit";
    int32_t S = 0;
    try {
        client_.HttpsGet(address, Headers(nullptr, u"*/*"), file, 0, &S);
    } catch (const Cancelled&) {
        // Aborted: neither handed over nor remembered, so the next run fetches it.
        RemoveFileQuietly(file);
        throw;
    }
    if (S == 404) {
        // Gone at the service: nothing to hand over, ever.
        RemoveFileQuietly(file);
        Remember(outcome_.ledger, summary.id, uploaded, ExerciseFate::gone);
        protocol_.Add(u"Gone: " + address);
        return true;
    }
    if (S == 204 || (S == 200 && client_.LastBodySize() == 0)) {
        RemoveFileQuietly(file);
        Remember(outcome_.ledger, summary.id, uploaded, ExerciseFate::no_file);
        ++outcome_.without_file;
        protocol_.Add(u"No FIT file: " + address);
        return true;
    }
    if (S != 200) {
        RemoveFileQuietly(file);
        if (S == 403 || S == 429 || S == 401 || (S >= 300 && S < 400)) {
            Refused(S);
            return false;  // the service refuses: the next run tries again
        }
        list_failure_ = status::kDownloadFailed;
        Status(list_failure_);
        return true;  // not remembered: it comes with the next run
    }
    const FitCheckResult check = CheckFitFile(file);
    if (!check.ok()) {
        RemoveFileQuietly(file);
        list_failure_ = FitCheckFailedText(index);
        Status(list_failure_);
        protocol_.Add(u"FIT check failed: " + address + u": " + DescribeFitCheck(check));
        return true;  // not remembered: it comes with the next run
    }
    const auto identity = ReadFitIdentityFile(file);
    const std::string key = identity ? FitIdentityKey(*identity) : std::string();
    if (KnowsFitKey(outcome_.ledger, key)) {
        // Handed over before, through a transaction: remembered by its id from now on.
        RemoveFileQuietly(file);
        Remember(outcome_.ledger, summary.id, uploaded, ExerciseFate::handed_over);
        protocol_.Add(u"Handed over before: " + address);
        return true;
    }
    if (config_.OnFileDownloaded) config_.OnFileDownloaded(file);
    Remember(outcome_.ledger, summary.id, uploaded, ExerciseFate::handed_over);
    RememberFitKey(outcome_.ledger, key, input_.now);
    ++outcome_.sessions;
    return true;
}

}  // namespace brenvik
