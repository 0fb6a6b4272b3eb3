#pragma once
// The seam under the service client's HTTP verbs. A transport makes one exchange (the request
// family) or opens one address (the downloads) per call and hands back the open reply; what is
// read from it, and when a read counts as failed, is decided once above it (body_read.h).
// WinINet implements it in the DLL; natively the platform transport raises, and tests bring
// their own.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "cloud/transport/request_verbs.h"

namespace brenvik {

// One read: the bytes delivered, and the platform's code when the read failed (0 otherwise).
struct ReadResult {
    uint32_t read = 0;
    uint32_t error = 0;
};

class HttpReply {
public:
    virtual ~HttpReply() = default;
    // The status the server sent; 0 when the reply carries none.
    virtual int32_t Status() = 0;
    // The announced body length, none when the reply announces none.
    virtual std::optional<uint64_t> ContentLength() = 0;
    // A header of the reply, empty when absent.
    virtual std::u16string Header(const std::u16string& name) = 0;
    // Up to size bytes; 0 bytes read without an error means the body ended.
    virtual ReadResult Read(char* buffer, uint32_t size) = 0;
};

class Transport {
public:
    virtual ~Transport() = default;
    // Opens, connects, sends and reads the status as the verb's row says. A failed step raises
    // the platform's message; before_raise(step) runs first (1 session .. 5 status).
    // `agent` is the user agent of the session.
    virtual std::unique_ptr<HttpReply> Send(const std::u16string& agent, const RequestVerb& verb,
                                            const std::u16string& server, const std::u16string& resource,
                                            const std::u16string& header_text, const std::string& body,
                                            const std::function<void(int)>& before_raise) = 0;
    // Opens a full address in one step; raises "Unable to initialize Wininet" or "Cannot open URL <url>".
    virtual std::unique_ptr<HttpReply> OpenUrl(const std::u16string& agent, const std::u16string& url,
                                               const std::u16string& header_text) = 0;
    // The platform's text of an error code (empty when none).
    virtual std::u16string ErrorText(uint32_t code) = 0;
    // The user stopped the work: the call in flight (sending, or reading a reply) gives up and
    // raises Cancelled, and so does every later call. Made on the thread that makes the calls,
    // from a message handled while one waits. A transport that cannot cancel lets the call in
    // flight finish.
    virtual void Cancel() {}
};

// WinINet in the DLL build; natively a transport whose every call raises.
std::shared_ptr<Transport> PlatformTransport();

}  // namespace brenvik
