#include "import/sign_in/callback_listener.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "common/text.h"
#include "common/text_helpers.h"

namespace brenvik {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Parser = http::request_parser<http::empty_body>;

// After its answer the listener waits this long for the client to close first, so the
// port's closing state stays with the client and a new listener can bind it at once. Counted
// once from the answer (bytes the client still sends do not restart it), and never past the
// connection's lifetime.
constexpr std::chrono::milliseconds kLingerForClient{2000};
// Port 0 takes a free port on 127.0.0.1, which may be held on ::1: tries this many.
constexpr int kFreePortAttempts = 8;

// Whether the system has ::1: a socket bound to [::1]:0 says so.
bool HasIpv6Loopback(asio::io_context& io) {
    tcp::acceptor probe(io);
    beast::error_code ec;
    probe.open(tcp::v6(), ec);
    if (ec) return false;
    probe.set_option(asio::ip::v6_only(true), ec);
    probe.bind({asio::ip::address_v6::loopback(), 0}, ec);
    return !ec;
}

void Configure(Parser& parser, const ListenerLimits& limits) {
    parser.header_limit(static_cast<std::uint32_t>(limits.head_bytes));
    parser.eager(true);
}

ListenerRequest RequestOf(const Parser& parser) {
    const auto& message = parser.get();
    return {std::string(message.method_string()), std::string(message.target())};
}

ListenerReply Plain(unsigned status, std::string text) {
    ListenerReply reply;
    reply.status = status;
    reply.body = std::move(text);
    return reply;
}

http::response<http::string_body> ResponseOf(const ListenerReply& reply) {
    http::response<http::string_body> res{static_cast<http::status>(reply.status), 11};
    res.set(http::field::content_type, reply.content_type);
    if (!reply.location.empty()) res.set(http::field::location, reply.location);
    res.set(http::field::cache_control, "no-store");
    res.keep_alive(false);
    res.body() = reply.body;
    res.prepare_payload();
    return res;
}

}  // namespace

PortInUseError::PortInUseError(uint16_t port) : Error(Status(StatusId::kPortHeld, {int_to_u16(port)})) {}

std::optional<ListenerRequest> ParseListenerRequest(std::string_view bytes, const ListenerLimits& limits) {
    Parser parser;
    Configure(parser, limits);
    beast::error_code ec;
    while (!bytes.empty() && !parser.is_done()) {
        const size_t used = parser.put(asio::buffer(bytes.data(), bytes.size()), ec);
        if (ec) return std::nullopt;  // need_more included: the bytes end inside the head
        bytes.remove_prefix(used);
        if (used == 0) return std::nullopt;
    }
    if (!parser.is_done()) return std::nullopt;
    return RequestOf(parser);
}

ListenerReply AnswerRequest(const ListenerRequest& request, const ListenerHandler& handler) {
    if (request.method != "GET") return Plain(405, "Method not allowed.\n");
    try {
        return handler(request);
    } catch (...) {
        // The listener's thread must survive whatever the handler raises.
        return Plain(500, "The request could not be handled.\n");
    }
}

struct CallbackListener::Impl {
    ListenerHandler handler;
    ListenerLimits limits;
    size_t active = 0;  // sessions alive; touched on the I/O thread only
    std::unique_ptr<asio::io_context> io = std::make_unique<asio::io_context>(1);
    std::vector<tcp::acceptor> acceptors;  // Accept keeps references: filled once, before it starts
    std::thread thread;
    uint16_t port = 0;
    bool stopped = false;

    void Listen(const tcp::endpoint& at);
    void Accept(tcp::acceptor& acceptor);
};

namespace {

class Session : public std::enable_shared_from_this<Session> {
public:
    Session(tcp::socket socket, size_t& active, const ListenerHandler& handler, const ListenerLimits& limits)
        : stream_(std::move(socket)),
          active_(active),
          handler_(handler),
          limits_(limits),
          deadline_(std::chrono::steady_clock::now() + limits.lifetime) {
        ++active_;
        Configure(parser_, limits_);
    }
    ~Session() { --active_; }

    void Start() {
        ExpireAfter(limits_.timeout);
        http::async_read(stream_, buffer_, parser_,
                         [self = shared_from_this()](beast::error_code ec, size_t) { self->OnRead(ec); });
    }

private:
    void OnRead(beast::error_code ec) {
        if (ec == http::error::header_limit) return Send(Plain(431, "Request header fields too large.\n"));
        if (ec == beast::error::timeout || ec == http::error::end_of_stream || ec == asio::error::operation_aborted)
            return;  // a silent, slow or vanished client gets nothing
        if (ec) return Send(Plain(400, "Bad request.\n"));
        Send(AnswerRequest(RequestOf(parser_), handler_));
    }

