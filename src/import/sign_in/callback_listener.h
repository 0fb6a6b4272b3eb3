#pragma once
// The sign-in's local HTTP listener (FHttpServer): loopback only, one I/O thread, bounded
// request heads and time limits, so that no client can hold it, the window or a thread. The
// handler runs on the listener's thread for every GET request; it must only decide the
// answer and post work to the window's thread.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"
#include "import/sign_in/import_listener.h"

namespace brenvik {

struct ListenerRequest {
    std::string method;
    std::string target;  // path and query as sent, undecoded
};

struct ListenerReply {
    unsigned status = 404;
    std::string content_type = "text/plain; charset=utf-8";
    std::string location;  // sent as Location when not empty
    std::string body;
};

using ListenerHandler = std::function<ListenerReply(const ListenerRequest&)>;

struct ListenerLimits {
    size_t head_bytes = 8 * 1024;              // request line and headers together
    std::chrono::milliseconds timeout{10000};  // to receive a request, and to send its answer
    size_t connections = 16;                   // served at once; further ones are closed at once
    // One deadline per connection, from its accept to its close, whatever the client does (a
    // client that trickles bytes after the answer holds its slot no longer than this).
    std::chrono::milliseconds lifetime{20000};
};

// The port is held by another program.
class PortInUseError : public Error {
public:
    explicit PortInUseError(uint16_t port);
};

// One request read from bytes with the listener's own parser and limits: nullopt when the
// bytes hold no complete, valid request within the limits.
std::optional<ListenerRequest> ParseListenerRequest(std::string_view bytes, const ListenerLimits& limits = {});
// The answer the listener sends for a request: GET goes to the handler, anything else is
// refused; an error in the handler becomes a plain 500.
ListenerReply AnswerRequest(const ListenerRequest& request, const ListenerHandler& handler);

class CallbackListener final : public ImportListener {
public:
    // Listens on 127.0.0.1, and on ::1 where the system has it, on `port` (0: one free on both).
    // Raises PortInUseError when either is held by another program (browsers try ::1 first
    // for localhost: a holder there would receive the code), Error when it cannot listen.
    CallbackListener(uint16_t port, ListenerHandler handler, ListenerLimits limits = {});
    ~CallbackListener() override;
    CallbackListener(const CallbackListener&) = delete;
    CallbackListener& operator=(const CallbackListener&) = delete;

    // Stops accepting, drops open connections and joins the thread; idempotent.
    void Deactivate() override;
    uint16_t Port() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace brenvik
