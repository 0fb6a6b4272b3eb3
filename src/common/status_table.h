#pragma once
// Every text the plug-in shows its user, in both languages the host runs in: S rows are the
// import window's status-bar and progress-label texts, M rows the messages of its boxes and the
// sign-in's page in the browser. "%1",
// "%2" stand for a status's arguments. The English column is the window's own, spelling
// included (the host's users know these words); the scripts and the guide's test read this file.
// clang-format off
#define BRENVIK_STATUS_TABLE(S, M)                                                                                  \
    /* sign-in */                                                                                                   \
    S(kRequestToken, u"Request Token", u"Token anfordern")                                                          \
    S(kAuthorization, u"Authorization", u"Anmeldung")                                                               \
    S(kAuthorizationOk, u"Authorization: ok", u"Anmeldung: ok")                                                     \
    S(kAuthorizationFailed, u"Authorization: failed!", u"Anmeldung: fehlgeschlagen!")                               \
    S(kAuthorizationDenied, u"Authorization: failed (access_denied)!", u"Anmeldung: Zugriff verweigert!")           \
    S(kAuthorizationError, u"Authorization failed!", u"Anmeldung fehlgeschlagen!")                                  \
    /* transfer */                                                                                                  \
    S(kCheckUser, u"Check for user data", u"Benutzerdaten pr\u00fcfen")                                             \
    S(kUserOk, u"UserID: OK", u"Benutzer-ID: OK")                                                                   \
    S(kRegisterUser, u"Register User", u"Benutzer registrieren")                                                    \
    S(kUserRegistered, u"User registered", u"Benutzer registriert")                                                 \
    S(kUserNotFound, u"User not found!", u"Benutzer nicht gefunden!")                                               \
    S(kRegistrationFailed, u"User registration failed!", u"Registrierung fehlgeschlagen!")                          \
    S(kCreateTransaction, u"Create Transaction", u"Transaktion anlegen")                                            \
    S(kLookingForFiles, u"Looking for new files...", u"Suche neue Dateien...")                                      \
    S(kTransactionCreated, u"Transaction: created", u"Transaktion: angelegt")                                       \
    S(kNoNewSessions, u"No new training session data available!", u"Keine neuen Trainingsdaten vorhanden!")        \
    S(kNewFilesZero, u"New files: 0", u"Neue Dateien: 0")                                                           \
    S(kTransactionFailed, u"Transaction: failed!", u"Transaktion: fehlgeschlagen!")                                 \
    S(kGetExerciseList, u"Get exercise list", u"Trainingsliste abrufen")                                            \
    S(kExercises, u"Exercises: %1", u"Einheiten: %1")                                                               \
    S(kDownload, u"Download exercise: %1", u"Einheit herunterladen: %1")                                            \
    S(kDownloadAddress, u"%1", u"%1")                                                                               \
    S(kDownloadFinished, u"Download finished.", u"Download abgeschlossen.")                                         \
    S(kDownloadFailed, u"Download failed! No session was lost, please try again.",                                  \
      u"Download fehlgeschlagen! Keine Einheit ging verloren, bitte erneut versuchen.")                              \
    S(kLimitReached, u"Download limit reached: %1 session(s) stay at the service.",                                 \
      u"Download-Grenze erreicht: %1 Einheit(en) bleiben beim Dienst.")                                              \
    S(kCommitTransaction, u"Commit Transation", u"Transaktion abschlie\u00dfen")                                    \
    S(kCommitted, u"Transaction comitted", u"Transaktion abgeschlossen")                                            \
    S(kCommitFailed, u"Commitment failed!", u"Abschluss fehlgeschlagen!")                                           \
    /* the service refused or did not answer; nothing was committed */                                              \
    S(kListFailed, u"Exercise list unreadable! No session was lost, please try again.",                             \
      u"Trainingsliste unlesbar! Keine Einheit ging verloren, bitte erneut versuchen.")                              \
    S(kServiceBusyMinute, u"Service busy, please try again in %1 minute.",                                          \
      u"Dienst ausgelastet, bitte in %1 Minute erneut versuchen.")                                                   \
    S(kServiceBusyMinutes, u"Service busy, please try again in %1 minutes.",                                        \
      u"Dienst ausgelastet, bitte in %1 Minuten erneut versuchen.")                                                  \
    S(kServiceBusyHours, u"Service busy, please try again in %1 hours.",                                            \
      u"Dienst ausgelastet, bitte in %1 Stunden erneut versuchen.")                                                  \
    S(kServiceBusy, u"Service busy, please try again later.", u"Dienst ausgelastet, bitte sp\u00e4ter erneut versuchen.") \
    S(kServiceError, u"Service error! No session was lost, please try again later.",                                \
      u"Dienstfehler! Keine Einheit ging verloren, bitte sp\u00e4ter erneut versuchen.")                             \
    S(kNoAnswer, u"No answer from the service. No session was lost, please try again.",                             \
      u"Keine Antwort vom Dienst. Keine Einheit ging verloren, bitte erneut versuchen.")                             \
    S(kConsentsMissing, u"Data-sharing consents missing: please accept them at https://account.polar.com",          \
      u"Einwilligungen zur Datenfreigabe fehlen: bitte unter https://account.polar.com zustimmen")                  \
    S(kRedirectRefused, u"The service sent a redirect; nothing was followed. No session was lost.",                 \
      u"Der Dienst hat umgeleitet; der Umleitung wurde nicht gefolgt. Keine Einheit ging verloren.")                \
    S(kFitCheckFailed, u"Download exercise: %1 is not a whole FIT file! No session was lost, please try again.",   \
      u"Einheit %1 ist keine vollst\u00e4ndige FIT-Datei! Keine Einheit ging verloren, bitte erneut versuchen.")    \
    S(kCommittedWithoutFile, u"Transaction comitted; sessions without a FIT file: %1",                              \
      u"Transaktion abgeschlossen; Einheiten ohne FIT-Datei: %1")                                                    \
    S(kFinishedWithoutFile, u"Download finished; sessions without a FIT file: %1",                                  \
      u"Download abgeschlossen; Einheiten ohne FIT-Datei: %1")                                                       \
    S(kCommittedBuilt, u"Transaction comitted; sessions without a FIT file: %1; built from summaries: %2",         \
      u"Transaktion abgeschlossen; Einheiten ohne FIT-Datei: %1; aus Zusammenfassungen erstellt: %2")                \
    S(kFinishedBuilt, u"Download finished; sessions without a FIT file: %1; built from summaries: %2",             \
      u"Download abgeschlossen; Einheiten ohne FIT-Datei: %1; aus Zusammenfassungen erstellt: %2")                   \
    S(kFailedRepeatedly, u"Failed in 3 runs in a row, please download by hand: %1",                                 \
      u"In 3 L\u00e4ufen in Folge fehlgeschlagen, bitte von Hand herunterladen: %1")                                \
    S(kIdRefused, u"The service sent an id of an unknown form; it was not stored. No session was lost.",            \
      u"Der Dienst hat eine Kennung unbekannter Form gesendet; sie wurde nicht gespeichert. Keine Einheit ging verloren.") \
    /* a file of ours could not be read, written, created, renamed or removed */                                   \
    S(kFileHeld, u"%1 is in use by another program (a virus scanner?). No session was lost, please try again.",      \
      u"%1 wird von einem anderen Programm verwendet (ein Virenscanner?). Keine Einheit ging verloren, bitte erneut versuchen.") \
    S(kFileFailed, u"%1 could not be written: %2 No session was lost, please try again.",                          \
      u"%1 lie\u00df sich nicht schreiben: %2 Keine Einheit ging verloren, bitte erneut versuchen.")                 \
    /* message boxes */                                                                                             \
    M(kDiskFull, u"Not enough disk space in %1. Free some space and import again; nothing was lost.",              \
      u"Nicht genug Speicherplatz in %1. Bitte Platz schaffen und erneut importieren; es ging nichts verloren.")    \
    M(kPortHeld, u"Port %1 is held by another program, so the sign-in cannot receive the browser's answer. Close that program and try again.", \
      u"Port %1 ist von einem anderen Programm belegt, daher erreicht die Antwort des Browsers die Anmeldung nicht. Schlie\u00dfen Sie dieses Programm und versuchen Sie es erneut.") \
    /* errors of a request, a download or the listener: the system's own words are an argument */                 \
    M(kPlatformError, u"%1 Error %2 Description %3", u"%1 Fehler %2 Beschreibung %3")                               \
    M(kAnswerTooLarge, u"The service's answer is larger than %1.", u"Die Antwort des Dienstes ist gr\u00f6\u00dfer als %1.") \
    M(kIncompleteDownload, u"Incomplete download %1", u"Unvollst\u00e4ndiger Download %1")                             \
    M(kListenerSocket, u"The sign-in listener cannot open a socket: %1",                                            \
      u"Die Anmeldung kann keinen Socket \u00f6ffnen: %1")                                                          \
    M(kListenerPort, u"The sign-in listener cannot use port %1: %2", u"Die Anmeldung kann Port %1 nicht nutzen: %2") \
    M(kListenerListen, u"The sign-in listener cannot listen on port %1: %2",                                        \
      u"Die Anmeldung kann auf Port %1 nicht empfangen: %2")                                                         \
    /* the drivers */                                                                                               \
    M(kHostTooOld, u"This plug-in needs Varnholt version 7.50 or later.\r\nPlease update Varnholt.",                 \
      u"Dieses Plug-in braucht Varnholt 7.50 oder neuer.\r\nBitte aktualisieren Sie Varnholt.")                     \
    M(kWindowsTooOld, u"This import plugin needs at least a Windows OS >= Windows 7.\r\nDoes not work under Windows Vista and XP. Sorry about.", \
      u"Dieses Import-Plug-in braucht mindestens Windows 7.\r\nUnter Windows Vista und XP l\u00e4uft es nicht.")   \
    M(kPendingBlocked, u"Sessions of an earlier import are still waiting in the sync folder and could not be set aside.\r\nThey are handed over now; nothing new is downloaded this time. Please import again.", \
      u"Einheiten eines fr\u00fcheren Imports warten noch im Sync-Ordner und lie\u00dfen sich nicht beiseitelegen.\r\nSie werden jetzt \u00fcbergeben; diesmal wird nichts Neues heruntergeladen. Bitte importieren Sie erneut.") \
    M(kPackageFailed, u"The import package \"%1\" could not be written.\r\n%2\r\n\r\nThe downloaded sessions are kept and will be handed over with the next import.", \
      u"Das Importpaket \"%1\" lie\u00df sich nicht schreiben.\r\n%2\r\n\r\nDie heruntergeladenen Einheiten bleiben erhalten und werden mit dem n\u00e4chsten Import \u00fcbergeben.") \
    M(kImportRunning, u"An import is already running in another window. Wait for it to finish, then import again.", \
      u"In einem anderen Fenster l\u00e4uft bereits ein Import. Warten Sie, bis er beendet ist, und importieren Sie dann erneut.") \
    M(kSharedQueueLeft, u"%1 session file(s) that an earlier version left in the shared sync folder \"%2\" belong to another Varnholt user (or to no one the plug-in can tell). They were left there for that user's next import.", \
      u"%1 Einheiten-Datei(en), die eine fr\u00fchere Version im gemeinsamen Sync-Ordner \"%2\" hinterlie\u00df, geh\u00f6ren einem anderen Varnholt-Benutzer (oder keinem, den das Plug-in erkennt). Sie bleiben dort f\u00fcr dessen n\u00e4chsten Import.") \
    M(kDllError, u"DLL Error", u"DLL-Fehler")                                                                       \
    /* the small authorization window while the browser signs in */                                                 \
    M(kAuthFormHeading, u"PolarFlow\r\nOAuth Authorization", u"PolarFlow\r\nOAuth-Anmeldung")                       \
    M(kAuthFormHint, u"External browser will be openend...", u"Der externe Browser wird ge\u00f6ffnet...")            \
    M(kAuthFormAbort, u"Abort", u"Abbruch")                                                                         \
    /* the configuration dialog's revoke */                                                                         \
    M(kRevoked, u"Access to PolarFlow web service (UserID #%1) revoked.",                                          \
      u"Zugriff auf den PolarFlow-Webdienst (UserID #%1) widerrufen.")                                              \
    M(kRevokeFailed, u"Access to PolarFlow web service (UserID #%1) could not be revoked: the service answered with status %2.\r\nThe stored sign-in was removed here, but the service still grants the access. You can revoke it yourself at %3.", \
      u"Der Zugriff auf den PolarFlow-Webdienst (UserID #%1) lie\u00df sich nicht widerrufen: der Dienst antwortete mit Status %2.\r\nDie gespeicherte Anmeldung wurde hier entfernt, aber der Dienst gew\u00e4hrt den Zugriff weiter. Sie k\u00f6nnen ihn selbst unter %3 widerrufen.") \
    M(kResetWhileImporting, u"An import is running in another window, so the authorization was not reset. Reset it again once the import has finished.", \
      u"In einem anderen Fenster l\u00e4uft ein Import, daher wurde die Anmeldung nicht zur\u00fcckgesetzt. Setzen Sie sie zur\u00fcck, sobald der Import beendet ist.") \
    /* the page the browser shows after the sign-in: an outcome and what to do next */                             \
    M(kPageSignedIn, u"Signed in", u"Angemeldet")                                                                   \
    M(kPageSignedInNext, u"You can close this tab and return to Varnholt: the import goes on there.",              \
      u"Sie k\u00f6nnen diesen Tab schlie\u00dfen und zu Varnholt zur\u00fcckkehren: dort geht der Import weiter.") \
    M(kPageDenied, u"Access denied", u"Zugriff verweigert")                                                         \
    M(kPageDeniedNext, u"The sign-in was denied or failed. Close this tab and return to Varnholt: it shows what to do next. Import again to sign in anew.", \
      u"Die Anmeldung wurde abgelehnt oder ist fehlgeschlagen. Schlie\u00dfen Sie diesen Tab und kehren Sie zu Varnholt zur\u00fcck: dort steht, wie es weitergeht. Importieren Sie erneut, um sich neu anzumelden.") \
    M(kPageError, u"Sign-in error", u"Anmeldefehler")                                                               \
    M(kPageErrorNext, u"This address is not part of a sign-in in progress. Close this tab, return to Varnholt and import again.", \
      u"Diese Adresse geh\u00f6rt zu keiner laufenden Anmeldung. Schlie\u00dfen Sie diesen Tab, kehren Sie zu Varnholt zur\u00fcck und importieren Sie erneut.")
// clang-format on
