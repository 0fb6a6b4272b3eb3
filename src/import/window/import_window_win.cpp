/*
 * Builds the import window as a fixed-size topmost tool window with its controls, and joins it to
 * an ImportRun. The Impl is the view the run drives: status texts, progress, timers and the end of
 * the modal loop. Window messages for show, timers, clicks and close are passed on to the run's
 * handlers. SetupDialog has to come before ShowModal, because it supplies the rectangle the window
 * centres on and the language used by the run, the error texts and the German captions. An idle
 * handler keeps the thread's one modal window in front while the Impl exists.
 */
#include "import/window/import_window_win.h"

#include <commctrl.h>

#include "import/window/browser_emulation_win.h"
#include "import/window/header_panel_win.h"
#include "cloud/service/flow_client_service.h"
#include "cloud/client/service_hosts.h"
#include "import/run/import_run.h"
#include "import/sign_in/sign_in.h"
#include "import/transfer/transfer.h"
#include "import/bookkeeping/bookkeeping_file.h"
#include "common/file_seam.h"
#include "import/window/import_window_ids.h"
#include "common/ini_store.h"
#include "import/window/modal_fix_win.h"
#include "win/application_win.h"
#include "win/window_base_win.h"

namespace brenvik {

namespace {

namespace id = import_ids;

// Client area in pixels; the header strip takes the top 68 rows, and the control coordinates in
// the constructor are laid out against these sizes.
constexpr int kClientWidth = 329;
constexpr int kClientHeight = 188;
constexpr int kHeadHeight = 68;
constexpr int kStatusHeight = 19;
constexpr wchar_t kFontFace[] = L"MS Sans Serif";
constexpr int kFontPoints = 8;

// A Win32 timer id with its interval; the ids are what OnTimer matches incoming timer messages
// against.
struct TimerSpec {
    UINT id;
    UINT interval_ms;
};

TimerSpec TimerOf(ImportTimer timer) {
    switch (timer) {
    case ImportTimer::tmStart: return {1, 100};
    case ImportTimer::tmProc: return {2, 1000};
    case ImportTimer::tmClose: return {3, 500};
    case ImportTimer::FTimer: return {4, 100};
    }
    // Reached only for a value outside the enum; an id of 0 matches none of the ids OnTimer tests.
    return {0, 0};
}

}  // namespace

struct ZEZAZovi::Impl : win::WindowBase, ImportView {
    Impl(HWND owner, const ImportWindowArgs& args);
    ~Impl() override;

