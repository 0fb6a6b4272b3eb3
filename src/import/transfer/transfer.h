#pragma once
// One exercise-transaction cycle for the signed-in user: check and register the user, open a
// transaction, download its exercises as FIT files into the sync folder, commit, count down.
//
// Committing deletes the sessions at the service for good, so the transaction is committed
// only after a whole exercise list was read and every entry of it has been handed to the host
// (in this run, or in an earlier one whose ids HandedOver remembers). A session is handed over
// the moment its whole, checked file gets its final name in the sync folder (the hand-over
// queue: whatever is in it reaches the host); its id and FIT key are saved right after. Any
// failure stops the run uncommitted, keeping what was handed over; an Abort likewise.
// What each download answer and fault means, in both modes, is fetch_rules.h.
#include <cstddef>
#include <optional>
#include <functional>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cloud/service/flow_service.h"
#include "common/error.h"
#include "common/file_seam.h"
#include "common/status.h"
#include "import/bookkeeping/bookkeeping.h"
#include "import/bookkeeping/exercise_ledger.h"
#include "import/transfer/fetch_rules.h"
#include "import/steps/import_view.h"
#include "import/steps/protocol_list.h"
#include "import/steps/settings.h"
#include "import/steps/step_code.h"

namespace brenvik {

struct TransferConfig {
    std::u16string api_host;  // host or host:port
    std::u16string sync_dir;
    // Called with the path of each FIT file once it is complete and accepted; may be empty.
    std::function<void(const std::u16string& file)> OnFileDownloaded;
    // Makes each new state of the bookkeeping durable as the transfer goes; may be null.
    BookkeepingStore* store = nullptr;
    // Where a file built from a summary is written (a .part flushed, then renamed); null: the
    // platform's files.
    FileSeam* files = nullptr;
};

// The status when the download limit left entries of the transaction unread.
Status LimitReachedStatus(int left);
// The status of a 429 answer; wait_seconds < 0 when the service announced no wait.
Status ServiceBusyStatus(int32_t wait_seconds);
// The status of a download that is not a whole FIT file.
Status FitCheckFailedStatus(int index);
// The commit's status when sessions of the transaction had no FIT file.
Status CommittedWithoutFileStatus(int count);
// The exercise list's closing status when sessions had no FIT file (remembered, never handed over).
Status FinishedWithoutFileStatus(int count);
// The closing statuses when `built` of the sessions without a FIT file were built from summaries.
Status CommittedBuiltStatus(int without_file, int built);
Status FinishedBuiltStatus(int without_file, int built);
// The status naming the sessions that failed in kFailedRunsToName runs in a row.
Status FailedRepeatedlyStatus(const std::vector<std::string>& ids);
// An address on the API host (https only), or on its form without "www.".
bool IsApiUrl(const std::u16string& address, const std::u16string& api_host);
// How many sessions one run downloads at most: the download limit + 1 (51 with the default 50).
inline size_t DownloadsPerRun(uint8_t download_limit) { return static_cast<size_t>(download_limit) + 1; }
// The session id of an exercise address: its last path segment.
std::string ExerciseId(const std::u16string& address);

// What the run hands the transfer.
struct TransferInput {
    std::u16string token;         // the Bearer access token of every request
    std::string user_id;          // fUserID
    std::string member_id;        // fMemberID
    uint8_t download_limit = 50;  // from MaxFiles
    Bookkeeping bookkeeping;      // HandedOver and the exercise ledger
    ImportMode mode = ImportMode::transaction;
    bool mode_forced = false;  // a forced mode is kept even when the transactions are gone
    int64_t now = 0;           // seconds since 1970 when the run started, for the ledger
    bool summary_files = true;  // a session without a FIT file is built from its summary
};

// What a transfer leaves behind; the run takes it over whatever the end.
struct TransferOutcome {
    enum class End {
        finished,       // the list was handled: committed, left open at the limit, or commit refused
        no_new_data,    // the service had nothing new (204 to the creation)
        refused_token,  // the service refused the token: a new sign-in may help
        stopped,        // any other failure; the status says why
        aborted,        // the user stopped it: no further request, never a commit
    };
    End end = End::stopped;
    std::string member_id;                      // the member id now stored (a registration makes a new one)
    Bookkeeping bookkeeping;                    // the bookkeeping now (saved as it changed)
    ImportMode mode = ImportMode::transaction;  // the mode the run used last
    int32_t sessions = 0;                       // fCounter: the sessions in the package
    int32_t without_file = 0;                   // sessions the service has no FIT file for (204)
    int32_t built = 0;                          // of those, handed over as files built from their summaries
    bool transaction_opened = false;            // a transaction id (or the no-new-data answer) came back
    TStepCode step = scStarted;                 // the step code of the last step begun
    // The error that ended the transfer (a request that could not be made); the run raises it
    // after taking the outcome over, so it ends the tick as a message box.
    std::optional<Error> error;
};

// One transfer: the steps, as methods of the import window would be. It reports through the
// view and the protocol list; the rest, the step it reached included, is its outcome.
class ExerciseTransfer {
public:
    ExerciseTransfer(FlowService& service, TransferConfig config, ImportView& view, ProtocolList& protocol);

