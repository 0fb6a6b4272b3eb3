#include "import/transfer/transfer.h"

#include <algorithm>
#include <set>
#include <string_view>
#include <utility>

#include "cloud/client/service_hosts.h"
#include "common/text_helpers.h"
#include "common/disk_full.h"
#include "common/error.h"
#include "common/file_error.h"
#include "common/text.h"
#include "import/transfer/member_id.h"
#include "import/answers/response_readers.h"
#include "import/answers/service_ids.h"

namespace brenvik {

namespace {
bool Success(int32_t status) { return status >= 200 && status < 300; }
}  // namespace

Status LimitReachedStatus(int left) { return Status(StatusId::kLimitReached, {int_to_u16(left)}); }

Status ServiceBusyStatus(int32_t wait_seconds) {
    if (wait_seconds < 0) return StatusId::kServiceBusy;
    // Whole minutes rounded up below two hours, whole hours rounded up beyond.
    if (wait_seconds < 2 * 3600) {
        const int32_t minutes = wait_seconds <= 60 ? 1 : (wait_seconds + 59) / 60;
        return Status(minutes == 1 ? StatusId::kServiceBusyMinute : StatusId::kServiceBusyMinutes,
                      {int_to_u16(minutes)});
    }
    return Status(StatusId::kServiceBusyHours, {int_to_u16((wait_seconds + 3599) / 3600)});
}

Status FitCheckFailedStatus(int index) { return Status(StatusId::kFitCheckFailed, {int_to_u16(index)}); }

Status CommittedWithoutFileStatus(int count) { return Status(StatusId::kCommittedWithoutFile, {int_to_u16(count)}); }

Status FailedRepeatedlyStatus(const std::vector<std::string>& ids) {
    std::u16string list;
    for (size_t i = 0; i < ids.size(); ++i) list += (i ? u", " : u"") + ansi_to_u16(ids[i]);
    return Status(StatusId::kFailedRepeatedly, {list});
}

Status FinishedWithoutFileStatus(int count) { return Status(StatusId::kFinishedWithoutFile, {int_to_u16(count)}); }

Status CommittedBuiltStatus(int without_file, int built) {
    return Status(StatusId::kCommittedBuilt, {int_to_u16(without_file), int_to_u16(built)});
}

Status FinishedBuiltStatus(int without_file, int built) {
    return Status(StatusId::kFinishedBuilt, {int_to_u16(without_file), int_to_u16(built)});
}

bool IsApiUrl(const std::u16string& address, const std::u16string& api_host) {
    if (IsHttpsUrlOn(address, api_host)) return true;
    // The service's own examples also list its addresses without "www.".
    constexpr std::u16string_view www = u"www.";
    if (api_host.size() > www.size() && api_host.compare(0, www.size(), www) == 0)
        return IsHttpsUrlOn(address, api_host.substr(www.size()));
    return false;
}

std::string ExerciseId(const std::u16string& address) {
    std::u16string a = address;
    while (!a.empty() && a.back() == u'/') a.pop_back();
    return u16_to_ansi(a.substr(a.find_last_of(u'/') + 1));
}

ExerciseTransfer::ExerciseTransfer(FlowService& service, TransferConfig config, ImportView& view,
                                   ProtocolList& protocol)
    : service_(service), config_(std::move(config)), view_(view), protocol_(protocol) {}

void ExerciseTransfer::Status(const brenvik::Status& status) { view_.SetStatus(status); }

std::u16string ExerciseTransfer::UserId() const { return ansi_to_u16(input_.user_id); }

std::u16string ExerciseTransfer::UserPath() const { return u"/v3/users/" + UserId(); }

std::u16string ExerciseTransfer::ApiUrl(const std::u16string& path) const { return HttpsUrl(config_.api_host, path); }

bool ExerciseTransfer::Refused(int32_t status) {
    if (status == 401) {
        // Only the service refusing the token makes a new sign-in worth it.
        refusal_ = Refusal::token;
        return true;
    }
    if (status == 429) {
        Status(ServiceBusyStatus(last_wait_));
    } else if (status == 403) {
        // Since 2023 any data request may be refused until the user accepts the consents.
        Status(StatusId::kConsentsMissing);
    } else if (status >= 300 && status < 400) {
        // Redirects are never followed: they would carry the token elsewhere.
        Status(StatusId::kRedirectRefused);
    } else if (status >= 500 || status == 0) {
        Status(StatusId::kServiceError);
    } else {
        return false;
    }
    refusal_ = Refusal::other;
    return true;
}

TransferOutcome ExerciseTransfer::RunTransfer(const TransferInput& input) {
    input_ = input;
    outcome_ = TransferOutcome{};
    outcome_.member_id = input.member_id;
    outcome_.bookkeeping = input.bookkeeping;
    outcome_.mode = input.mode;
    refusal_ = Refusal::none;
    status_told_ = false;
    try {
        Steps();
    } catch (const Cancelled&) {
        // The window is closing: nothing to tell, and the outcome holds what was handed over.
        outcome_.end = TransferOutcome::End::aborted;
        return outcome_;
    } catch (const Error& e) {
        // A request that could not be made, or an answer cut off or never finished; a file of
        // ours that could not be written is told as what it is, the service having answered.
        const bool local = dynamic_cast<const FileError*>(&e) || dynamic_cast<const DiskFullError*>(&e);
        if (!status_told_) Status(local ? *e.status() : brenvik::Status(StatusId::kNoAnswer));
        outcome_.error = e;
        outcome_.end = TransferOutcome::End::stopped;
    } catch (const std::exception& e) {
        // Out of memory, say: the outcome (what was handed over and saved) is kept all the same.
        Status(StatusId::kNoAnswer);
        outcome_.error = Error(ascii_to_u16(e.what()));
        outcome_.end = TransferOutcome::End::stopped;
    }
    if (outcome_.end == TransferOutcome::End::stopped && refusal_ == Refusal::token && !outcome_.error)
        outcome_.end = TransferOutcome::End::refused_token;
    return outcome_;
}

void ExerciseTransfer::Steps() {
    const std::string M = CheckUser();
    bool ok = refusal_ == Refusal::none;
    if (ok && (outcome_.member_id.empty() || M.empty())) ok = RegisterUser();
    if (!ok) return;
    if (outcome_.mode == ImportMode::exercise_list) {
        ListSteps();
        return;
    }
    protocol_.Add(u"Mode: transaction");
    if (CreateTransaction()) {
        TransferExercises();
    } else if (transactions_gone_ && !input_.mode_forced) {
        // The service removed its transactions: the exercise list from now on, in this run.
        outcome_.mode = ImportMode::exercise_list;
        refusal_ = Refusal::none;
        ListSteps();
    }
}

void ExerciseTransfer::TransferExercises() {
    exercises_.clear();
    const int n = GetExerciseList();
    if (list_empty_) {
        // 204: a complete, empty list. Nothing is committed: a commit would end a
        // transaction whose sessions were never seen.
        Status(StatusId::kNoNewSessions);
        view_.SetProt(StatusId::kNewFilesZero);
        outcome_.end = TransferOutcome::End::finished;
        return;
    }
    if (!list_complete_) {
        if (refusal_ != Refusal::other) Status(StatusId::kListFailed);
        return;
    }
    // Remembered ids that the list no longer holds were committed meanwhile.
    auto& remembered = outcome_.bookkeeping.handed_over;
    remembered.erase(std::remove_if(remembered.begin(), remembered.end(),
                                    [&](const std::string& id) {
                                        return std::none_of(
                                            exercises_.begin(), exercises_.end(),
                                            [&](const std::u16string& a) { return ExerciseId(a) == id; });
                                    }),
                     remembered.end());
    // The FIT keys age here as in the list mode, or the bookkeeping would only ever grow.
    ForgetFitKeys(outcome_.bookkeeping.ledger, input_.now, std::nullopt);
    // Each file is the host's from the moment it has its final name, whatever follows.
    if (!DownloadDueEntries(DueEntries())) return;  // the failing download said why
    if (n > 0) view_.SetProt(StatusId::kDownloadFinished);
    // A list may name one session twice: what is left counts each session once.
    std::set<std::string> unread;
    for (const std::u16string& address : exercises_) unread.insert(ExerciseId(address));
    for (const std::string& id : remembered) unread.erase(id);
    const int left = static_cast<int>(unread.size());
    if (left > 0) {
        // Committing would take the entries beyond the download limit away unread: the
        // transaction stays open and the next run skips what was handed over now.
        Status(LimitReachedStatus(left));
    } else if (CommitTransaction(trans_id_)) {
        remembered.clear();
        Save();
    }
    outcome_.end = TransferOutcome::End::finished;
}

bool ExerciseTransfer::HandedOverBefore(const std::u16string& address) const {
    const std::string id = ExerciseId(address);
    const auto& ids = outcome_.bookkeeping.handed_over;
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

std::vector<int> ExerciseTransfer::DueEntries() const {
    std::vector<int> due;
    std::set<std::string> chosen;  // a session the list names twice is fetched once
    const size_t most = DownloadsPerRun(input_.download_limit);
    for (int k = static_cast<int>(exercises_.size()) - 1; k >= 0 && due.size() < most; --k) {
        const std::u16string& address = exercises_[static_cast<size_t>(k)];
        if (!HandedOverBefore(address) && chosen.insert(ExerciseId(address)).second) due.push_back(k);
    }
    return due;
}

bool ExerciseTransfer::DownloadDueEntries(const std::vector<int>& due) {
    const int total = static_cast<int>(due.size());
    int done = 0;
    view_.SetProgress(done, total);
    for (int k : due) {
        DownloadExercise(exercises_[static_cast<size_t>(k)], k);
        if (fetch_then_ != FetchThen::hand_over && fetch_then_ != FetchThen::remembered &&
            fetch_then_ != FetchThen::without_file)
            return false;
        view_.SetProgress(++done, total);
    }
    return true;
}

std::string ExerciseTransfer::CheckUser() {
    Status(StatusId::kCheckUser);
    outcome_.step = scCheckUser;
    std::string M;
    const ServiceAnswer answer = Noted(service_.GetUser(input_.token, UserId()));
    const std::string& body = answer.body;
    if (Refused(answer.status)) return M;
    if (!body.empty()) {
        M = ReadMemberID(body);
        if (!M.empty()) Status(StatusId::kUserOk);
    }
    return M;
}

bool ExerciseTransfer::RegisterUser() {
    Status(StatusId::kRegisterUser);
    outcome_.step = scRegister;
    outcome_.member_id = NewMemberId();
    const std::string body = "{\"member-id\": \"" + u16_to_utf8(ansi_to_u16(outcome_.member_id)) + "\"}";
    const std::u16string path = u"/v3/users";
    protocol_.Add(ApiUrl(path) + u"?" + ansi_to_u16(body));
    const ServiceAnswer answer = Noted(service_.RegisterUser(input_.token, body));
    const int32_t S = answer.status;
    const std::string& R = answer.body;
    protocol_.Add(ansi_to_u16(R));
    if (S < 400 && !R.empty()) {
        Status(StatusId::kUserRegistered);
        return S == 200 || S == 201;
    }
    if (S == 204) {
        Status(StatusId::kUserNotFound);
        return false;
    }
    if (S == 409) return true;
    if (S == 403) {
        // The user has not accepted the service's required consents: a new sign-in would not help.
        Status(StatusId::kConsentsMissing);
        refusal_ = Refusal::other;
        return false;
    }
    Status(StatusId::kRegistrationFailed);
    Refused(S);
    return false;
}

bool ExerciseTransfer::CreateTransaction() {
    Status(StatusId::kCreateTransaction);
    view_.SetProt(StatusId::kLookingForFiles);
    outcome_.step = scCreateTransaction;
    const std::u16string path = UserPath() + u"/exercise-transactions";
    protocol_.Add(ApiUrl(path) + u"?");
    const ServiceAnswer answer = Noted(service_.CreateTransaction(input_.token, UserId()));
    const int32_t S = answer.status;
    const std::string& R = answer.body;
    protocol_.Add(ansi_to_u16(R));
    if (S < 400 && !R.empty()) {
        Status(StatusId::kTransactionCreated);
        const std::string id = ReadTransactionID(R);
        outcome_.transaction_opened = true;
        if (!ValidId(IdForm::digits, id)) {
            // Never used in an address: the service keeps the transaction's sessions.
            Status(StatusId::kIdRefused);
            return false;
        }
        trans_id_ = ansi_to_u16(id);
        return true;
    }
    if (S == 204) {
        Status(StatusId::kNoNewSessions);
        view_.SetProt(StatusId::kNewFilesZero);
        outcome_.transaction_opened = true;
        outcome_.end = TransferOutcome::End::no_new_data;
        return false;
    }
    Status(StatusId::kTransactionFailed);
    transactions_gone_ = S == 404 || S == 410;
    Refused(S);
    return false;
}

int ExerciseTransfer::GetExerciseList() {
    Status(StatusId::kGetExerciseList);
    outcome_.step = scExerciseList;
    list_complete_ = false;
    list_empty_ = false;
    const ServiceAnswer answer = Noted(service_.GetTransaction(input_.token, UserId(), trans_id_));
    const int32_t S = answer.status;
    const std::string& body = answer.body;
    if (S == 204) {
        list_empty_ = list_complete_ = true;
        return 0;
    }
    if (Refused(S)) return 0;
    if (Success(S) && ReadCompleteExerciseList(body, exercises_)) {
        list_complete_ = true;
        Status({StatusId::kExercises, {int_to_u16(static_cast<long long>(exercises_.size()))}});
    }
    return static_cast<int>(exercises_.size());
}

int ExerciseTransfer::DownloadExercise(const std::u16string& Address, int Index) {
    const std::string id = ExerciseId(Address);
    int index = Index;
    // An entry whose id is not the service's documented form could not be remembered: it is
    // never asked for, and the transaction stays uncommitted.
    FetchResult result;
    if (ValidId(IdForm::digits, id)) {
        // The label names the exercise; its file is the address below it.
        result = Fetch(Address + u"/fit", index, Address);
    } else {
        result.kind = FetchKind::bad_address;
        result.bad_id = true;
        result.detail = RenderStatus(StatusId::kIdRefused, Language::english);
    }
    // Built now or never: the commit ends the session's life at the service.
    if (result.kind == FetchKind::no_file && input_.summary_files) result = BuildFromSummary(Address, index);
    fetch_then_ = RuleOf(result.kind).transaction;
    RaiseIfFatal(fetch_then_);
    auto& remembered = outcome_.bookkeeping.handed_over;
    switch (fetch_then_) {
    case FetchThen::hand_over:
        remembered.push_back(id);
        HandedOver(result);
        break;
    case FetchThen::remembered:
        // Its file reached the host before (the FIT key says so): dealt with, nothing new.
        remembered.push_back(id);
        protocol_.Add(u"Handed over before: " + Address);
        Save();
        break;
    case FetchThen::without_file:
        // A session without a file (entered by hand): nothing to hand over, and no failure.
        remembered.push_back(id);
        ++outcome_.without_file;
        protocol_.Add(u"No FIT file: " + Address);
        Save();
        break;
    case FetchThen::sign_in:
    case FetchThen::refused: Refused(result.status); break;
    case FetchThen::verdict:
    case FetchThen::retry:
    case FetchThen::raise:
    case FetchThen::abort:
        Status(FailureStatus(result, index));
        protocol_.Add(ascii_to_u16(FetchKindName(result.kind)) + u": " + Address +
                      (result.detail.empty() ? u"" : u": " + result.detail));
        break;
    }
    return 0;
}

bool ExerciseTransfer::CommitTransaction(const std::u16string& TransID) {
    Status(StatusId::kCommitTransaction);
    outcome_.step = scCommitted;
    const std::u16string path = UserPath() + u"/exercise-transactions/" + TransID;
    protocol_.Add(ApiUrl(path) + u"?");
    const ServiceAnswer answer = Noted(service_.CommitTransaction(input_.token, UserId(), TransID));
    const int32_t S = answer.status;
    const std::string& R = answer.body;
    protocol_.Add(ansi_to_u16(R));
    // The service answers a commit with 200 or 204.
    if (S == 200 || S == 204) {
        Status(outcome_.built > 0          ? CommittedBuiltStatus(outcome_.without_file, outcome_.built)
               : outcome_.without_file > 0 ? CommittedWithoutFileStatus(outcome_.without_file)
                                           : brenvik::Status(StatusId::kCommitted));
        return true;
    }
    Status(StatusId::kCommitFailed);
    return false;
}

}  // namespace brenvik
