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
};

// INTERNET_FLAG_NO_AUTO_REDIRECT: every request of the plug-in carries it. The library would
// otherwise follow a 3xx answer by itself and send the request's Authorization header (a Bearer
// token, the client's Basic credentials) to wherever the answer points; instead the 3xx status
// reaches the caller as any other status does.
inline constexpr uint32_t kNoAutoRedirect = 0x00200000;
// The flags that would accept a certificate error (INTERNET_FLAG_IGNORE_CERT_CN_INVALID,
// INTERNET_FLAG_IGNORE_CERT_DATE_INVALID, INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTP(S)): every request
// of the plug-in carries a credential, so none of them is ever set.
inline constexpr uint32_t kForbiddenCertificateFlags = 0x00001000 | 0x00002000 | 0x00008000 | 0x00004000;
// What every request is opened with, whatever row or caller named the flags: no redirect
// followed, no certificate error accepted.
constexpr uint32_t SafeRequestFlags(uint32_t flags) { return (flags | kNoAutoRedirect) & ~kForbiddenCertificateFlags; }

// One verb a row, as a table reads.
// clang-format off
// INTERNET_FLAG_SECURE | INTERNET_FLAG_PASSIVE | INTERNET_FLAG_KEEP_CONNECTION | INTERNET_FLAG_NO_AUTO_REDIRECT
inline constexpr uint32_t kSecurePassiveKeep = 0x08C00000 | kNoAutoRedirect;

inline constexpr RequestVerb kHttpsPost{u"POST", 443, u"HTTP/1.0", kSecurePassiveKeep, BodyRead::Success,
                                        u"HTTPS POST: ", u"HTTPS POST RES:", u"HTTPS POST RESULT:",
                                        true, true, false};
inline constexpr RequestVerb kHttpsPostEx{u"POST", 443, u"HTTP/1.0", kSecurePassiveKeep,
                                          BodyRead::SuccessAndBadRequest, u"HTTPS POST: ", u"HTTPS POST RES:",
                                          u"HTTPS POST RESULT:", false, true, false};
inline constexpr RequestVerb kHttpsPutEx{u"PUT", 443, u"HTTP/1.0", kSecurePassiveKeep, BodyRead::Success,
                                         u"HTTPS PUT: ", u"HTTPS POST RES:", u"HTTPS POST RESULT:",
                                         true, true, false};
// INTERNET_FLAG_RELOAD | INTERNET_FLAG_KEEP_CONNECTION | INTERNET_FLAG_PRAGMA_NOCACHE | INTERNET_FLAG_NO_AUTO_REDIRECT
inline constexpr RequestVerb kHttpPost{u"POST", 80, u"HTTP/1.0", 0x80400100 | kNoAutoRedirect, BodyRead::Success,
                                       u"HTTP POST: ", u"HTTP POST RES:", u"HTTPS POST RESULT:",
                                       false, true, false};
// INTERNET_FLAG_SECURE | INTERNET_FLAG_NO_AUTO_REDIRECT
inline constexpr RequestVerb kHttpsUpdate{u"PUT", 443, u"HTTP/1.0", 0x00800000 | kNoAutoRedirect, BodyRead::Every,
                                          u"HTTPS POST: ", u"HTTPS POST RES:", u"HTTPS POST RESULT:",
                                          false, true, false};
// INTERNET_FLAG_SECURE | INTERNET_FLAG_NO_AUTO_REDIRECT: the revoke sends the Bearer token, so a
// certificate for another name fails it like any other request.
inline constexpr RequestVerb kHttpsDelete{u"DELETE", 443, u"HTTP/1.1", 0x00800000 | kNoAutoRedirect, BodyRead::AvailableOn200,
                                          u"HTTPS DELETE: ", u"HTTPS DELETE RES:", u"HTTPS DELETE RESULT:",
                                          false, false, true};
// clang-format on

// Whether the verb reads the body of a reply with this status.
bool ReadsBody(BodyRead read, int32_t status);
// A redirect (3xx): never followed; the downloads read no body of it and write no file.
bool IsRedirect(int32_t status);

}  // namespace brenvik
