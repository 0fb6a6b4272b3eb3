#pragma once
// One import run of the import window, from the first show to the close: it owns the run's
// state (the phase, the step code, the token) and moves through the phases below in one place
// (ImportRun::Take). The window feeds it events (timers, buttons, close); the listener's
// redirect arrives as an event posted to the window's thread. The sign-in and the transfer are
// parts that take what they need and return what they reached.
//
// No step runs inside another. Two steps wait while the window's thread handles messages: the
// authorization window (its modal loop) and each request of a transfer (the blocking call).
// Whatever arrives meanwhile (the redirect, a timer tick, Abort, the close box) is queued and
// taken in order once the step has returned. Only two things act at once: Abort cancels the
// request in flight and closes the authorization window, and a redirect ends the authorization
// window's wait; neither runs a step.
//
//   created --show--> starting --start tick--> transferring (stored token and user id)
//                                          \-> signing_in  (otherwise)
//   signing_in --redirect with a code--> code_received --listener stopped and authorization
//              window closed--> exchange_pending --process tick--> exchanging --> transferring
//   signing_in --redirect with an error, or neither--> waiting
//   transferring --finished / no new data--> countdown --eleventh tick--> closing
//   transferring --token refused, first attempt: the queued sign_in_due--> signing_in
//   transferring --any other failure--> waiting
//   any phase --Abort, close box, close timer--> closing
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cloud/service/flow_service.h"
#include "cloud/tokens/token_vault.h"
#include "common/ini_store.h"
#include "common/tdatetime.h"
#include "import/bookkeeping/bookkeeping.h"
#include "import/steps/import_view.h"
#include "import/steps/protocol_list.h"
#include "import/sign_in/sign_in.h"
#include "import/steps/step_code.h"
#include "import/transfer/transfer.h"

namespace brenvik {

// The client credentials built into the plug-in.
extern const char16_t kClientSecret[];
extern const char kClientID[];

enum class RunPhase {
    created,           // settings loaded, not shown yet
    starting,          // shown; the start timer runs
    signing_in,        // the listener waits for the redirect (the authorization window may be closed)
    code_received,     // a code arrived: the listener and the authorization window are being closed
    exchange_pending,  // both are closed: the next process tick exchanges the code
    exchanging,        // the token request is under way
    transferring,      // the transfer runs inside the current tick
    countdown,         // the window closes itself after ten ticks
    waiting,           // a step failed or the sign-in ended without a code; the status says why
    closing,           // the modal show is ending
};

enum class RunEvent {
    shown,               // FormShow
    start_tick,          // tmStart
    process_tick,        // tmProc
    close_tick,          // tmClose
    listener_tick,       // FTimer: stop the listener after the redirect was answered
    redirect_code,       // the listener took a code (posted to the window's thread)
    redirect_error,      // the listener took an error
    redirect_neither,    // the listener took a redirect with neither
    authorization_done,  // the sign-in's authorization window has closed
    sign_in_due,         // the service refused the token: sign in anew (queued by the run itself)
    abort,               // btnAbort, the close box: cancels the request in flight
};

struct ImportRunConfig {
    SignInConfig sign_in;
    SignInHooks sign_in_hooks;
    TransferConfig transfer;
    std::shared_ptr<const TokenVault> vault = UserTokenVault();  // seals the stored token
    // Where the bookkeeping lives; null means its file beside the ini (BookkeepingPath).
    std::shared_ptr<BookkeepingStore> store;
    // FIT identity keys of whole files an earlier run left in the sync folder: they are handed
    // over with this run's package, so they count as known from its start.
    std::vector<std::string> known_fit_keys;
};

class ImportRun {
public:
    using Clock = std::function<TDateTime()>;

    // Creation: the settings are loaded. `ini` and `view` must outlive the run.
    ImportRun(ImportView& view, IniStore& ini, std::u16string user_section, ImportRunConfig config,
              std::unique_ptr<FlowService> service, Clock now = NowLocal);
    ~ImportRun();
    ImportRun(const ImportRun&) = delete;
    ImportRun& operator=(const ImportRun&) = delete;

