/*
 * Runs one import of training sessions against the service's API. It checks the user, registers
 * when needed, opens a transaction, lists its exercises, downloads the due ones as FIT files into
 * the sync folder, and commits once nothing is left behind. InstallTransfer stores a step that
 * builds a fresh ExerciseTransfer for every run. So refusal_, written_ and the exercise list live
 * for one run only, while the trial counter, the handed-over ids, the member id and the
 * transaction id stay on the ImportSequence. Each step sets its status text and fiCode before its
 * request, and Refused sorts a failed answer into a token refusal or another kind.
 */
#include "import/transfer.h"

#include <algorithm>

#include "cloud/service_hosts.h"
#include "common/text_helpers.h"
#include "common/error.h"
#include "common/file_ops.h"
#include "common/text.h"
#include "import/member_id.h"
#include "import/response_readers.h"
#include "import/status_texts.h"

namespace brenvik {

namespace {
bool Success(int32_t status) { return status >= 200 && status < 300; }
}  // namespace

std::u16string LimitReachedText(int left) {
    return status::kLimitReachedPrefix + int_to_u16(left) + status::kLimitReachedSuffix;
}

std::u16string ServiceBusyText(int32_t wait_seconds) {
    if (wait_seconds < 0) return status::kServiceBusy;
    return status::kServiceBusyPrefix + int_to_u16(wait_seconds) + status::kServiceBusySuffix;
}

// Trailing slashes are dropped before the last path segment is taken, so ".../exercises/123/"
// gives "123". With no slash at all, npos + 1 wraps to 0 and the whole text is kept.
std::string ExerciseId(const std::u16string& address) {
    std::u16string a = address;
    while (!a.empty() && a.back() == u'/') a.pop_back();
    return u16_to_ansi(a.substr(a.find_last_of(u'/') + 1));
}

ExerciseTransfer::ExerciseTransfer(ImportSequence& seq, TransferConfig config)
    : seq_(seq), client_(*seq.FClient), config_(std::move(config)) {}

void InstallTransfer(ImportSequence& seq, TransferConfig config) {
    // The config is captured by value, and each run's ExerciseTransfer gets its own copy of it.
    seq.Steps.RunTransfer = [config](ImportSequence& s) { ExerciseTransfer(s, config).RunTransfer(); };
}

void ExerciseTransfer::Status(const std::u16string& text) { seq_.View().SetStatusText(text); }

THeaderList ExerciseTransfer::Headers(const char16_t* content_type, const char16_t* accept) const {
    THeaderList h;
    AddHeader(h, u"Authorization", u"Bearer " + client_.Token_Access_New + u"\r\n");
    if (content_type) AddHeader(h, u"Content-Type", std::u16string(content_type) + u"\r\n");
    if (accept) AddHeader(h, u"Accept", accept);
    return h;
}

std::u16string ExerciseTransfer::UserPath() const { return u"/v3/users/" + ansi_to_u16(seq_.fUserID); }

std::u16string ExerciseTransfer::ApiUrl(const std::u16string& path) const { return HttpsUrl(config_.api_host, path); }

// Status 0 is treated like a 5xx answer. Any other status, such as 404, is not classified here and
// leaves refusal_ unchanged, so the caller's own failure text stays shown.
bool ExerciseTransfer::Refused(int32_t status) {
    if (status == 401) {
        // Only the service refusing the token makes a new sign-in worth it.
        refusal_ = Refusal::token;
        return true;
    }
    if (status == 429) {
        Status(ServiceBusyText(client_.LastWaitSeconds()));
    } else if (status >= 500 || status == 0) {
        Status(status::kServiceError);
    } else {
        return false;
    }
    refusal_ = Refusal::other;
    return true;
}

void ExerciseTransfer::RunTransfer() {
    ++seq_.fTrialCounter;
    refusal_ = Refusal::none;
    try {
        const std::string M = CheckUser();
        // CheckUser reports a refusal only through refusal_, so that field is tested rather than
        // the returned id.
        bool ok = refusal_ == Refusal::none;
        // Registration runs when no member id is stored or the service returned none.
        if (ok && (seq_.fMemberID.empty() || M.empty())) ok = RegisterUser();
        if (ok && CreateTransaction()) {
            TransferExercises();
            return;
        }
    } catch (const Error&) {
        // A request that could not be made, or an answer cut off or never finished.
        Status(status::kNoAnswer);
        throw;
    }
    // A retry comes only after the token was refused and fewer than 2 runs have gone by.
    // CreateTransaction sets the counter to 2, so once a transaction request has been answered, no
    // new sign-in follows.
    if (refusal_ == Refusal::token && seq_.fTrialCounter < 2) {
        client_.Token_Access_New.clear();
        seq_.StartSequence();
    }
}

void ExerciseTransfer::TransferExercises() {
    seq_.View().ProcessMessages();
    fExerList = std::make_unique<std::vector<std::u16string>>();
    written_.clear();
    download_failed_ = false;
    bool handed_over = false;  // from here on the files are the host's, whatever follows
    try {
        const int n = GetExerciseList();
        // For a refusal other than the token, Refused has already shown the reason. A token
        // refusal or an unreadable list shows kListFailed instead, and no new sign-in follows.
        if (!list_complete_) {
            fExerList.reset();
            if (refusal_ != Refusal::other) Status(status::kListFailed);
            return;
        }
        // Remembered ids that the list no longer holds were committed meanwhile.
        auto& remembered = seq_.fHandedOver;
        remembered.erase(std::remove_if(remembered.begin(), remembered.end(),
                                        [&](const std::string& id) {
                                            return std::none_of(
                                                fExerList->begin(), fExerList->end(),
                                                [&](const std::u16string& a) { return ExerciseId(a) == id; });
                                        }),
                         remembered.end());
        const std::vector<int> due = DueEntries();
        if (!DownloadDueEntries(due)) {
            fExerList.reset();
            Status(status::kDownloadFailed);
            return;
        }
        // Past this point every due file was downloaded and passed to OnFileDownloaded, so the
        // catch below no longer deletes them.
        handed_over = true;
        if (n > 0) seq_.View().SetProtText(status::kDownloadFinished);
        seq_.fCounter = static_cast<int32_t>(due.size());
        for (int k : due) remembered.push_back(ExerciseId((*fExerList)[static_cast<size_t>(k)]));
        // If 50 entries are due per run, a list of 120 leaves 70 after the first run, so there is
        // no commit. Once the remembered ids cover all 120, left is 0 and the commit follows.
        const int left = n - static_cast<int>(remembered.size());
        if (left > 0) {
            // Committing would take the entries beyond the download limit away unread: the
            // transaction stays open and the next run skips what was handed over now.
            Status(LimitReachedText(left));
        } else if (CommitTransaction(seq_.fTransID)) {
            // After the commit the transaction's list is done, so the remembered ids are dropped.
            remembered.clear();
        }
    } catch (...) {
        // Files not yet handed over must not reach the host: the service still offers them.
        if (!handed_over) DiscardDownloads();
        fExerList.reset();
        throw;
    }
    fExerList.reset();
    seq_.StartCountdown();
}

bool ExerciseTransfer::HandedOverBefore(const std::u16string& address) const {
    const std::string id = ExerciseId(address);
    const auto& ids = seq_.fHandedOver;
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

std::vector<int> ExerciseTransfer::DueEntries() const {
    std::vector<int> due;
    // Scans from the end of the list backwards and stops once most entries are due, so a list
    // beyond the limit leaves its lower indexes for later runs.
    const size_t most = DownloadsPerRun(seq_.fMaxFiles);
    for (int k = static_cast<int>(fExerList->size()) - 1; k >= 0 && due.size() < most; --k)
        if (!HandedOverBefore((*fExerList)[static_cast<size_t>(k)])) due.push_back(k);
    return due;
}

bool ExerciseTransfer::DownloadDueEntries(const std::vector<int>& due) {
    for (int k : due) {
        DownloadExercise((*fExerList)[static_cast<size_t>(k)], k);
        // The first failure removes every file written in this run, the good ones too, and stops
        // the loop.
        if (download_failed_) {
            DiscardDownloads();
            return false;
        }
    }
    return true;
}

std::string ExerciseTransfer::CheckUser() {
    Status(status::kCheckUser);
    seq_.fiCode = scCheckUser;
    std::string M;
    int32_t S = 0;
    const std::string body = client_.HttpsGet(ApiUrl(UserPath()), Headers(nullptr, u"application/json"), &S);
    // On a refusal the empty id is returned, and RunTransfer reads the refusal from refusal_.
    if (Refused(S)) return M;
    if (!body.empty()) {
        M = ReadMemberID(body);
        if (!M.empty()) Status(status::kUserOk);
    }
    return M;
}

bool ExerciseTransfer::RegisterUser() {
    Status(status::kRegisterUser);
    seq_.fiCode = scRegister;
    // The new member id is stored on the sequence before the request, so it stays set whatever the
    // answer.
    seq_.fMemberID = NewMemberId();
    const std::string body = "{\"member-id\": \"" + u16_to_utf8(ansi_to_u16(seq_.fMemberID)) + "\"}";
    const std::u16string path = u"/v3/users";
    seq_.Protocol(ApiUrl(path) + u"?" + ansi_to_u16(body));
    std::string R;
    const int32_t S =
        client_.HttpsPost(config_.api_host, path, Headers(u"application/json", u"application/json"), body, R);
    seq_.Protocol(ansi_to_u16(R));
    // A body with a status under 400 counts as registered only for 200 or 201. A 409 below counts
    // as success and shows no status text.
    if (S < 400 && !R.empty()) {
        Status(status::kUserRegistered);
        return S == 200 || S == 201;
    }
    if (S == 204) {
        Status(status::kUserNotFound);
        return false;
    }
    if (S == 409) return true;
    if (S == 403) {
        // The user has not accepted the service's required consents: a new sign-in would not help.
        Status(status::kConsentsMissing);
        refusal_ = Refusal::other;
        return false;
    }
    Status(status::kRegistrationFailed);
    // Refused sets refusal_ for 401, 429, 5xx and 0, and replaces the text for 429 and server
    // errors. For any other status the run stops with kRegistrationFailed shown.
    Refused(S);
    return false;
}

bool ExerciseTransfer::CreateTransaction() {
    Status(status::kCreateTransaction);
    seq_.View().SetProtText(status::kLookingForFiles);
    seq_.fiCode = scCreateTransaction;
    const std::u16string path = UserPath() + u"/exercise-transactions";
    seq_.Protocol(ApiUrl(path) + u"?");
    std::string R;
    const int32_t S = client_.HttpsPost(config_.api_host, path, Headers(nullptr, u"application/json"), "", R);
    seq_.Protocol(ansi_to_u16(R));
    if (S < 400 && !R.empty()) {
        Status(status::kTransactionCreated);
        seq_.fTransID = ansi_to_u16(ReadTransactionID(R));
        // Setting the counter to 2 here and for 204 stops the token retry in RunTransfer. An empty
        // transaction id returns false with no refusal, so the run just ends.
        seq_.fTrialCounter = 2;
        return !seq_.fTransID.empty();
    }
    if (S == 204) {
        Status(status::kNoNewSessions);
        seq_.View().SetProtText(status::kNewFilesZero);
        seq_.fTrialCounter = 2;
        // With no new sessions the countdown starts here, since TransferExercises is never
        // reached.
        seq_.StartCountdown();
        return false;
    }
    Status(status::kTransactionFailed);
    Refused(S);
    return false;
}

int ExerciseTransfer::GetExerciseList() {
    Status(status::kGetExerciseList);
    seq_.fiCode = scExerciseList;
    list_complete_ = false;
    int32_t S = 0;
    const std::string body = client_.HttpsGet(ApiUrl(UserPath() + u"/exercise-transactions/" + seq_.fTransID),
                                              Headers(nullptr, u"application/json"), &S);
    if (Refused(S)) return 0;
    // list_complete_ is set only for a 2xx answer that ReadCompleteExerciseList read in full. The
    // returned size counts whatever the list holds either way.
    if (Success(S) && ReadCompleteExerciseList(body, *fExerList)) {
        list_complete_ = true;
        Status(status::kExercisesPrefix + int_to_u16(static_cast<long long>(fExerList->size())));
    }
    return static_cast<int>(fExerList->size());
}

int ExerciseTransfer::DownloadExercise(const std::u16string& Address, int Index) {
    Status(status::kDownloadPrefix + int_to_u16(Index));
    seq_.fiCode = scDownload;
    seq_.View().SetProtText(Address);
    seq_.View().ProcessMessages();
    // The token goes to the service's own addresses only; an entry elsewhere is no session.
    if (!IsHttpsUrlOn(Address, config_.api_host)) {
        download_failed_ = true;
        return 0;
    }
    // The file name carries the list index. It is recorded in written_ before the request, so
    // DiscardDownloads also removes a partly written file.
    const std::u16string file = AddBackslash(config_.sync_dir) + u"PFlowFile_" + int_to_u16(Index) + u".fit";
    written_.push_back(file);
    int32_t S = 0;
    client_.HttpsGet(Address + u"/fit", Headers(nullptr, u"*/*"), file, 0, &S);
    // An error document, 204 (no FIT for that session) or an empty body is no session.
    if (!Success(S) || S == 204 || client_.LastBodySize() == 0) {
        download_failed_ = true;
        return 0;
    }
    // From here the file is known complete and good: it may be packed.
    if (config_.OnFileDownloaded) config_.OnFileDownloaded(file);
    return 0;
}

bool ExerciseTransfer::CommitTransaction(const std::u16string& TransID) {
    Status(status::kCommitTransaction);
    seq_.fiCode = scCommitted;
    const std::u16string path = UserPath() + u"/exercise-transactions/" + TransID;
    seq_.Protocol(ApiUrl(path) + u"?");
    THeaderList h;
    AddHeader(h, u"Authorization", u"Bearer " + client_.Token_Access_New + u"\r\n");
    std::string R;
    const int32_t S = client_.HttpsPutEx(config_.api_host, path, h, "", R);
    seq_.Protocol(ansi_to_u16(R));
    // Only 200 counts as committed. Any other answer leaves the handed-over ids in place for the
    // next run.
    if (S == 200) {
        Status(status::kCommitted);
        return true;
    }
    Status(status::kCommitFailed);
    return false;
}

void ExerciseTransfer::DiscardDownloads() {
    for (const auto& f : written_) RemoveFileQuietly(f);
    written_.clear();
}

}  // namespace brenvik
