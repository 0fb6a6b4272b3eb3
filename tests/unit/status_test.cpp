// The one vocabulary of statuses: each status, with its arguments, in both languages.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "common/error.h"
#include "common/status.h"
#include "common/text.h"

namespace brenvik {
namespace {

using S = StatusId;

// One row: a status and the exact texts RenderStatus must give for it in each language. A bare
// S::k id stands for a status with no arguments; braces give the id with its argument list.
struct Case {
    // Arguments arrive as ready strings and are placed as given. For example, kExercises with
    // {u"12"} renders "Exercises: 12" and "Einheiten: 12", and kServiceBusyMinute with {u"1"}
    // fills the minute count in both languages.
    Status status;
    // May hold \r\n for texts shown in a message box on several lines. Those breaks are compared
    // byte for byte like everything else.
    const char16_t* english;
    // System texts passed as arguments, such as "Access is denied." or "Too many open files", stay
    // English inside the German sentence, because rendering only places arguments and never
    // translates them.
    const char16_t* german;
};

// Every id; the English column is the window's text as its users know it, spelling included.
const Case kCases[] = {
    {S::kRequestToken, u"Request Token", u"Token anfordern"},
    {S::kAuthorization, u"Authorization", u"Anmeldung"},
    {S::kAuthorizationOk, u"Authorization: ok", u"Anmeldung: ok"},
    {S::kAuthorizationFailed, u"Authorization: failed!", u"Anmeldung: fehlgeschlagen!"},
    {S::kAuthorizationDenied, u"Authorization: failed (access_denied)!", u"Anmeldung: Zugriff verweigert!"},
    {S::kAuthorizationError, u"Authorization failed!", u"Anmeldung fehlgeschlagen!"},
    {S::kCheckUser, u"Check for user data", u"Benutzerdaten pr\u00fcfen"},
    {S::kUserOk, u"UserID: OK", u"Benutzer-ID: OK"},
    {S::kRegisterUser, u"Register User", u"Benutzer registrieren"},
    {S::kUserRegistered, u"User registered", u"Benutzer registriert"},
    {S::kUserNotFound, u"User not found!", u"Benutzer nicht gefunden!"},
    {S::kRegistrationFailed, u"User registration failed!", u"Registrierung fehlgeschlagen!"},
    {S::kCreateTransaction, u"Create Transaction", u"Transaktion anlegen"},
    {S::kLookingForFiles, u"Looking for new files...", u"Suche neue Dateien..."},
    {S::kTransactionCreated, u"Transaction: created", u"Transaktion: angelegt"},
    {S::kNoNewSessions, u"No new training session data available!", u"Keine neuen Trainingsdaten vorhanden!"},
    {S::kNewFilesZero, u"New files: 0", u"Neue Dateien: 0"},
    {S::kTransactionFailed, u"Transaction: failed!", u"Transaktion: fehlgeschlagen!"},
    {S::kGetExerciseList, u"Get exercise list", u"Trainingsliste abrufen"},
    {{S::kExercises, {u"12"}}, u"Exercises: 12", u"Einheiten: 12"},
    {{S::kDownload, {u"3"}}, u"Download exercise: 3", u"Einheit herunterladen: 3"},
    {{S::kDownloadAddress, {u"https://api/v3/exercises/7/fit"}},
     u"https://api/v3/exercises/7/fit",
     u"https://api/v3/exercises/7/fit"},
    {S::kDownloadFinished, u"Download finished.", u"Download abgeschlossen."},
    {S::kDownloadFailed, u"Download failed! No session was lost, please try again.",
     u"Download fehlgeschlagen! Keine Einheit ging verloren, bitte erneut versuchen."},
    {{S::kLimitReached, {u"4"}},
     u"Download limit reached: 4 session(s) stay at the service.",
     u"Download-Grenze erreicht: 4 Einheit(en) bleiben beim Dienst."},
    {S::kCommitTransaction, u"Commit Transation", u"Transaktion abschlie\u00dfen"},
    {S::kCommitted, u"Transaction comitted", u"Transaktion abgeschlossen"},
    {S::kCommitFailed, u"Commitment failed!", u"Abschluss fehlgeschlagen!"},
    {S::kListFailed, u"Exercise list unreadable! No session was lost, please try again.",
     u"Trainingsliste unlesbar! Keine Einheit ging verloren, bitte erneut versuchen."},
    {{S::kServiceBusyMinute, {u"1"}},
     u"Service busy, please try again in 1 minute.",
     u"Dienst ausgelastet, bitte in 1 Minute erneut versuchen."},
    {{S::kServiceBusyMinutes, {u"15"}},
     u"Service busy, please try again in 15 minutes.",
     u"Dienst ausgelastet, bitte in 15 Minuten erneut versuchen."},
    {{S::kServiceBusyHours, {u"3"}},
     u"Service busy, please try again in 3 hours.",
     u"Dienst ausgelastet, bitte in 3 Stunden erneut versuchen."},
    {S::kServiceBusy, u"Service busy, please try again later.",
     u"Dienst ausgelastet, bitte sp\u00e4ter erneut versuchen."},
    {S::kServiceError, u"Service error! No session was lost, please try again later.",
     u"Dienstfehler! Keine Einheit ging verloren, bitte sp\u00e4ter erneut versuchen."},
    {S::kNoAnswer, u"No answer from the service. No session was lost, please try again.",
     u"Keine Antwort vom Dienst. Keine Einheit ging verloren, bitte erneut versuchen."},
    {S::kConsentsMissing, u"Data-sharing consents missing: please accept them at https://account.polar.com",
     u"Einwilligungen zur Datenfreigabe fehlen: bitte unter https://account.polar.com zustimmen"},
    {S::kRedirectRefused, u"The service sent a redirect; nothing was followed. No session was lost.",
     u"Der Dienst hat umgeleitet; der Umleitung wurde nicht gefolgt. Keine Einheit ging verloren."},
    {{S::kFitCheckFailed, {u"2"}},
     u"Download exercise: 2 is not a whole FIT file! No session was lost, please try again.",
     u"Einheit 2 ist keine vollst\u00e4ndige FIT-Datei! Keine Einheit ging verloren, bitte erneut versuchen."},
    {{S::kCommittedWithoutFile, {u"1"}},
     u"Transaction comitted; sessions without a FIT file: 1",
     u"Transaktion abgeschlossen; Einheiten ohne FIT-Datei: 1"},
    {{S::kFinishedWithoutFile, {u"2"}},
     u"Download finished; sessions without a FIT file: 2",
     u"Download abgeschlossen; Einheiten ohne FIT-Datei: 2"},
    {{S::kCommittedBuilt, {u"2", u"1"}},
     u"Transaction comitted; sessions without a FIT file: 2; built from summaries: 1",
     u"Transaktion abgeschlossen; Einheiten ohne FIT-Datei: 2; aus Zusammenfassungen erstellt: 1"},
    {{S::kFinishedBuilt, {u"3", u"3"}},
     u"Download finished; sessions without a FIT file: 3; built from summaries: 3",
     u"Download abgeschlossen; Einheiten ohne FIT-Datei: 3; aus Zusammenfassungen erstellt: 3"},
    {{S::kFailedRepeatedly, {u"2AC312F, 77"}},
     u"Failed in 3 runs in a row, please download by hand: 2AC312F, 77",
     u"In 3 L\u00e4ufen in Folge fehlgeschlagen, bitte von Hand herunterladen: 2AC312F, 77"},
    {S::kIdRefused, u"The service sent an id of an unknown form; it was not stored. No session was lost.",
     u"Der Dienst hat eine Kennung unbekannter Form gesendet; sie wurde nicht gespeichert. Keine Einheit ging "
     u"verloren."},
    {{S::kFileHeld, {u"C:\\Temp\\Sync\\PFlowFile_1.part"}},
     u"C:\\Temp\\Sync\\PFlowFile_1.part is in use by another program (a virus scanner?). No session was lost, "
     u"please try again.",
     u"C:\\Temp\\Sync\\PFlowFile_1.part wird von einem anderen Programm verwendet (ein Virenscanner?). Keine "
     u"Einheit ging verloren, bitte erneut versuchen."},
    {{S::kFileFailed, {u"C:\\Data\\brenvik-Tester.state.new", u"Access is denied."}},
     u"C:\\Data\\brenvik-Tester.state.new could not be written: Access is denied. No session was lost, please "
     u"try again.",
     u"C:\\Data\\brenvik-Tester.state.new lie\u00df sich nicht schreiben: Access is denied. Keine Einheit ging "
     u"verloren, bitte erneut versuchen."},
    {{S::kDiskFull, {u"C:\\Temp\\Sync"}},
     u"Not enough disk space in C:\\Temp\\Sync. Free some space and import again; nothing was lost.",
     u"Nicht genug Speicherplatz in C:\\Temp\\Sync. Bitte Platz schaffen und erneut importieren; es ging nichts "
     u"verloren."},
    {{S::kPortHeld, {u"8889"}},
     u"Port 8889 is held by another program, so the sign-in cannot receive the browser's answer. Close that "
     u"program and try again.",
     u"Port 8889 ist von einem anderen Programm belegt, daher erreicht die Antwort des Browsers die Anmeldung "
     u"nicht. Schlie\u00dfen Sie dieses Programm und versuchen Sie es erneut."},
    {{S::kPlatformError, {u"InternetConnect", u"12029", u"Cannot connect"}},
     u"InternetConnect Error 12029 Description Cannot connect",
     u"InternetConnect Fehler 12029 Beschreibung Cannot connect"},
    {{S::kAnswerTooLarge, {u"16 MB"}},
     u"The service's answer is larger than 16 MB.",
     u"Die Antwort des Dienstes ist gr\u00f6\u00dfer als 16 MB."},
    {{S::kIncompleteDownload, {u"https://api/x/fit"}},
     u"Incomplete download https://api/x/fit",
     u"Unvollst\u00e4ndiger Download https://api/x/fit"},
    {{S::kListenerSocket, {u"Too many open files"}},
     u"The sign-in listener cannot open a socket: Too many open files",
     u"Die Anmeldung kann keinen Socket \u00f6ffnen: Too many open files"},
    {{S::kListenerPort, {u"8889", u"Bad address"}},
     u"The sign-in listener cannot use port 8889: Bad address",
     u"Die Anmeldung kann Port 8889 nicht nutzen: Bad address"},
    {{S::kListenerListen, {u"8889", u"Bad address"}},
     u"The sign-in listener cannot listen on port 8889: Bad address",
     u"Die Anmeldung kann auf Port 8889 nicht empfangen: Bad address"},
    {S::kHostTooOld, u"This plug-in needs Varnholt version 7.50 or later.\r\nPlease update Varnholt.",
     u"Dieses Plug-in braucht Varnholt 7.50 oder neuer.\r\nBitte aktualisieren Sie Varnholt."},
    {S::kWindowsTooOld,
     u"This import plugin needs at least a Windows OS >= Windows 7.\r\nDoes not work under Windows Vista and XP. "
     u"Sorry about.",
     u"Dieses Import-Plug-in braucht mindestens Windows 7.\r\nUnter Windows Vista und XP l\u00e4uft es nicht."},
    {S::kPendingBlocked,
     u"Sessions of an earlier import are still waiting in the sync folder and could not be set aside.\r\nThey are "
     u"handed over now; nothing new is downloaded this time. Please import again.",
     u"Einheiten eines fr\u00fcheren Imports warten noch im Sync-Ordner und lie\u00dfen sich nicht "
     u"beiseitelegen.\r\nSie werden jetzt \u00fcbergeben; diesmal wird nichts Neues heruntergeladen. Bitte "
     u"importieren Sie erneut."},
    {S::kImportRunning, u"An import is already running in another window. Wait for it to finish, then import again.",
     u"In einem anderen Fenster l\u00e4uft bereits ein Import. Warten Sie, bis er beendet ist, und importieren Sie "
     u"dann erneut."},
    {{S::kSharedQueueLeft, {u"2", u"C:\\T\\VarnholtSync"}},
     u"2 session file(s) that an earlier version left in the shared sync folder \"C:\\T\\VarnholtSync\" belong to "
     u"another Varnholt user (or to no one the plug-in can tell). They were left there for that user's next import.",
     u"2 Einheiten-Datei(en), die eine fr\u00fchere Version im gemeinsamen Sync-Ordner \"C:\\T\\VarnholtSync\" "
     u"hinterlie\u00df, geh\u00f6ren einem anderen Varnholt-Benutzer (oder keinem, den das Plug-in erkennt). Sie "
     u"bleiben dort f\u00fcr dessen n\u00e4chsten Import."},
    {S::kResetWhileImporting,
     u"An import is running in another window, so the authorization was not reset. Reset it again once the import "
     u"has finished.",
     u"In einem anderen Fenster l\u00e4uft ein Import, daher wurde die Anmeldung nicht zur\u00fcckgesetzt. Setzen Sie "
     u"sie zur\u00fcck, sobald der Import beendet ist."},
    {{S::kPackageFailed, {u"D:\\in\\Connect.zip", u"Access is denied."}},
     u"The import package \"D:\\in\\Connect.zip\" could not be written.\r\nAccess is denied.\r\n\r\nThe "
     u"downloaded sessions are kept and will be handed over with the next import.",
     u"Das Importpaket \"D:\\in\\Connect.zip\" lie\u00df sich nicht schreiben.\r\nAccess is denied.\r\n\r\nDie "
     u"heruntergeladenen Einheiten bleiben erhalten und werden mit dem n\u00e4chsten Import \u00fcbergeben."},
    {S::kDllError, u"DLL Error", u"DLL-Fehler"},
    {S::kAuthFormHeading, u"PolarFlow\r\nOAuth Authorization", u"PolarFlow\r\nOAuth-Anmeldung"},
    {S::kAuthFormHint, u"External browser will be openend...", u"Der externe Browser wird ge\u00f6ffnet..."},
    {S::kAuthFormAbort, u"Abort", u"Abbruch"},
    {{S::kRevoked, {u"40401"}},
     u"Access to PolarFlow web service (UserID #40401) revoked.",
     u"Zugriff auf den PolarFlow-Webdienst (UserID #40401) widerrufen."},
    {{S::kRevokeFailed, {u"7", u"503", u"https://flow.polar.com"}},
     u"Access to PolarFlow web service (UserID #7) could not be revoked: the service answered with status 503.\r\n"
     u"The stored sign-in was removed here, but the service still grants the access. You can revoke it yourself at "
     u"https://flow.polar.com.",
     u"Der Zugriff auf den PolarFlow-Webdienst (UserID #7) lie\u00df sich nicht widerrufen: der Dienst antwortete "
     u"mit Status 503.\r\nDie gespeicherte Anmeldung wurde hier entfernt, aber der Dienst gew\u00e4hrt den Zugriff "
     u"weiter. Sie k\u00f6nnen ihn selbst unter https://flow.polar.com widerrufen."},
    {S::kPageSignedIn, u"Signed in", u"Angemeldet"},
    {S::kPageSignedInNext, u"You can close this tab and return to Varnholt: the import goes on there.",
     u"Sie k\u00f6nnen diesen Tab schlie\u00dfen und zu Varnholt zur\u00fcckkehren: dort geht der Import weiter."},
    {S::kPageDenied, u"Access denied", u"Zugriff verweigert"},
    {S::kPageDeniedNext,
     u"The sign-in was denied or failed. Close this tab and return to Varnholt: it shows what to do next. Import "
     u"again to sign in anew.",
     u"Die Anmeldung wurde abgelehnt oder ist fehlgeschlagen. Schlie\u00dfen Sie diesen Tab und kehren Sie zu "
     u"Varnholt zur\u00fcck: dort steht, wie es weitergeht. Importieren Sie erneut, um sich neu anzumelden."},
    {S::kPageError, u"Sign-in error", u"Anmeldefehler"},
    {S::kPageErrorNext,
     u"This address is not part of a sign-in in progress. Close this tab, return to Varnholt and import again.",
     u"Diese Adresse geh\u00f6rt zu keiner laufenden Anmeldung. Schlie\u00dfen Sie diesen Tab, kehren Sie zu "
     u"Varnholt zur\u00fcck und importieren Sie erneut."},
};

// Renders each row in both languages and collects the ids it met. After the loop, the count of
// distinct ids is compared with kStatusCount, so every id needs a row.
TEST(Status, EveryIdHasItsTextInBothLanguages) {
    // A set, so a second row for the same id counts once and cannot make up for an id left out of
    // the table.
    std::set<StatusId> seen;
    for (const Case& c : kCases) {
        // The trace names a failing row by its English text, since a status id prints only as a
        // number.
        SCOPED_TRACE(u16_to_utf8(c.english));
        // Inserted before the comparisons, so an id whose rendering fails still counts as covered
        // and the failure shows only once, at its own row.
        seen.insert(c.status.id);
        // An exact comparison: punctuation, trailing dots, \r\n and where each argument lands all
        // count. For kCommittedBuilt with {"2", "1"}, the first argument must land in the first
        // place and the second in the last.
        EXPECT_EQ(RenderStatus(c.status, Language::english), c.english);
        // The German text is rendered from the same status value as the English, so both languages
        // share one argument list and fill the same places.
        EXPECT_EQ(RenderStatus(c.status, Language::german), c.german);
    }
    // The table above leaves no id out: a new status needs its row here, in both languages.
    EXPECT_EQ(seen.size(), kStatusCount);
}

// Two rules of argument filling: a place with no argument is filled with nothing rather than left
// as a marker, and an argument's own characters are never read as places.
TEST(Status, ArgumentsFillTheirPlacesAndNothingElse) {
    // A missing argument leaves its place empty; a percent sign of an argument stays as it came.
    EXPECT_EQ(RenderStatus(S::kExercises, Language::english), u"Exercises: ");
    // The argument itself holds "%1" and "%25". The expected output is that string unchanged, so
    // its percent signs are neither filled again nor decoded. kDownloadAddress renders as its bare
    // argument, so German and English give the same text.
    EXPECT_EQ(RenderStatus({S::kDownloadAddress, {u"https://api/x?a=%1&b=%25"}}, Language::german),
              u"https://api/x?a=%1&b=%25");
}

// An Error built from a status is rendered in the language asked for, while one built from plain
// text is shown exactly as it came.
TEST(Status, AnErrorOfThePluginIsShownInTheHostsLanguageAndASystemsTextAsItCame) {
    // Built from a Status, the Error keeps the id and arguments, so its text is rendered only when
    // asked for, in whichever language is asked.
    const Error own(Status(S::kPortHeld, {u"8889"}));
    // rfind with position 0 only tests for a match at the start, so this is a starts-with check.
    // Only the leading sentence is pinned, and the rest of the message can change without breaking
    // the test.
    EXPECT_EQ(own.text(Language::german).rfind(u"Port 8889 ist von einem anderen Programm belegt", 0), 0u);
    // text() with no language gives the same as asking for English.
    EXPECT_EQ(own.text(), own.text(Language::english));
    EXPECT_EQ(own.text().rfind(u"Port 8889 is held by another program", 0), 0u);
    // Built from plain text, the way a system's message arrives: there is no id to render, only
    // the string.
    const Error system(std::u16string(u"I/O Error 12029 Description A connection could not be made"));
    // Asking for German returns that string unchanged, still in English, since there is nothing to
    // translate.
    EXPECT_EQ(system.text(Language::german), u"I/O Error 12029 Description A connection could not be made");
}

}  // namespace
}  // namespace brenvik
