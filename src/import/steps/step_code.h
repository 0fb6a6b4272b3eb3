#pragma once
// The import window's step code fiCode: each step sets its code when it begins. The listener
// acts on a redirect only while the code is scStarted.
#include <cstdint>

namespace brenvik {

enum TStepCode : int8_t {
    scRedirectError = -1,       // ParseCallback: the redirect carried an error
    scStarted = 0,              // StartSequence
    scExchange = 1,             // ExchangeCode: token exchange under way
    scCodeReceived = 2,         // ParseCallback: the redirect carried an authorization code
    scRegister = 3,             // RegisterUser
    scCreateTransaction = 5,    // CreateTransaction
    scExerciseList = 10,        // GetExerciseList
    scCheckUser = 11,           // CheckUser
    scDownload = 15,            // DownloadExercise
    scTransferIncomplete = 30,  // StartSequence: a stored-token transfer ended before the commit
    scCommitted = 32,           // CommitTransaction
    scAborted = 64,             // btnAbortClick
};

}  // namespace brenvik