    // Events of the window.
    void FormShow() { Handle(RunEvent::shown); }
    void tmStartTimer() { Handle(RunEvent::start_tick); }
    void tmProcTimer() { Handle(RunEvent::process_tick); }
    void tmCloseTimer() { Handle(RunEvent::close_tick); }
    void FTimerTimer() { Handle(RunEvent::listener_tick); }
    void btnAbortClick() { Handle(RunEvent::abort); }
    // However the modal show ends: the authorization goes to the ini file, the bookkeeping to
    // its store.
    void FormClose();
    // Destruction: protocol.log, then the listener stops. Every step runs; an error writing
    // protocol.log is raised after the others.
    void FormDestroy();

    // The host's language is German: the listener's page follows it.
    void SetLanguage(Language language) { sign_in_->SetLanguage(language); }
    // The bookkeeping of this run's sessions could not be made durable: the sync folder must
    // stay as it is (not packed, not retired), so the next run hands them over knowing them.
    bool QueueHeld() const { return queue_held_; }
    // fCounter: the result of the run, the number of sessions in the package.
    int32_t SessionCount() const { return session_count_; }
    RunPhase Phase() const { return phase_; }
    TStepCode StepCode() const { return step_; }
    const ProtocolList& Protocol() const { return protocol_; }
    // A sign-in is stored or was made in this run (the token itself never leaves the run).
    bool HasToken() const { return !token_.empty(); }

private:
    struct Queued {
        RunEvent event;
        CallbackResult redirect;  // of the redirect events
    };
    // Every event goes through here: queued, and taken at once unless a step is running.
    void Handle(RunEvent event, CallbackResult redirect = {});
    // The phase machine: what an event does in each phase, in the run's own turn.
    void Take(const Queued& queued);
    void Enter(RunPhase phase);
    // What Abort does at once, also while a step waits: it only stops, it runs no step.
    void StopAtOnce();
    // Removes the queued events of a timer that is started anew.
    void DropQueued(RunEvent event);

    void StartSequence();
    void SignInNow();
    void TakeRedirect(RunEvent event, const CallbackResult& redirect);
    void StopListener();
    void ExchangeIfReady();
    void ExchangeAndTransfer();
    void Transfer();
    void CountdownTick();
    void Close(int modal_result);
    void LoadSettings();
    // Makes the bookkeeping durable; a failure holds the queue and raises the message for the user.
    void SaveBookkeeping();

    ImportView& view_;
    IniStore& ini_;
    std::u16string user_section_;
    Clock now_;
    std::unique_ptr<FlowService> service_;
    std::shared_ptr<const TokenVault> vault_;
    ProtocolList protocol_;
    std::atomic<TStepCode> step_{scStarted};  // fiCode; the listener reads it
    std::u16string token_;                    // the Bearer access token (Token_Access_New)
    std::deque<Queued> queue_;                // events not taken yet, in order of arrival
    bool taking_ = false;                     // an event is being taken (a step may be waiting)
    std::unique_ptr<SignIn> sign_in_;
    TransferConfig transfer_config_;

    RunPhase phase_ = RunPhase::created;
    // The stored authorization and options.
    std::string user_id_;         // fUserID
    std::string member_id_;       // fMemberID
    int32_t token_lifetime_ = 0;  // fExpire, seconds
    uint8_t download_limit_ = 50;
    bool ie_comp_mode_ = true;  // IE11Comp
    ImportMode mode_ = ImportMode::transaction;
    bool mode_forced_ = false;
    bool summary_files_ = true;  // sessions without a recording are built from their summaries
    std::shared_ptr<BookkeepingStore> store_;
    Bookkeeping bookkeeping_;
    std::optional<Bookkeeping> saved_;  // what this run last made durable
    std::vector<std::string> known_fit_keys_;
    // The transfer saves each new state through the run (SaveBookkeeping), so that a failure
    // anywhere holds the queue.
    class ThroughRun;
    std::unique_ptr<BookkeepingStore> transfer_store_;
    bool queue_held_ = false;
    // The run's progress.
    std::string code_;  // the authorization code of the redirect
    bool listener_stopped_ = false;
    bool authorization_open_ = false;
    uint8_t transfer_attempts_ = 0;    // fTrialCounter: at 2 no further sign-in
    uint8_t countdown_left_ = 0;       // ficounter
    std::optional<int64_t> run_time_;  // when the run's first transfer began (seconds since 1970)
    int32_t session_count_ = 0;        // fCounter
};

}  // namespace brenvik
