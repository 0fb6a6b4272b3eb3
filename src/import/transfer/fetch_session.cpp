// The one fetch path of both import modes: a session's FIT file, streamed into "<name>.part"
// in the sync folder, checked, and given its final name only when whole and not known yet.
// What each outcome means is fetch_rules.h; the modes act on it in transfer.cpp and
// list_transfer.cpp.
#include <string>

#include "cloud/transport/body_read.h"
#include "cloud/transport/download_file.h"
#include "common/disk_full.h"
#include "common/error.h"
#include "common/file_error.h"
#include "common/file_ops.h"
#include "common/text.h"
#include "common/text_helpers.h"
#include "fit/fit_check.h"
#include "fit/fit_file_key.h"
#include "import/transfer/transfer.h"

namespace brenvik {
namespace {

std::u16string SyncName(const std::u16string& dir, int index, const char16_t* extension) {
    return AddBackslash(dir) + u"PFlowFile_" + int_to_u16(index) + extension;
}

}  // namespace

FetchResult ExerciseTransfer::Fetch(const std::u16string& address, int& index, const std::u16string& shown) {
    // A name another file holds (handed over earlier in this run, or left by an earlier one)
    // is never reused: that file is a session of its own.
    while (PathExists(SyncName(config_.sync_dir, index, u".fit")) ||
           PathExists(SyncName(config_.sync_dir, index, u".part")))
        ++index;
    Status({StatusId::kDownload, {int_to_u16(index)}});
    outcome_.step = scDownload;
    view_.SetProt({StatusId::kDownloadAddress, {shown.empty() ? address : shown}});
    FetchResult r;
    // The token goes to the service's own addresses only; an entry elsewhere is no session.
    if (!IsApiUrl(address, config_.api_host)) {
        r.kind = FetchKind::bad_address;
        return r;
    }
    const std::u16string part = SyncName(config_.sync_dir, index, u".part");
    bool failed = true;
    FileAnswer answer;
    try {
        answer = Noted(service_.DownloadFit(input_.token, address, part));
        r.status = answer.status;
        failed = false;
    } catch (const Cancelled&) {
        r.kind = FetchKind::cancelled;
    } catch (const FileError&) {
        // Our own file, not the service: the run stops and says which file.
        RemoveFileQuietly(part);
        throw;
    } catch (const DiskFullError& e) {
        r.kind = FetchKind::disk_full;
        r.detail = e.text();
    } catch (const AnswerTooLargeError& e) {
        r.kind = FetchKind::too_large;
        r.detail = e.text();
    } catch (const BodyCutError& e) {
        r.kind = FetchKind::cut;
        r.detail = e.text();
    } catch (const BodyReadError& e) {
        r.kind = e.Code() == kReadTimeoutCode ? FetchKind::stalled : FetchKind::no_answer;
        r.detail = e.text();
    } catch (const Error& e) {
        r.kind = FetchKind::no_answer;
        r.detail = e.text();
    }
    if (!failed) r.kind = KindOfAnswer(r.status, answer.bytes);
    if (r.kind != FetchKind::file) {
        RemoveFileQuietly(part);
        return r;
    }
    // Another program (a scanner) may hold the new file for a moment: the check waits for it,
    // as a held file is no damaged one.
    if (!AwaitFileFree(part)) throw FileError(part, true, std::u16string());
    // A body cut off without a length to check ends "normally": only a whole FIT file counts.
    FitCheckResult check = CheckFitFile(part);
    if (!check.ok()) {
        // The holder may have taken it between the wait and the check: checked again once it
        // let go.
        if (!AwaitFileFree(part)) throw FileError(part, true, std::u16string());
        check = CheckFitFile(part);
    }
    if (!check.ok()) {
        RemoveFileQuietly(part);
        r.kind = FetchKind::not_fit;
        r.detail = DescribeFitCheck(check);
        return r;
    }
    r.fit_key = FitFileKey(part);
    // A scanner may hold the file it just saw closed; its key is read once it lets go.
    if (r.fit_key.empty() && AwaitFileFree(part)) r.fit_key = FitFileKey(part);
    if (KnowsFitKey(outcome_.bookkeeping.ledger, r.fit_key)) {
        // Handed over before (through the other mode, or by a run that died before it saved).
        RemoveFileQuietly(part);
        r.kind = FetchKind::known;
        return r;
    }
    const std::u16string file = SyncName(config_.sync_dir, index, u".fit");
    try {
        RenameDownloadFile(part, file);
    } catch (...) {
        RemoveFileQuietly(part);
        throw;
    }
    r.file = file;
    return r;
}

void ExerciseTransfer::HandedOver(const FetchResult& result) {
    // The file is whole under its final name first; the bookkeeping that counts it second. A
    // crash between the two leaves a file whose FIT key the next run knows again.
    RememberFitKey(outcome_.bookkeeping.ledger, result.fit_key, input_.now);
    ++outcome_.sessions;
    Save();
    if (config_.OnFileDownloaded) config_.OnFileDownloaded(result.file);
}

void ExerciseTransfer::Save() {
    if (config_.store) config_.store->Save(outcome_.bookkeeping);
}

Status ExerciseTransfer::FailureStatus(const FetchResult& result, int index) const {
    switch (result.kind) {
    case FetchKind::not_fit: return FitCheckFailedStatus(index);
    case FetchKind::stalled:
    case FetchKind::no_answer: return StatusId::kNoAnswer;
    case FetchKind::bad_address:
        return result.bad_id ? StatusId::kIdRefused : StatusId::kDownloadFailed;
    default: return StatusId::kDownloadFailed;
    }
}

void ExerciseTransfer::RaiseIfFatal(FetchThen then) {
    if (then == FetchThen::abort) throw Cancelled();
    if (then != FetchThen::raise) return;
    // No later download could be written either; what was not written whole comes next run.
    const brenvik::Status full = DiskFullStatus(config_.sync_dir);
    Status(full);
    status_told_ = true;
    throw Error(full);
}

}  // namespace brenvik