    TransferOutcome RunTransfer(const TransferInput& input);

    std::string CheckUser();
    bool RegisterUser();
    bool CreateTransaction();
    // The number of entries in the list; entries only when a whole list was read.
    int GetExerciseList();
    // Returns 0, as the window's step does; what follows is `fetch_then_`.
    int DownloadExercise(const std::u16string& Address, int Index);
    // The one fetch path of both modes: downloads a session's FIT file into "<name>.part" in
    // the sync folder and gives it its final name "PFlowFile_<index>.fit" only when it is whole,
    // checked and not known by its FIT key. `index` is moved past names already taken. Never
    // leaves a ".part" behind; raises only when the final rename fails.
    // `shown` is the address the progress label names (the file's own address when empty).
    FetchResult Fetch(const std::u16string& address, int& index, const std::u16string& shown = {});
    bool CommitTransaction(const std::u16string& TransID);

private:
    // Why a step failed, as far as it decides what follows.
    enum class Refusal { none, token, other };

    void Steps();
    // The exercise-list mode: nothing is committed; the ledger keeps each session once.
    void ListSteps();
    // Downloads one listed session; false when the run must stop (the service refused, or it
    // answered neither this session nor the one before).
    // `index` names its file and is moved past names already taken in the sync folder.
    bool FetchListed(const ExerciseSummary& summary, int& index);
    // A session without a FIT file: its summary built into "PFlowFile_<index>.fit" (kind file),
    // or known by its key (known), or not built (no_file: the option is off, or the summary
    // lacks what a file needs). A summary that could not be fetched is the failure it met
    // (no_answer, server_error, token_refused, busy, ...), so the run acts on it as on a download.
    FetchResult BuildFromSummary(const std::u16string& address, int& index);
    FetchResult BuildFile(const ExerciseSummary& summary, int& index);
    // List mode, once a session's verdict "no file" is final: its entry built into a file.
    // False when nothing was built (it stays counted as without a file); `before` is the ledger
    // before the verdict, restored when the file could not be written.
    bool BuiltInstead(const ExerciseSummary& summary, int64_t uploaded, const ExerciseLedger& before, int& index);
    // A file now under its final name: remembered (with its FIT key) and saved, in that order.
    void HandedOver(const FetchResult& result);
    // Makes the bookkeeping durable (when there is a store).
    void Save();
    // The status of a fetch that failed; empty when the kind has its own (refusals).
    brenvik::Status FailureStatus(const FetchResult& result, int index) const;
    // Acts on the rules that end the run at once (a full disk, an abort).
    void RaiseIfFatal(FetchThen then);
    // Keeps the wait an answer announced, for the status of a 429.
    template <typename Answer>
    Answer Noted(Answer answer) {
        last_wait_ = answer.wait_seconds;
        return answer;
    }
    std::u16string UserId() const;
    std::u16string UserPath() const;
    std::u16string ApiUrl(const std::u16string& path) const;
    void Status(const brenvik::Status& status);
    // Explains a status that no step can go on from (401, 429, 5xx, none) and returns true.
    bool Refused(int32_t status);
    void TransferExercises();
    // The list indexes still to hand over, last first, at most DownloadsPerRun.
    std::vector<int> DueEntries() const;
    // Downloads the due entries, each remembered as it is done; false when one failed.
    bool DownloadDueEntries(const std::vector<int>& due);
    bool HandedOverBefore(const std::u16string& address) const;

    FlowService& service_;
    TransferConfig config_;
    ImportView& view_;
    ProtocolList& protocol_;

    TransferInput input_;
    TransferOutcome outcome_;
    std::u16string trans_id_;                      // fTransID
    std::vector<std::u16string> exercises_;        // fExerList
    FetchThen fetch_then_ = FetchThen::hand_over;  // what the last transactional download came to
    bool list_complete_ = false;
    bool list_empty_ = false;                      // the service answered the list with 204
    bool transactions_gone_ = false;               // the creation answered 404 or 410
    std::optional<brenvik::Status> list_failure_;  // of a listed session that failed and comes next run
    int unanswered_in_a_row_ = 0;                  // listed sessions in a row that got no answer at all
    std::vector<std::string> named_;               // listed sessions that failed in kFailedRunsToName runs in a row
    Refusal refusal_ = Refusal::none;
    int32_t last_wait_ = -1;    // the wait the last answer announced
    bool status_told_ = false;  // the error that ends the transfer has said why in the status
};

}  // namespace brenvik
