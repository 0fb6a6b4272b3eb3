#include "import/transfer.h"

#include "common/file_ops.h"
#include "common/text.h"
#include "import/member_id.h"
#include "import/response_readers.h"
#include "plugin/plugin_state.h"

namespace brenvik {

const char16_t kDownloadFailedText[] = u"Download failed! No session was lost, please try again.";

namespace {
std::u16string Dec(long long v) { return ascii_to_u16(std::to_string(v)); }
}  // namespace

ExerciseTransfer::ExerciseTransfer(TFlowClient& client, TransferHost& host, TransferState& state,
                                   TransferConfig config)
    : client_(client), host_(host), s_(state), config_(std::move(config)) {}

THeaderList ExerciseTransfer::Headers(const char16_t* content_type, const char16_t* accept) const {
    THeaderList h;
    AddHeader(h, u"Authorization", u"Bearer " + client_.Token_Access_New + u"\r\n");
    if (content_type) AddHeader(h, u"Content-Type", std::u16string(content_type) + u"\r\n");
    if (accept) AddHeader(h, u"Accept", accept);
    return h;
}

std::u16string ExerciseTransfer::UserPath() const { return u"/v3/users/" + ansi_to_u16(s_.fUserID); }

void ExerciseTransfer::Protocol(const std::u16string& line) {
    if (config_.logging) host_.AddProtocol(line);
}

void ExerciseTransfer::RunTransfer() {
    ++s_.fTrialCounter;
    const std::string M = CheckUser();
    const bool ok = (s_.fMemberID.empty() || M.empty()) ? RegisterUser() : true;
    if (ok && CreateTransaction()) {
        host_.ProcessMessages();
        fExerList = std::make_unique<std::vector<std::u16string>>();
        written_.clear();
        download_failed_ = false;
        bool downloads_complete = false;
        try {
            const int n = GetExerciseList();
            if (n > 0) {
                int i = 0;
                for (int k = n - 1; k >= 0 && i <= config_.download_limit && !download_failed_; --k, ++i) {
                    DownloadExercise((*fExerList)[static_cast<size_t>(k)], k);
                }
                if (download_failed_) {
                    // An error document or a missing FIT is no session: commit nothing, hand
                    // nothing over, and the service offers the same sessions next time.
                    DiscardDownloads();
                    fExerList.reset();
                    host_.SetStatus(kDownloadFailedText);
                    return;
                }
                host_.SetLabel(u"Download finished.");
                s_.fCounter = n;
            }
            downloads_complete = true;
            CommitTransaction(s_.fTransID);
        } catch (...) {
            // A download that could not connect ends the tick: its partial files must not reach the host.
            if (!downloads_complete) DiscardDownloads();
            fExerList.reset();
            throw;
        }
        fExerList.reset();
        host_.StartCountdown();
    } else if (s_.fTrialCounter < 2) {
        client_.Token_Access_New.clear();
        host_.StartSequence();
    }
}

std::string ExerciseTransfer::CheckUser() {
    host_.SetStatus(u"Check for user data");
    s_.fiCode = 11;
    std::string M;
    const std::string body = client_.HttpsGet(u"https://" + config_.api_host + UserPath(), Headers(nullptr, u"application/json"));
    if (!body.empty()) {
        M = ReadMemberID(body);
        if (!M.empty()) host_.SetStatus(u"UserID: OK");
    }
    return M;
}

bool ExerciseTransfer::RegisterUser() {
    host_.SetStatus(u"Register User");
    s_.fiCode = 3;
    s_.fMemberID = NewMemberId();
    const std::string body = "{\"member-id\": \"" + u16_to_utf8(ansi_to_u16(s_.fMemberID)) + "\"}";
    const std::u16string path = u"/v3/users";
    Protocol(u"https://" + config_.api_host + path + u"?" + ansi_to_u16(body));
    std::string R;
    const int32_t S = client_.HttpsPost(config_.api_host, path, Headers(u"application/json", u"application/json"), body, R);
    Protocol(ansi_to_u16(R));
    if (S < 400 && !R.empty()) {
        host_.SetStatus(u"User registered");
        return S == 200 || S == 201;
    }
    if (S == 204) {
        host_.SetStatus(u"User not found!");
        return false;
    }
    if (S == 409) return true;
    host_.SetStatus(u"User registration failed!");
    return false;
}

bool ExerciseTransfer::CreateTransaction() {
    host_.SetStatus(u"Create Transaction");
    host_.SetLabel(u"Looking for new files...");
    s_.fiCode = 5;
    const std::u16string path = UserPath() + u"/exercise-transactions";
    Protocol(u"https://" + config_.api_host + path + u"?");
    std::string R;
    const int32_t S = client_.HttpsPost(config_.api_host, path, Headers(nullptr, u"application/json"), "", R);
    Protocol(ansi_to_u16(R));
    if (S < 400 && !R.empty()) {
        host_.SetStatus(u"Transaction: created");
        s_.fTransID = ansi_to_u16(ReadTransactionID(R));
        s_.fTrialCounter = 2;
        return !s_.fTransID.empty();
    }
    if (S == 204) {
        host_.SetStatus(u"No new training session data available!");
        host_.SetLabel(u"New files: 0");
        s_.fTrialCounter = 2;
        host_.StartCountdown();
        return false;
    }
    host_.SetStatus(u"Transaction: failed!");
    return false;
}

int ExerciseTransfer::GetExerciseList() {
    host_.SetStatus(u"Get exercise list");
    s_.fiCode = 10;
    const std::string body = client_.HttpsGet(
        u"https://" + config_.api_host + UserPath() + u"/exercise-transactions/" + s_.fTransID,
        Headers(nullptr, u"application/json"));
    if (!body.empty()) {
        ReadExerciseList(body, fExerList.get());
        host_.SetStatus(u"Exercises: " + Dec(static_cast<long long>(fExerList->size())));
    }
    return static_cast<int>(fExerList->size());
}

int ExerciseTransfer::DownloadExercise(const std::u16string& Address, int Index) {
    host_.SetStatus(u"Download exercise: " + Dec(Index));
    s_.fiCode = 15;
    host_.SetLabel(Address);
    host_.ProcessMessages();
    const std::u16string file = AddBackslash(config_.sync_dir) + u"PFlowFile_" + Dec(Index) + u".fit";
    written_.push_back(file);
    int32_t status = 0;
    client_.HttpsGet(Address + u"/fit", Headers(nullptr, u"*/*"), file, 0, &status);
    if (status != 200) download_failed_ = true;
    return 0;
}

bool ExerciseTransfer::CommitTransaction(const std::u16string& TransID) {
    host_.SetStatus(u"Commit Transation");
    s_.fiCode = 32;
    const std::u16string path = UserPath() + u"/exercise-transactions/" + TransID;
    Protocol(u"https://" + config_.api_host + path + u"?");
    THeaderList h;
    AddHeader(h, u"Authorization", u"Bearer " + client_.Token_Access_New + u"\r\n");
    std::string R;
    const int32_t S = client_.HttpsPutEx(config_.api_host, path, h, "", R);
    Protocol(ansi_to_u16(R));
    if (S == 200) {
        host_.SetStatus(u"Transaction comitted");
        return true;
    }
    host_.SetStatus(u"Commitment failed!");
    return false;
}

void ExerciseTransfer::DiscardDownloads() {
    for (const auto& f : written_) RemoveFileQuietly(f);
    written_.clear();
}

}  // namespace brenvik
