/*
 * Lists every status and progress text once, in an X-macro table, and turns each entry into a
 * named UTF-16 constant in brenvik::status. Passing another macro to BRENVIK_STATUS_TEXTS expands
 * the same table into something else, so a name and its text stay paired. Some entries are whole
 * messages. Others are the prefix or suffix of a message built around a number or an id, and
 * GermanStatus matches those back in the same pieces.
 */
#pragma once
// Every status-bar and progress-label text of the import window, in one table: the code, the
// tests and the scripts (which read this file) all take a text from here, so it changes in
// one place. The texts are the window's own, spelling included.

namespace brenvik::status {

// Each X(name, text) pair is one entry, and the caller's X decides what an entry becomes; the
// trailing backslashes keep the whole table a single macro definition.
#define BRENVIK_STATUS_TEXTS(X)                                                         \
    /* sign-in */                                                                       \
    X(kRequestToken, u"Request Token")                                                  \
    X(kAuthorization, u"Authorization")                                                 \
    X(kAuthorizationOk, u"Authorization: ok")                                           \
    X(kAuthorizationFailed, u"Authorization: failed!")                                  \
    X(kAuthorizationDenied, u"Authorization: failed (access_denied)!")                  \
    X(kAuthorizationError, u"Authorization failed!")                                    \
    /* transfer */                                                                      \
    X(kCheckUser, u"Check for user data")                                               \
    X(kUserOk, u"UserID: OK")                                                           \
    X(kRegisterUser, u"Register User")                                                  \
    X(kUserRegistered, u"User registered")                                              \
    X(kUserNotFound, u"User not found!")                                                \
    X(kRegistrationFailed, u"User registration failed!")                                \
    X(kCreateTransaction, u"Create Transaction")                                        \
    X(kLookingForFiles, u"Looking for new files...")                                    \
    X(kTransactionCreated, u"Transaction: created")                                     \
    X(kNoNewSessions, u"No new training session data available!")                       \
    X(kNewFilesZero, u"New files: 0")                                                   \
    X(kTransactionFailed, u"Transaction: failed!")                                      \
    X(kGetExerciseList, u"Get exercise list")                                           \
    X(kExercisesPrefix, u"Exercises: ")                                                 \
    X(kDownloadPrefix, u"Download exercise: ")                                          \
    X(kDownloadFinished, u"Download finished.")                                         \
    X(kDownloadFailed, u"Download failed! No session was lost, please try again.")      \
    X(kLimitReachedPrefix, u"Download limit reached: ")                                 \
    X(kLimitReachedSuffix, u" session(s) stay at the service.")                         \
    X(kCommitTransaction, u"Commit Transation")                                         \
    X(kCommitted, u"Transaction comitted")                                              \
    X(kCommitFailed, u"Commitment failed!")                                             \
    /* the service refused or did not answer; nothing was committed */                  \
    X(kListFailed, u"Exercise list unreadable! No session was lost, please try again.") \
    X(kServiceBusyPrefix, u"Service busy, please try again in ")                        \
    X(kServiceBusyMinute, u" minute.")                                                  \
    X(kServiceBusyMinutes, u" minutes.")                                                \
    X(kServiceBusyHours, u" hours.")                                                    \
    X(kServiceBusy, u"Service busy, please try again later.")                           \
    X(kServiceError, u"Service error! No session was lost, please try again later.")    \
    X(kNoAnswer, u"No answer from the service. No session was lost, please try again.") \
    X(kConsentsMissing, u"Data-sharing consents missing: please accept them at https://account.polar.com") \
    X(kRedirectRefused, u"The service sent a redirect; nothing was followed. No session was lost.") \
    X(kFitCheckFailedPrefix, u"Download exercise: ")                                    \
    X(kFitCheckFailedSuffix, u" is not a whole FIT file! No session was lost, please try again.") \
    X(kCommittedWithoutFilePrefix, u"Transaction comitted; sessions without a FIT file: ") \
    X(kCommittedWithoutFileSuffix, u"")                                                 \
    X(kFinishedWithoutFilePrefix, u"Download finished; sessions without a FIT file: ")  \
    X(kFailedRepeatedlyPrefix, u"Failed in 3 runs in a row, please download by hand: ") \
    X(kIdRefused, u"The service sent an id of an unknown form; it was not stored. No session was lost.")

// Each entry becomes an inline constexpr array of char16_t, so every translation unit that
// includes the header shares one definition. The array converts to std::u16string_view and joins a
// std::u16string with operator+, as the callers do.
#define BRENVIK_STATUS_TEXT(name, text) inline constexpr char16_t name[] = text;
// This expansion defines all the constants. The helper macro is undefined right after, so its
// short name does not leak into files that include this header. kFitCheckFailedPrefix has the same
// text as kDownloadPrefix, so a broken-file message begins like a download step message and only
// its suffix tells them apart.
BRENVIK_STATUS_TEXTS(BRENVIK_STATUS_TEXT)
#undef BRENVIK_STATUS_TEXT

}  // namespace brenvik::status
