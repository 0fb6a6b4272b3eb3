#include "import/transfer.h"

#include "common/file_ops.h"
#include "common/text.h"
#include "import/member_id.h"
#include "import/response_readers.h"
#include "import/status_texts.h"

namespace brenvik {

namespace {
std::u16string Dec(long long v) { return ascii_to_u16(std::to_string(v)); }
}  // namespace

std::u16string LimitReachedText(int left) {
    return status::kLimitReachedPrefix + Dec(left) + status::kLimitReachedSuffix;
}

ExerciseTransfer::ExerciseTransfer(ImportSequence& seq, TransferConfig config)
    : seq_(seq), client_(*seq.FClient), config_(std::move(config)) {}

void InstallTransfer(ImportSequence& seq, TransferConfig config) {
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

void ExerciseTransfer::RunTransfer() {
    ++seq_.fTrialCounter;
    const std::string M = CheckUser();
    const bool ok = (seq_.fMemberID.empty() || M.empty()) ? RegisterUser() : true;
    if (ok && CreateTransaction()) {
        seq_.View().ProcessMessages();
        fExerList = std::make_unique<std::vector<std::u16string>>();
        written_.clear();
        download_failed_ = false;
        bool downloads_complete = false;
        try {
            const int n = GetExerciseList();
            int left = n;  // entries not downloaded
            if (n > 0) {
                int i = 0;
                for (int k = n - 1; k >= 0 && i <= seq_.fMaxFiles && !download_failed_; --k, ++i, --left) {
                    DownloadExercise((*fExerList)[static_cast<size_t>(k)], k);
                }
                if (download_failed_) {
                    // An error document or a missing FIT is no session: commit nothing, hand
                    // nothing over, and the service offers the same sessions next time.
                    DiscardDownloads();
                    fExerList.reset();
                    Status(status::kDownloadFailed);
                    return;
                }
                seq_.View().SetProtText(status::kDownloadFinished);
                seq_.fCounter = n;
            }
            downloads_complete = true;
            if (left > 0) {
                // Committing would take the entries beyond the download limit away from the
                // service unread: leave the transaction open, so they are offered again.
                Status(LimitReachedText(left));
            } else {
                CommitTransaction(seq_.fTransID);
            }
        } catch (...) {
            // A download that could not connect ends the tick: its partial files must not reach the host.
            if (!downloads_complete) DiscardDownloads();
            fExerList.reset();
            throw;
        }
        fExerList.reset();
        seq_.StartCountdown();
    } else if (seq_.fTrialCounter < 2) {
        client_.Token_Access_New.clear();
        seq_.StartSequence();
    }
}

std::string ExerciseTransfer::CheckUser() {
    Status(status::kCheckUser);
    seq_.fiCode = scCheckUser;
    std::string M;
    const std::string body = client_.HttpsGet(u"https://" + config_.api_host + UserPath(), Headers(nullptr, u"application/json"));
    if (!body.empty()) {
        M = ReadMemberID(body);
        if (!M.empty()) Status(status::kUserOk);
    }
    return M;
}

bool ExerciseTransfer::RegisterUser() {
    Status(status::kRegisterUser);
    seq_.fiCode = scRegister;
    seq_.fMemberID = NewMemberId();
    const std::string body = "{\"member-id\": \"" + u16_to_utf8(ansi_to_u16(seq_.fMemberID)) + "\"}";
    const std::u16string path = u"/v3/users";
    seq_.Protocol(u"https://" + config_.api_host + path + u"?" + ansi_to_u16(body));
    std::string R;
    const int32_t S = client_.HttpsPost(config_.api_host, path, Headers(u"application/json", u"application/json"), body, R);
    seq_.Protocol(ansi_to_u16(R));
    if (S < 400 && !R.empty()) {
        Status(status::kUserRegistered);
        return S == 200 || S == 201;
    }
    if (S == 204) {
        Status(status::kUserNotFound);
        return false;
    }
    if (S == 409) return true;
    Status(status::kRegistrationFailed);
    return false;
}

bool ExerciseTransfer::CreateTransaction() {
    Status(status::kCreateTransaction);
    seq_.View().SetProtText(status::kLookingForFiles);
    seq_.fiCode = scCreateTransaction;
    const std::u16string path = UserPath() + u"/exercise-transactions";
    seq_.Protocol(u"https://" + config_.api_host + path + u"?");
    std::string R;
    const int32_t S = client_.HttpsPost(config_.api_host, path, Headers(nullptr, u"application/json"), "", R);
    seq_.Protocol(ansi_to_u16(R));
    if (S < 400 && !R.empty()) {
        Status(status::kTransactionCreated);
        seq_.fTransID = ansi_to_u16(ReadTransactionID(R));
        seq_.fTrialCounter = 2;
        return !seq_.fTransID.empty();
    }
    if (S == 204) {
        Status(status::kNoNewSessions);
        seq_.View().SetProtText(status::kNewFilesZero);
        seq_.fTrialCounter = 2;
        seq_.StartCountdown();
        return false;
    }
    Status(status::kTransactionFailed);
    return false;
}

int ExerciseTransfer::GetExerciseList() {
    Status(status::kGetExerciseList);
    seq_.fiCode = scExerciseList;
    const std::string body = client_.HttpsGet(
        u"https://" + config_.api_host + UserPath() + u"/exercise-transactions/" + seq_.fTransID,
        Headers(nullptr, u"application/json"));
    if (!body.empty()) {
        ReadExerciseList(body, fExerList.get());
        Status(status::kExercisesPrefix + Dec(static_cast<long long>(fExerList->size())));
    }
    return static_cast<int>(fExerList->size());
}

int ExerciseTransfer::DownloadExercise(const std::u16string& Address, int Index) {
    Status(status::kDownloadPrefix + Dec(Index));
    seq_.fiCode = scDownload;
    seq_.View().SetProtText(Address);
    seq_.View().ProcessMessages();
    const std::u16string file = AddBackslash(config_.sync_dir) + u"PFlowFile_" + Dec(Index) + u".fit";
    written_.push_back(file);
    int32_t status = 0;
    client_.HttpsGet(Address + u"/fit", Headers(nullptr, u"*/*"), file, 0, &status);
    // An error document, or 204 (no FIT for that session), is no session.
    if (status < 200 || status >= 300 || status == 204) download_failed_ = true;
    else if (config_.OnFileDownloaded) config_.OnFileDownloaded(file);
    return 0;
}

bool ExerciseTransfer::CommitTransaction(const std::u16string& TransID) {
    Status(status::kCommitTransaction);
    seq_.fiCode = scCommitted;
    const std::u16string path = UserPath() + u"/exercise-transactions/" + TransID;
    seq_.Protocol(u"https://" + config_.api_host + path + u"?");
    THeaderList h;
    AddHeader(h, u"Authorization", u"Bearer " + client_.Token_Access_New + u"\r\n");
    std::string R;
    const int32_t S = client_.HttpsPutEx(config_.api_host, path, h, "", R);
    seq_.Protocol(ansi_to_u16(R));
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