    // ImportView
    void SetStatus(const Status& status) override { SetStatusBarText(id::stBar, RenderStatus(status, language)); }
    void SetProt(const Status& status) override { SetControlText(id::lblProt, RenderStatus(status, language)); }
    void SetAbortCaption(const std::u16string& text) override { SetControlText(id::btnAbort, text); }
    // A total of 0 or less gives the range 0 to 1 with position 0, an empty bar, instead of a
    // zero-width range; for 3 done of 10 the bar stands at 3 of 10.
    void SetProgress(int done, int total) override {
        const HWND bar = Control(id::prgBar);
        SendMessageW(bar, PBM_SETRANGE32, 0, total > 0 ? total : 1);
        SendMessageW(bar, PBM_SETPOS, static_cast<WPARAM>(total > 0 ? done : 0), 0);
    }
    void SetTimerEnabled(ImportTimer timer, bool enabled) override {
        const TimerSpec s = TimerOf(timer);
        EnableTimer(s.id, s.interval_ms, enabled);
    }
    void CloseModal(int modal_result) override { SetModalResult(modal_result); }
    void BringToFront() override { SetWindowPos(hwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }
    void Post(std::function<void()> action) override { WindowBase::Post(std::move(action)); }

    // Form events
    LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override {
        // The close box ends the run as Abort does: the request in flight is cancelled, so the
        // modal show ends now and not after the transfer.
        if (msg == WM_CLOSE && run && IsModal()) run->btnAbortClick();
        return WindowBase::WndProc(msg, wp, lp);
    }
    void OnShow() override;
    void OnTimer(UINT timer) override;
    void OnCommand(int control, int code, HWND) override;
    void OnCloseModal() override { run->FormClose(); }

    // Created as members before the constructor body runs, and the window is destroyed in the
    // destructor body before members go, so the fonts outlive every control using them.
    win::unique_hfont font = CreateUiFont(kFontFace, kFontPoints);
    win::unique_hfont bold = CreateUiFont(kFontFace, kFontPoints, true);
    HeaderPanel pnlHead;
    TRect fRect;
    Language language = Language::english;  // the host's: statuses and messages follow it
    std::unique_ptr<IniStore> ini;
    // Declared after ini, so it is destroyed before the ini store it was built on.
    std::unique_ptr<ImportRun> run;
};

ZEZAZovi::Impl::Impl(HWND owner, const ImportWindowArgs& args) {
    CreateToolWindow(owner, u"PolarFlow Cloud Import", WS_EX_TOPMOST, kClientWidth, kClientHeight, font.get());

    pnlHead.CreateIn(hwnd(), id::pnlHead, kClientWidth, kHeadHeight);
    AddLabel(id::lblOptions, u"Protocoll", 10, 74, 51, 13);
    SendMessageW(Control(id::lblOptions), WM_SETFONT, reinterpret_cast<WPARAM>(bold.get()), FALSE);
    AddBevelLine(id::Bevel1, 10, 89, 206, 5);
    // SS_NOPREFIX shows an ampersand in a status text as itself; SS_ENDELLIPSIS cuts a text too
    // long for the label with an ellipsis.
    AddLabel(id::lblProt, u"", 15, 113, 200, 13, SS_ENDELLIPSIS | SS_NOPREFIX);
    AddButton(id::btnUpload, u"Upload", 229, 89, 90, 25, win::ButtonRole::default_button, false);
    AddButton(id::btnAbort, u"Abort", 230, 125, 90, 25, win::ButtonRole::cancel_button);
    AddProgressBar(id::prgBar, 15, 131, 200, 17);
    AddCheckBox(id::chkPrivat, u"Privat activity ", 15, 154, 177, 17, false);
    AddButton(id::Button1, u"Button1", 230, 156, 88, 25, win::ButtonRole::normal, false);
    AddStatusBar(id::stBar, kStatusHeight);

    // FormCreate: client, protocol list and settings, then the idle handler.
    ini = OpenProfileIni(args.PluginIniFile);
    // Set member by member: GCC 12 at -O3 takes the aggregate form's std::function members for
    // uninitialised (a false alarm that -Werror would stop the build for).
    ImportRunConfig config;
    config.sign_in = {Hosts().auth, Hosts().token, Hosts().confirm_url, kListenerPort, {}, {}};
    config.sign_in_hooks.StartListener = args.StartListener;
    config.sign_in_hooks.IsNT6OrLater = IsNT6OrLater;
    config.sign_in_hooks.SetBrowserEmulation = SetBrowserEmulation;
    config.transfer.api_host = Hosts().api;
    config.transfer.sync_dir = args.SyncDir;
    config.transfer.OnFileDownloaded = args.OnFileDownloaded;
    // The bookkeeping's file beside the ini, written through the system's files.
    config.store =
        std::make_shared<FileBookkeepingStore>(SystemFiles(), BookkeepingPath(args.PluginIniFile, args.UserName));
    config.known_fit_keys = args.KnownFitKeys;
    // With no listener seam from the driver, the real CallbackListener is started on the port the
    // sign-in asks for.
    if (!config.sign_in_hooks.StartListener)
        config.sign_in_hooks.StartListener = [](uint16_t port,
                                                ListenerHandler handler) -> std::unique_ptr<ImportListener> {
            return std::make_unique<CallbackListener>(port, std::move(handler));
        };
    // The run gets this object as its view, so the ImportView calls above come from it;
    // MakeClient, when set, replaces the real TFlowClient.
    run = std::make_unique<ImportRun>(
        *this, *ini, args.UserName, std::move(config),
        std::make_unique<FlowClientService>(args.MakeClient ? args.MakeClient() : std::make_unique<TFlowClient>(),
                                            Hosts().api, Hosts().token));
    // The handle is captured by value, so the idle callback never touches the Impl; the destructor
    // withdraws it before the window goes.
    const HWND self = hwnd();
    win::SetIdleHandler([self](bool& Done) {
        TModalFix::FixModalWindow(self);
        Done = true;
    });
}

ZEZAZovi::Impl::~Impl() {
    // Withdrawn first so that no idle pass runs the modal fix against a window being torn down.
    win::SetIdleHandler({});
    try {
        run->FormDestroy();
    } catch (...) {
        // See ~ZEZAZovi: nothing may leave a destructor.
    }
    if (hwnd()) DestroyWindow(hwnd());
}

void ZEZAZovi::Impl::OnShow() {
    // fRect is the rectangle SetupDialog stored; without that call it stays default-constructed.
    CentreOn(fRect);
    run->FormShow();
}

// Maps the Win32 timer id back to the run's handler for that timer; an unknown id is ignored.
void ZEZAZovi::Impl::OnTimer(UINT timer) {
    if (timer == TimerOf(ImportTimer::tmStart).id)
        run->tmStartTimer();
    else if (timer == TimerOf(ImportTimer::tmProc).id)
        run->tmProcTimer();
    else if (timer == TimerOf(ImportTimer::tmClose).id)
        run->tmCloseTimer();
    else if (timer == TimerOf(ImportTimer::FTimer).id)
        run->FTimerTimer();
}

void ZEZAZovi::Impl::OnCommand(int control, int code, HWND) {
    // Only button clicks count; other notifications from these controls are dropped.
    if (code != BN_CLICKED) return;
    // btnUploadClick and Button1Click have no effect.
    if (control == id::btnAbort) run->btnAbortClick();
}

ZEZAZovi::ZEZAZovi(HWND owner, const ImportWindowArgs& args) : impl_(std::make_unique<Impl>(owner, args)) {}

ZEZAZovi::~ZEZAZovi() = default;

void ZEZAZovi::SetupDialog(uint8_t mode, TLang lang, const TRect& TR, const std::u16string& /*iniFile*/,
                           uint8_t /*FullViewMode*/) {
    impl_->fRect = TR;
    // The host language is resolved once and handed to the error texts and the run, so they match
    // the status renderings of the Impl.
    impl_->language = HostLanguage(lang);
    impl_->SetErrorLanguage(impl_->language);
    impl_->run->SetLanguage(impl_->language);
    // Only German replaces the captions; every other language keeps the English ones set at
    // creation.
    if (lang == lgGer) {
        SetWindowTextW(impl_->hwnd(), L"PolarFlow Cloud Import");
        impl_->SetControlText(id::lblOptions, u"Protokoll");
        impl_->SetControlText(id::btnAbort, u"A&bbruch");
    }
    impl_->SetBackground(ModeColor(mode));
}

int ZEZAZovi::ShowModal() {
    // The scope guard copies the run's session count into fCounter even when the modal loop is
    // left by an exception.
    win::scope_exit result([this] { fCounter = impl_->run->SessionCount(); });
    return impl_->ShowModal();
}

bool ZEZAZovi::QueueHeld() const { return impl_->run->QueueHeld(); }

HWND ZEZAZovi::Handle() const { return impl_->hwnd(); }

}  // namespace brenvik
