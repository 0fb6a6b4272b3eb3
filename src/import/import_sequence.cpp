/*
 * Carries out the import window's event handlers: the window forwards show, timer, abort, close
 * and destroy events here, and the sequence decides what follows. The first show arms tmStart,
 * whose tick starts the sequence: it transfers at once with a stored token and user id, or else
 * requests authorization. The steps themselves run through the ImportSteps hooks, and an empty
 * hook only sets that step's status text. tmProc serves two modes chosen by fTMode: 0 exchanges
 * the code and then transfers, while 1 counts down on the OK caption before closing. Closing saves
 * the authorization, and destruction writes the protocol log and releases the listener and the
 * client.
 */
#include "import/import_sequence.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>

#include "common/error.h"
#include "common/text.h"
#include "import/settings.h"
#include "import/status_texts.h"
#include "common/modal_result.h"

namespace brenvik {

// From the build (BRENVIK_CLIENT_ID, BRENVIK_CLIENT_SECRET): whoever ships the plug-in builds in
// the client registered at the service.
const char16_t kClientSecret[] = u"" BRENVIK_CLIENT_SECRET;
const char kClientID[] = BRENVIK_CLIENT_ID;

namespace {

constexpr uint8_t kCountdownSeconds = 10;

// The folder part of a path including its final delimiter; empty without one.
std::u16string FolderOf(const std::u16string& path) {
    // Backslash, slash and colon all count as delimiters, so "C:\a\b.ini" gives "C:\a\" and
    // "C:x.ini" gives "C:".
    const auto pos = path.find_last_of(u"\\/:");
    return pos == std::u16string::npos ? std::u16string() : path.substr(0, pos + 1);
}

}  // namespace

ImportSequence::ImportSequence(ImportView& view, IniStore& ini, std::u16string user_section,
                               std::unique_ptr<TFlowClient> client, Clock now)
    : FClient(std::move(client)), view_(view), ini_(ini), user_section_(std::move(user_section)), now_(std::move(now)) {
    FClient->App().Secret = kClientSecret;
    FClient->AppID = kClientID;
    // Runs after the client is set up, because LoadSettings writes the stored token into FClient.
    LoadSettings();
}

void ImportSequence::LoadSettings() {
    const ImportSettings s = LoadImportSettings(ini_, user_section_, now_(), UserDecimalSeparator());
    FClient->Token_Access_New = s.token;
    fUserID = s.user_id;
    fMemberID = s.member_id;
    fblnprot = s.do_log;
    fMaxFiles = s.max_files;
    fTokenDate = s.token_date;
    fExpire = s.expire;
    fIECompMode = s.ie11comp;
    fHandedOver = s.handed_over;
}

// With TokenDateOnly, only the current time and fExpire are written; otherwise the token, user and
// member ids and the handed-over list are written, but the token date is not.
void ImportSequence::SaveSettings(bool TokenDateOnly) {
    if (TokenDateOnly)
        SaveTokenDate(ini_, user_section_, now_(), fExpire, UserDecimalSeparator());
    else {
        SaveAuthorization(ini_, user_section_, FClient->Token_Access_New, fUserID, fMemberID);
        SaveHandedOver(ini_, user_section_, fHandedOver);
    }
}

void ImportSequence::FormShow() {
    // fInit turns every later show into a no-op, so tmStart is armed only once per sequence.
    if (fInit) return;
    fInit = true;
    view_.SetTimerEnabled(ImportTimer::tmStart, true);
}

void ImportSequence::tmStartTimer() {
    view_.SetTimerEnabled(ImportTimer::tmStart, false);
    StartSequence();
}

void ImportSequence::StartSequence() {
    fiCode = scStarted;
    // Both a token and a user id are needed; if either is empty, the user signs in anew. After a
    // transfer, any code other than scCommitted becomes scTransferIncomplete.
    if (!FClient->Token_Access_New.empty() && !fUserID.empty()) {
        RunTransfer();
        if (fiCode != scCommitted) fiCode = scTransferIncomplete;
    } else {
        RequestAuthorization();
    }
}

void ImportSequence::StartCountdown() {
    ficounter = kCountdownSeconds;
    fTMode = 1;
    view_.SetTimerEnabled(ImportTimer::tmProc, true);
}

void ImportSequence::tmProcTimer() {
    switch (fTMode) {
    case 0:
        // Disabled first, so a long exchange or transfer never re-enters this tick.
        view_.SetTimerEnabled(ImportTimer::tmProc, false);
        if (ExchangeCode()) RunTransfer();
        break;
    case 1:
        // With ficounter at 10, ten ticks show "&OK [10]" down to "&OK [1]", and the eleventh tick
        // closes with mrCancel.
        if (ficounter > 0) {
            char caption[16];
            std::snprintf(caption, sizeof caption, "&OK [%d]", ficounter);
            view_.SetAbortCaption(ascii_to_u16(caption));
            --ficounter;
        } else {
            view_.SetTimerEnabled(ImportTimer::tmProc, false);
            view_.CloseModal(mrCancel);
        }
        break;
    default: break;
    }
}

void ImportSequence::tmCloseTimer() {
    view_.SetTimerEnabled(ImportTimer::tmClose, false);
    view_.CloseModal(mrAbort);
}

void ImportSequence::FTimerTimer() {
    view_.SetTimerEnabled(ImportTimer::FTimer, false);  // one shot
    if (Steps.StopListener) Steps.StopListener(*this);
}

void ImportSequence::btnAbortClick() {
    fiCode = scAborted;
    // An authorization window still open would hold the modal show of this window.
    if (FClient) FClient->CloseOAuthForm();
    view_.CloseModal(mrAbort);
}

void ImportSequence::FormClose() { SaveSettings(false); }

std::u16string ImportSequence::ProtocolLogPath() const { return FolderOf(ini_.Path()) + u"protocol.log"; }

void ImportSequence::FormDestroy() {
    std::exception_ptr failure;
    // An error while writing the log is held here and rethrown only after the listener, the timer,
    // the list and the client have been released.
    try {
        if (fblnprot && !fProtList.empty()) {
            const std::u16string path = ProtocolLogPath();
            std::ofstream out(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
            for (const auto& line : fProtList) out << u16_to_ansi(line) << "\r\n";
            out.flush();
            // The stream state is checked after the flush, so both a failed open and a failed
            // write raise an Error naming the path.
            if (!out) throw Error(u"Cannot create file \"" + path + u"\"");
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // The listener is stopped even when the log failed: its thread must not outlive the window.
    if (FHttpServer) {
        // Moved out first, so FHttpServer is already null while Deactivate runs; the object is
        // destroyed at the end of the block.
        auto server = std::move(FHttpServer);
        server->Deactivate();
    }
    view_.SetTimerEnabled(ImportTimer::FTimer, false);
    fProtList.clear();
    FClient.reset();
    if (failure) std::rethrow_exception(failure);
}

void ImportSequence::Protocol(const std::u16string& line) {
    // With logging off, lines are dropped rather than buffered, so switching logging on later
    // brings none of them back.
    if (fblnprot) fProtList.push_back(line);
}

void ImportSequence::RequestAuthorization() {
    if (Steps.RequestAuthorization) {
        Steps.RequestAuthorization(*this);
        return;
    }
    view_.SetStatusText(status::kRequestToken);
}

bool ImportSequence::ExchangeCode() {
    // Without a hook this returns false, so tmProc mode 0 never reaches RunTransfer.
    if (Steps.ExchangeCode) return Steps.ExchangeCode(*this);
    view_.SetStatusText(status::kAuthorization);
    return false;
}

void ImportSequence::RunTransfer() {
    if (Steps.RunTransfer) {
        Steps.RunTransfer(*this);
        return;
    }
    view_.SetStatusText(status::kCheckUser);
}

}  // namespace brenvik