    void Send(const ListenerReply& reply) {
        response_ = ResponseOf(reply);
        ExpireAfter(limits_.timeout);
        http::async_write(stream_, response_, [self = shared_from_this()](beast::error_code ec, size_t) {
            if (ec) return;
            self->AwaitClose();
        });
    }

    void AwaitClose() {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        ExpireAfter(kLingerForClient);
        Drain();
    }

    // Until the client closes or the linger ends, whichever comes first.
    void Drain() {
        stream_.async_read_some(asio::buffer(drain_), [self = shared_from_this()](beast::error_code ec, size_t) {
            if (!ec) self->Drain();  // the client still sends: keep draining, the clock runs on
        });
    }

    // A phase's time limit, cut to the connection's deadline.
    void ExpireAfter(std::chrono::milliseconds phase) {
        stream_.expires_at(std::min(std::chrono::steady_clock::now() + phase, deadline_));
    }

    beast::tcp_stream stream_;
    size_t& active_;
    const ListenerHandler& handler_;
    const ListenerLimits& limits_;
    beast::flat_buffer buffer_;
    Parser parser_;
    http::response<http::string_body> response_;
    std::chrono::steady_clock::time_point deadline_;
    char drain_[512];
};

}  // namespace

void CallbackListener::Impl::Listen(const tcp::endpoint& at) {
    tcp::acceptor acceptor(*io);
    beast::error_code ec;
    acceptor.open(at.protocol(), ec);
    if (ec) throw Error(Status(StatusId::kListenerSocket, {utf8_to_u16(ec.message())}));
#ifdef _WIN32
    // Without it another program could bind the same port beside us and take the redirect.
    using exclusive_address_use = asio::detail::socket_option::boolean<SOL_SOCKET, SO_EXCLUSIVEADDRUSE>;
    acceptor.set_option(exclusive_address_use(true), ec);
#else
    acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
#endif
    if (at.address().is_v6()) acceptor.set_option(asio::ip::v6_only(true), ec);
    acceptor.bind(at, ec);
    if (ec) {
        if (ec == asio::error::address_in_use || ec == asio::error::access_denied) throw PortInUseError(at.port());
        throw Error(Status(StatusId::kListenerPort, {int_to_u16(at.port()), utf8_to_u16(ec.message())}));
    }
    acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) throw Error(Status(StatusId::kListenerListen, {int_to_u16(at.port()), utf8_to_u16(ec.message())}));
    port = acceptor.local_endpoint().port();
    acceptors.push_back(std::move(acceptor));
}

void CallbackListener::Impl::Accept(tcp::acceptor& acceptor) {
    acceptor.async_accept([this, &acceptor](beast::error_code ec, tcp::socket socket) {
        if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
        if (!ec) {
            beast::error_code peer_ec;
            const auto peer = socket.remote_endpoint(peer_ec);
            // Bound to loopback already; a connection from elsewhere is closed all the same.
            if (!peer_ec && peer.address().is_loopback() && active < limits.connections)
                std::make_shared<Session>(std::move(socket), active, handler, limits)->Start();
        }
        Accept(acceptor);
    });
}

CallbackListener::CallbackListener(uint16_t port, ListenerHandler handler, ListenerLimits limits)
    : impl_(std::make_unique<Impl>()) {
    impl_->handler = std::move(handler);
    impl_->limits = limits;
    impl_->acceptors.reserve(2);
    // ::1 on the same port where the system has it, for browsers that try it first: another
    // program holding it there would receive the code, so it is required as 127.0.0.1 is.
    const bool v6 = HasIpv6Loopback(*impl_->io);
    for (int attempt = 1;; ++attempt) {
        impl_->acceptors.clear();
        impl_->Listen({asio::ip::address_v4::loopback(), port});
        if (!v6) break;
        try {
            impl_->Listen({asio::ip::address_v6::loopback(), impl_->port});
            break;
        } catch (const PortInUseError&) {
            if (port != 0 || attempt == kFreePortAttempts) throw;
        }
    }
    for (auto& acceptor : impl_->acceptors) impl_->Accept(acceptor);
    impl_->thread = std::thread([io = impl_->io.get()] {
        for (;;) {
            try {
                io->run();
                return;
            } catch (...) {
                // A handler that raised must not end the listener's thread unjoined.
            }
        }
    });
}

CallbackListener::~CallbackListener() { Deactivate(); }

void CallbackListener::Deactivate() {
    if (impl_->stopped) return;
    impl_->stopped = true;
    impl_->io->stop();
    if (impl_->thread.joinable()) impl_->thread.join();
    beast::error_code ignored;
    for (auto& acceptor : impl_->acceptors) acceptor.close(ignored);
    impl_->acceptors.clear();
    // Destroying the context frees the sessions it still holds, and with them their sockets.
    impl_->io.reset();
}

uint16_t CallbackListener::Port() const { return impl_->port; }

}  // namespace brenvik
