#pragma once
// The decisions of the import window: its fields, the order of the steps, the countdown,
// abort, close and destroy. The window (Win32) forwards its events here; the steps that sign
// the user in and transfer the exercises plug in through ImportSteps.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cloud/service_client.h"
#include "common/tdatetime.h"
#include "import/import_view.h"
#include "import/step_code.h"
#include "common/ini_store.h"

namespace brenvik {

class ImportSequence;

// The sign-in and the transfer. An empty hook keeps the window at the status text with which
// that step begins, waiting for Abort.
struct ImportSteps {
    std::function<void(ImportSequence&)> RequestAuthorization;  // returns when its window has closed
    std::function<bool(ImportSequence&)> ExchangeCode;          // true: a token was received
    std::function<void(ImportSequence&)> RunTransfer;
    std::function<void(ImportSequence&)> StopListener;  // tick of the listener timer FTimer
};

// The local listener of the sign-in (FHttpServer), owned by the sequence once started.
class ImportListener {
public:
    virtual ~ImportListener() = default;
    virtual void Deactivate() = 0;  // stops accepting and joins its threads
};

// The client credentials built into the plug-in.
extern const char16_t kClientSecret[];
extern const char kClientID[];

class ImportSequence {
public:
    using Clock = std::function<TDateTime()>;

    // Creation (FormCreate steps 3 to 5): the client gets the credentials, the protocol list
    // starts empty, the settings are loaded. `ini` and `view` must outlive the sequence.
    ImportSequence(ImportView& view, IniStore& ini, std::u16string user_section,
                   std::unique_ptr<TFlowClient> client = std::make_unique<TFlowClient>(), Clock now = NowLocal);
    ImportSequence(const ImportSequence&) = delete;
    ImportSequence& operator=(const ImportSequence&) = delete;

    // Events of the window.
    void FormShow();  // every show; only the first starts tmStart
    void tmStartTimer();
    void tmProcTimer();
    void tmCloseTimer();
    void FTimerTimer();
    void btnAbortClick();
    void FormClose();  // however the modal show ends: SaveSettings(false)
    // Destruction steps: protocol.log, listener, listener timer, protocol list, client. Every
    // step runs; an error writing protocol.log is raised after the others.
    void FormDestroy();

    void StartSequence();
    void StartCountdown();  // ficounter := 10, fTMode := 1, tmProc enabled
    void LoadSettings();
    void SaveSettings(bool TokenDateOnly);
    // Adds a line to the protocol list when logging is on.
    void Protocol(const std::u16string& line);
    // Format("%sprotocol.log", folder of the plug-in ini file).
    std::u16string ProtocolLogPath() const;

    // The steps, through the hooks.
    void RequestAuthorization();
    bool ExchangeCode();
    void RunTransfer();

    ImportView& View() { return view_; }
    IniStore& Ini() { return ini_; }
    const std::u16string& UserSection() const { return user_section_; }
    TDateTime Now() const { return now_(); }

    ImportSteps Steps;

    uint8_t fTMode = 0;
    uint8_t ficounter = 0;
    bool fblnprot = false;
    std::vector<std::u16string> fProtList;
    uint8_t fTrialCounter = 0;
    bool fIECompMode = false;
    TDateTime fTokenDate = 0;
    std::u16string fTransID;
    std::string fMemberID;
    std::unique_ptr<TFlowClient> FClient;
    std::atomic<TStepCode> fiCode{scStarted};  // also read and written by the listener thread
    bool fInit = false;
    std::unique_ptr<ImportListener> FHttpServer;
    uint8_t fMaxFiles = 50;  // the download limit
    std::string FAToken;
    std::string fUserID;
    int32_t fExpire = 0;
    int32_t fCounter = 0;
    // Sessions handed over from a transaction not yet committed (the HandedOver key).
    std::vector<std::string> fHandedOver;

private:
    ImportView& view_;
    IniStore& ini_;
    std::u16string user_section_;
    Clock now_;
};

}  // namespace brenvik
