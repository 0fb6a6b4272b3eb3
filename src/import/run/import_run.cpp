#include "import/run/import_run.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <utility>

#include "common/error.h"
#include "common/modal_result.h"
#include "common/text.h"
#include "common/disk_full.h"
#include "common/file_seam.h"
#include "import/bookkeeping/bookkeeping_file.h"
#include "import/steps/settings.h"

namespace brenvik {

// From the build (BRENVIK_CLIENT_ID, BRENVIK_CLIENT_SECRET): whoever ships the plug-in builds in
// the client registered at the service.
const char16_t kClientSecret[] = u"" BRENVIK_CLIENT_SECRET;
const char kClientID[] = BRENVIK_CLIENT_ID;

namespace {
constexpr uint8_t kCountdownSeconds = 10;

// Seconds since 1970 of a TDateTime (days since 30 December 1899); local time, which the
// ledger's 32-day margin absorbs.
int64_t UnixSeconds(TDateTime t) { return static_cast<int64_t>((t - 25569.0) * 86400.0); }
constexpr uint8_t kMostTransferAttempts = 2;
}  // namespace

class ImportRun::ThroughRun final : public BookkeepingStore {
public:
    explicit ThroughRun(ImportRun& run) : run_(run) {}
    Bookkeeping Load() override { return run_.bookkeeping_; }
    void Save(const Bookkeeping& state) override {
        run_.bookkeeping_ = state;
        run_.SaveBookkeeping();
    }

private:
    ImportRun& run_;
};

ImportRun::ImportRun(ImportView& view, IniStore& ini, std::u16string user_section, ImportRunConfig config,
                     std::unique_ptr<FlowService> service, Clock now)
    : view_(view),
      ini_(ini),
      user_section_(std::move(user_section)),
      now_(std::move(now)),
      service_(std::move(service)),
      vault_(std::move(config.vault)),
      transfer_config_(std::move(config.transfer)),
      store_(std::move(config.store)),
      known_fit_keys_(std::move(config.known_fit_keys)),
      transfer_store_(std::make_unique<ThroughRun>(*this)) {
    if (!store_)
        store_ = std::make_shared<FileBookkeepingStore>(SystemFiles(), BookkeepingPath(ini_.Path(), user_section_));
    // Every save of the transfer goes through the run's own, which holds the queue on a failure.
    transfer_config_.store = transfer_store_.get();
    config.sign_in.client_id = kClientID;
    config.sign_in.client_secret = kClientSecret;
    LoadSettings();
    sign_in_ =
        std::make_unique<SignIn>(std::move(config.sign_in), std::move(config.sign_in_hooks), view_, protocol_, step_);
}

ImportRun::~ImportRun() = default;

void ImportRun::LoadSettings() {
    const ImportSettings s = LoadImportSettings(ini_, *vault_, user_section_, now_(), UserDecimalSeparator());
    token_ = s.token;
    user_id_ = s.user_id;
    member_id_ = s.member_id;
    protocol_ = ProtocolList(s.do_log);
    if (s.token_source == StoredTokenSource::unreadable) protocol_.Add(kUnreadableTokenLine);
    download_limit_ = s.max_files;
    token_lifetime_ = s.expire;
    ie_comp_mode_ = s.ie11comp;
    mode_ = s.mode;
    mode_forced_ = s.mode_forced;
    summary_files_ = s.summary_files;
    bookkeeping_ = LoadBookkeeping(*store_, ini_, user_section_);
    for (const auto& key : known_fit_keys_) RememberFitKey(bookkeeping_.ledger, key, UnixSeconds(now_()));
}

void ImportRun::Handle(RunEvent event, CallbackResult redirect) {
    if (event == RunEvent::abort) StopAtOnce();
    const bool redirect_event =
        event == RunEvent::redirect_code || event == RunEvent::redirect_error || event == RunEvent::redirect_neither;
    // A redirect ends the authorization window's wait (the listener tick would close it next).
    if (redirect_event && authorization_open_ && taking_) service_->CloseAuthorization();
    queue_.push_back({event, std::move(redirect)});
    if (taking_) return;  // a step waits: the event is taken once it has returned
    taking_ = true;
    std::exception_ptr failure;
    while (!queue_.empty()) {
        const Queued next = std::move(queue_.front());
        queue_.pop_front();
        try {
            Take(next);
        } catch (...) {
            // The first error goes to the window's message box; the events after it are still
            // taken, so an Abort that waited ends the modal show.
            if (!failure) failure = std::current_exception();
        }
    }
    taking_ = false;
    if (failure) std::rethrow_exception(failure);
}

void ImportRun::StopAtOnce() {
    step_ = scAborted;  // the listener acts on no redirect from now on
    // An authorization window still open would hold the modal show of this window.
    service_->CloseAuthorization();
    // The request in flight gives up and no further one is made: the step waiting for it
    // returns at once.
    service_->Cancel();
}

// What each event does in each phase. An event that a phase does not list changes nothing.
void ImportRun::Take(const Queued& queued) {
    switch (queued.event) {
    case RunEvent::shown:
        if (phase_ == RunPhase::created) Enter(RunPhase::starting);
        break;
    case RunEvent::start_tick:
        view_.SetTimerEnabled(ImportTimer::tmStart, false);
        if (phase_ == RunPhase::starting) StartSequence();
        break;
    case RunEvent::sign_in_due:
        if (phase_ == RunPhase::transferring) SignInNow();
        break;
    case RunEvent::redirect_code:
    case RunEvent::redirect_error:
    case RunEvent::redirect_neither: TakeRedirect(queued.event, queued.redirect); break;
    case RunEvent::listener_tick:
        view_.SetTimerEnabled(ImportTimer::FTimer, false);  // one shot
        sign_in_->StopListener(*service_);
        listener_stopped_ = true;
        ExchangeIfReady();
        break;
    case RunEvent::authorization_done:
        authorization_open_ = false;
        ExchangeIfReady();
        break;
    case RunEvent::process_tick:
        if (phase_ == RunPhase::exchange_pending) {
            // Disabled first, so a long exchange or transfer never re-enters this tick.
            view_.SetTimerEnabled(ImportTimer::tmProc, false);
            ExchangeAndTransfer();
        } else if (phase_ == RunPhase::countdown) {
            CountdownTick();
        } else {
            view_.SetTimerEnabled(ImportTimer::tmProc, false);
        }
        break;
    case RunEvent::close_tick:
        view_.SetTimerEnabled(ImportTimer::tmClose, false);
        Close(mrAbort);
        break;
    case RunEvent::abort: Close(mrAbort); break;
    }
}

// What entering a phase starts. Once closing, the run stays closing: a step that returns after
// an Abort does not start anything more.
void ImportRun::Enter(RunPhase phase) {
    if (phase_ == RunPhase::closing) return;
    phase_ = phase;
    switch (phase) {
    case RunPhase::starting: view_.SetTimerEnabled(ImportTimer::tmStart, true); break;
    case RunPhase::exchange_pending:
        DropQueued(RunEvent::process_tick);
        view_.SetTimerEnabled(ImportTimer::tmProc, true);
        break;
    case RunPhase::countdown:
        // A tick that waited in the queue is older than the countdown: it must not shorten it.
        DropQueued(RunEvent::process_tick);
        countdown_left_ = kCountdownSeconds;
        view_.SetTimerEnabled(ImportTimer::tmProc, true);
        break;
    case RunPhase::created:
    case RunPhase::signing_in:
    case RunPhase::code_received:
    case RunPhase::exchanging:
    case RunPhase::transferring:
    case RunPhase::waiting:
    case RunPhase::closing: break;
    }
}

void ImportRun::DropQueued(RunEvent event) {
    queue_.erase(std::remove_if(queue_.begin(), queue_.end(), [event](const Queued& q) { return q.event == event; }),
                 queue_.end());
}

void ImportRun::StartSequence() {
    step_ = scStarted;
    if (!token_.empty() && !user_id_.empty()) {
        Transfer();
        // A stored-token transfer that ended before its commit (a renewed sign-in, queued,
        // sets its own code when it begins).
        if (step_ != scCommitted && step_ != scAborted) step_ = scTransferIncomplete;
    } else {
        SignInNow();
    }
}

void ImportRun::SignInNow() {
    Enter(RunPhase::signing_in);
    step_ = scStarted;
    code_.clear();
    listener_stopped_ = false;
    authorization_open_ = true;
    // The authorization window's modal loop runs in here: what arrives meanwhile is queued.
    sign_in_->RequestAuthorization(*service_, ie_comp_mode_, [this](const CallbackResult& redirect) {
        switch (redirect.kind) {
        case CallbackKind::code: Handle(RunEvent::redirect_code, redirect); break;
        case CallbackKind::error: Handle(RunEvent::redirect_error, redirect); break;
        case CallbackKind::neither:
        case CallbackKind::forged: Handle(RunEvent::redirect_neither, redirect); break;
        }
    });
    // Taken after whatever arrived while the window was open.
    queue_.push_back({RunEvent::authorization_done, {}});
}

void ImportRun::TakeRedirect(RunEvent event, const CallbackResult& redirect) {
    // Abort, or a sign-in that ended meanwhile, wins over a redirect that was on its way.
    if (phase_ == RunPhase::signing_in && step_ == scStarted) {
        if (event == RunEvent::redirect_code) {
            code_ = redirect.code;
            step_ = scCodeReceived;
            service_->HideAuthorization();
            view_.BringToFront();
            Enter(RunPhase::code_received);
        } else if (event == RunEvent::redirect_error) {
            view_.SetStatus(redirect.status);
            step_ = scRedirectError;
            service_->HideAuthorization();
            Enter(RunPhase::waiting);
        } else {
            Enter(RunPhase::waiting);
        }
    }
    // The listener answered: it stops on the listener timer, which also closes the window.
    view_.SetTimerEnabled(ImportTimer::FTimer, true);
}

void ImportRun::ExchangeIfReady() {
    if (phase_ == RunPhase::code_received && listener_stopped_ && !authorization_open_)
        Enter(RunPhase::exchange_pending);
}

void ImportRun::ExchangeAndTransfer() {
    Enter(RunPhase::exchanging);
    step_ = scExchange;
    std::optional<SignedIn> token;
    try {
        token = sign_in_->ExchangeCode(*service_, code_);
    } catch (const Cancelled&) {
        return;  // aborted: the window is closing, there is nothing to report
    } catch (...) {
        Enter(RunPhase::waiting);
        throw;
    }
    if (!token) {
        Enter(RunPhase::waiting);
        return;
    }
    user_id_ = token->user_id;
    token_lifetime_ = token->expire;
    token_ = ansi_to_u16(token->token);
    // The token's date and lifetime are written now; the token itself when the window closes.
    SaveTokenDate(ini_, user_section_, now_(), token_lifetime_, UserDecimalSeparator());
    Transfer();
}

void ImportRun::Transfer() {
    Enter(RunPhase::transferring);
    ++transfer_attempts_;
    ExerciseTransfer transfer(*service_, transfer_config_, view_, protocol_);
    // One time for the whole run: an attempt after a new sign-in is the same run to the ledger.
    if (!run_time_) run_time_ = UnixSeconds(now_());
    TransferInput input{token_, user_id_, member_id_, download_limit_, bookkeeping_, mode_, mode_forced_, *run_time_,
                        summary_files_};
    const TransferOutcome outcome = transfer.RunTransfer(input);
    if (step_ != scAborted) step_ = outcome.step;
    member_id_ = outcome.member_id;
    bookkeeping_ = outcome.bookkeeping;
    mode_ = outcome.mode;
    // Files handed over count even when a later step (the commit) failed, and so do those of an
    // attempt before a new sign-in (the exercise list hands over as it goes); none while the
    // queue is held, as the host gets no package then.
    if (!queue_held_) session_count_ += outcome.sessions;
    try {
        SaveBookkeeping();
    } catch (...) {
        Enter(RunPhase::waiting);
        throw;
    }
    if (outcome.transaction_opened) transfer_attempts_ = kMostTransferAttempts;
    if (outcome.error) {
        Enter(RunPhase::waiting);
        throw *outcome.error;
    }
    switch (outcome.end) {
    case TransferOutcome::End::finished:
    case TransferOutcome::End::no_new_data: Enter(RunPhase::countdown); break;
    case TransferOutcome::End::refused_token:
        if (transfer_attempts_ < kMostTransferAttempts) {
            // A change of phase in the run's own turn, after this step has returned.
            token_.clear();
            queue_.push_back({RunEvent::sign_in_due, {}});
        } else {
            Enter(RunPhase::waiting);
        }
        break;
    case TransferOutcome::End::stopped: Enter(RunPhase::waiting); break;
    case TransferOutcome::End::aborted: break;  // the queued Abort closes
    }
}

void ImportRun::CountdownTick() {
    if (countdown_left_ > 0) {
        char caption[16];
        std::snprintf(caption, sizeof caption, "&OK [%d]", countdown_left_);
        view_.SetAbortCaption(ascii_to_u16(caption));
        --countdown_left_;
    } else {
        view_.SetTimerEnabled(ImportTimer::tmProc, false);
        Close(mrCancel);
    }
}

void ImportRun::Close(int modal_result) {
    Enter(RunPhase::closing);
    view_.CloseModal(modal_result);
}

void ImportRun::SaveBookkeeping() {
    if (saved_ == bookkeeping_) return;  // the store holds it already
    try {
        store_->Save(bookkeeping_);
        saved_ = bookkeeping_;
    } catch (const Error& e) {
        // Handed over without the bookkeeping, this run's sessions could come twice: they wait in
        // the sync folder, and the next run hands them over and knows them by their FIT keys.
        queue_held_ = true;
        session_count_ = 0;
        if (const auto* full = dynamic_cast<const DiskFullError*>(&e)) throw Error(DiskFullStatus(full->folder()));
        throw;
    }
}

void ImportRun::FormClose() {
    // The bookkeeping first: the ini's keys below may fail on their own.
    std::exception_ptr failure;
    try {
        SaveBookkeeping();
    } catch (...) {
        failure = std::current_exception();
    }
    // A token read scrambled from an older version is written sealed here, ending the migration.
    if (!SaveAuthorization(ini_, *vault_, user_section_, token_, user_id_, member_id_))
        protocol_.Add(kUnsealedTokenLine);
    if (!mode_forced_) SaveImportMode(ini_, user_section_, mode_);
    if (failure) std::rethrow_exception(failure);
}

void ImportRun::FormDestroy() {
    std::exception_ptr failure;
    try {
        protocol_.WriteLog(ini_.Path());
    } catch (...) {
        failure = std::current_exception();
    }
    // The listener is stopped even when the log failed: its thread must not outlive the window.
    sign_in_.reset();
    view_.SetTimerEnabled(ImportTimer::FTimer, false);
    protocol_.Clear();
    service_.reset();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace brenvik
