// Sessions without a recording: the service's summary of one, built into a FIT file that takes
// the same way into the queue as a download (a ".part" written and flushed, the FIT check, the
// key, then its final name), so it is handed over once and known by its key like any other.
#include <string>

#include "common/disk_full.h"
#include "common/error.h"
#include "common/file_ops.h"
#include "common/text.h"
#include "common/text_helpers.h"
#include "fit/fit_check.h"
#include "fit/fit_identity.h"
#include "fit/fit_writer.h"
#include "import/transfer/summary_activity.h"
#include "import/transfer/transfer.h"

namespace brenvik {
namespace {

std::u16string SyncName(const std::u16string& dir, int index, const char16_t* extension) {
    return AddBackslash(dir) + u"PFlowFile_" + int_to_u16(index) + extension;
}

}  // namespace

FetchResult ExerciseTransfer::BuildFromSummary(const std::u16string& address, int& index) {
    FetchResult r;
    r.kind = FetchKind::no_file;
    r.status = 204;
    ServiceAnswer answer;
    try {
        answer = Noted(service_.GetExercise(input_.token, address));
    } catch (const Cancelled&) {
        r.kind = FetchKind::cancelled;
        return r;
    } catch (const Error& e) {
        // Not known to be unreadable: the session waits for the next run, which asks again.
        r.kind = FetchKind::no_answer;
        r.detail = e.text();
        return r;
    }
    const FetchKind kind = KindOfAnswer(answer.status, answer.body.size());
    switch (kind) {
    case FetchKind::token_refused:
    case FetchKind::consents:
    case FetchKind::busy:
    case FetchKind::server_error:
        // The service could not answer now; a commit would lose the session for good.
        r.kind = kind;
        r.status = answer.status;
        return r;
    default: break;
    }
    const auto summary = answer.status == 200 ? ReadExerciseSummary(answer.body) : std::nullopt;
    if (!summary) {
        protocol_.Add(u"Summary unreadable (" + int_to_u16(answer.status) + u"): " + address);
        return r;
    }
    r = BuildFile(*summary, index);
    if (r.kind == FetchKind::file || r.kind == FetchKind::known) ++outcome_.without_file;
    return r;
}

FetchResult ExerciseTransfer::BuildFile(const ExerciseSummary& summary, int& index) {
    FetchResult r;
    r.kind = FetchKind::no_file;
    r.status = 204;
    const auto activity = ActivityOf(summary);
    const auto bytes = activity ? EncodeFitActivity(*activity) : std::nullopt;
    if (!bytes) {
        protocol_.Add(u"Summary without start or duration: " + summary.start_time + u" " + summary.duration);
        return r;
    }
    const auto identity = ReadFitIdentity(*bytes);
    r.fit_key = identity ? FitIdentityKey(*identity) : std::string();
    if (KnowsFitKey(outcome_.bookkeeping.ledger, r.fit_key)) {
        // Built and handed over before (by a run that died before it saved, or the other mode).
        r.kind = FetchKind::known;
        return r;
    }
    FileSeam& files = config_.files ? *config_.files : SystemFiles();
    while (files.Exists(SyncName(config_.sync_dir, index, u".fit")) ||
           files.Exists(SyncName(config_.sync_dir, index, u".part")))
        ++index;
    const std::u16string part = SyncName(config_.sync_dir, index, u".part");
    const std::u16string file = SyncName(config_.sync_dir, index, u".fit");
    try {
        files.WriteFlushed(part, *bytes);
    } catch (const DiskFullError& e) {
        files.Remove(part);
        r.kind = FetchKind::disk_full;
        r.detail = e.text();
        return r;
    } catch (...) {
        files.Remove(part);
        throw;
    }
    // The check every download passes: what lies on the disk is what was meant.
    const FitCheckResult check = CheckFitFile(part);
    if (!check.ok()) {
        files.Remove(part);
        r.kind = FetchKind::not_fit;
        r.detail = DescribeFitCheck(check);
        return r;
    }
    try {
        files.Rename(part, file);
    } catch (...) {
        files.Remove(part);
        throw;
    }
    r.kind = FetchKind::file;
    r.file = file;
    ++outcome_.built;
    protocol_.Add(u"Built from summary: " + file);
    return r;
}

}  // namespace brenvik
