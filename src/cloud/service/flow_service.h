#pragma once
// What the import and the configuration dialog ask of the service, and nothing more: each call
// is one request with a typed answer. FlowClientService (flow_client_service.h) makes them over
// the wide service client; tests may stand in for it directly.
//
// A request that cannot be made, or whose body cannot be read whole, raises as the client does
// (Cancelled after Cancel, the body errors of body_read.h, DiskFullError for a file).
#include <cstdint>
#include <string>

#include "cloud/encoding/header_list.h"
#include "common/status.h"

namespace brenvik {

// The answer of a request whose body is read into memory.
struct ServiceAnswer {
    int32_t status = 0;         // the HTTP status; 0 when the reply carried none
    std::string body;           // 8-bit, as it came
    int32_t wait_seconds = -1;  // the wait a reply announced (RateLimit-Reset, else Retry-After); -1 none
};

// The answer of a download into a file.
struct FileAnswer {
    int32_t status = 0;
    uint64_t bytes = 0;  // the length of the body written whole
    int32_t wait_seconds = -1;
};

class FlowService {
public:
    virtual ~FlowService() = default;

    // The authorization window: opens `address` in the user's browser and returns once its small
    // modal window has closed. Hide and Close may be called from any thread, and while Show waits.
    // Its texts are in `language` (the host's).
    virtual void ShowAuthorization(const std::u16string& address, Language language) = 0;
    virtual void HideAuthorization() = 0;
    virtual void CloseAuthorization() = 0;

    // The token request of the sign-in: the form body with the client's Basic credentials.
    virtual ServiceAnswer RequestToken(const THeaderList& headers, const std::string& form_body) = 0;

    // The API, each with the access token as the Bearer token.
    virtual ServiceAnswer GetUser(const std::u16string& token, const std::u16string& user_id) = 0;
    virtual ServiceAnswer RegisterUser(const std::u16string& token, const std::string& json_body) = 0;
    virtual ServiceAnswer DeleteUser(const std::u16string& token, const std::u16string& user_id) = 0;
    virtual ServiceAnswer CreateTransaction(const std::u16string& token, const std::u16string& user_id) = 0;
    // The exercise list of an open transaction.
    virtual ServiceAnswer GetTransaction(const std::u16string& token, const std::u16string& user_id,
                                         const std::u16string& transaction_id) = 0;
    virtual ServiceAnswer CommitTransaction(const std::u16string& token, const std::u16string& user_id,
                                            const std::u16string& transaction_id) = 0;
    // The summaries of the sessions of about the last 30 days (the exercise-list mode).
    virtual ServiceAnswer ListExercises(const std::u16string& token) = 0;
    // A session's summary (sport, start, duration, ...) at its address on the API host.
    virtual ServiceAnswer GetExercise(const std::u16string& token, const std::u16string& address) = 0;
    // A session's FIT file at `address` (an address on the API host) into `file`.
    virtual FileAnswer DownloadFit(const std::u16string& token, const std::u16string& address,
                                   const std::u16string& file) = 0;

    // The user stopped the work: the request in flight gives up and raises Cancelled, and so
    // does every later one. Made on the thread that makes the requests (also while one waits).
    virtual void Cancel() = 0;
};

}  // namespace brenvik
