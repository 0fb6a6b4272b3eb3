#pragma once
// What sets the verbs of the request family apart: one table row per verb. The WinINet code
// runs every row through the same open, connect, send, status, read and close sequence.
#include <cstdint>

namespace brenvik {

enum class BodyRead : uint8_t {
    Success,               // 200, 201 and 401
    SuccessAndBadRequest,  // also 400
    Every,                 // whatever the status
    AvailableOn200,        // 200 only, the bytes available at that moment
};

struct RequestVerb {
    const char16_t* verb;
    uint16_t port;
    const char16_t* version;
    uint32_t flags;
    BodyRead read;
    const char16_t* log_first;   // + server + resource
    const char16_t* log_status;  // + status
    const char16_t* log_body;    // + body, at the detail level
    bool numbered_errors;        // "Error1 POST: " .. "Error5 POST: " before raising
    bool send_body;
    bool absent_empty_headers;  // no header argument at all when the header text is empty
    bool moves_progress;        // 30 / 60 / 80 on the import window's progress bar
};

// One verb a row, as a table reads.
// clang-format off
// INTERNET_FLAG_SECURE | INTERNET_FLAG_PASSIVE | INTERNET_FLAG_KEEP_CONNECTION
inline constexpr uint32_t kSecurePassiveKeep = 0x08C00000;

inline constexpr RequestVerb kHttpsPost{u"POST", 443, u"HTTP/1.0", kSecurePassiveKeep, BodyRead::Success,
                                        u"HTTPS POST: ", u"HTTPS POST RES:", u"HTTPS POST RESULT:",
                                        true, true, false, false};
inline constexpr RequestVerb kHttpsPostEx{u"POST", 443, u"HTTP/1.0", kSecurePassiveKeep,
                                          BodyRead::SuccessAndBadRequest, u"HTTPS POST: ", u"HTTPS POST RES:",
                                          u"HTTPS POST RESULT:", false, true, false, true};
inline constexpr RequestVerb kHttpsPutEx{u"PUT", 443, u"HTTP/1.0", kSecurePassiveKeep, BodyRead::Success,
                                         u"HTTPS PUT: ", u"HTTPS POST RES:", u"HTTPS POST RESULT:",
                                         true, true, false, false};
// INTERNET_FLAG_RELOAD | INTERNET_FLAG_KEEP_CONNECTION | INTERNET_FLAG_PRAGMA_NOCACHE
inline constexpr RequestVerb kHttpPost{u"POST", 80, u"HTTP/1.0", 0x80400100, BodyRead::Success,
                                       u"HTTP POST: ", u"HTTP POST RES:", u"HTTPS POST RESULT:",
                                       false, true, false, false};
// INTERNET_FLAG_SECURE
inline constexpr RequestVerb kHttpsUpdate{u"PUT", 443, u"HTTP/1.0", 0x00800000, BodyRead::Every,
                                          u"HTTPS POST: ", u"HTTPS POST RES:", u"HTTPS POST RESULT:",
                                          false, true, false, false};
// INTERNET_FLAG_SECURE | INTERNET_FLAG_IGNORE_CERT_CN_INVALID
inline constexpr RequestVerb kHttpsDelete{u"DELETE", 443, u"HTTP/1.1", 0x00801000, BodyRead::AvailableOn200,
                                          u"HTTPS DELETE: ", u"HTTPS DELETE RES:", u"HTTPS DELETE RESULT:",
                                          false, false, true, false};
// clang-format on

// Whether the verb reads the body of a reply with this status.
bool ReadsBody(BodyRead read, int32_t status);

}  // namespace brenvik
