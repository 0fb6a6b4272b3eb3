#include "import/sign_in/callback_listener.h"

#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <atomic>
#include <chrono>
#include <thread>

namespace brenvik {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

// Sends `request` to the listener and returns everything it answers until it closes.
std::string Exchange(uint16_t port, const std::string& request) {
    asio::io_context io;
    tcp::socket s(io);
    s.connect({asio::ip::address_v4::loopback(), port});
    asio::write(s, asio::buffer(request));
    std::string answer;
    boost::system::error_code ec;
    char buf[1024];
    for (size_t n; (n = s.read_some(asio::buffer(buf), ec)) > 0 || !ec;) answer.append(buf, n);
    return answer;
}

ListenerHandler Echo(std::atomic<int>& calls) {
    return [&calls](const ListenerRequest& r) {
        ++calls;
        ListenerReply reply;
        reply.status = 302;
        reply.location = "https://confirm.test/x";
        reply.body = "target " + r.target;
        return reply;
    };
}

TEST(CallbackListener, AnswersGetRequestsOnLoopbackThroughTheHandler) {
    std::atomic<int> calls = 0;
    CallbackListener listener(0, Echo(calls));
    const std::string answer = Exchange(listener.Port(), "GET /?code=a&state=b HTTP/1.1\r\nHost: localhost\r\n\r\n");
    EXPECT_EQ(answer.substr(0, answer.find("\r\n")), "HTTP/1.1 302 Found");
    EXPECT_NE(answer.find("\r\nLocation: https://confirm.test/x\r\n"), std::string::npos) << answer;
    EXPECT_EQ(answer.substr(answer.find("\r\n\r\n") + 4), "target /?code=a&state=b");

    // Anything but GET, and what is no HTTP, never reaches the handler.
    EXPECT_EQ(Exchange(listener.Port(), "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n").substr(0, 12),
              "HTTP/1.1 405");
    EXPECT_EQ(Exchange(listener.Port(), "HELLO\r\n\r\n").substr(0, 12), "HTTP/1.1 400");
    EXPECT_EQ(calls, 1);
}

TEST(CallbackListener, OversizedHeadsAreRefusedAndSilentClientsHoldNothing) {
    std::atomic<int> calls = 0;
    ListenerLimits limits;
    limits.timeout = 500ms;
    auto listener = std::make_unique<CallbackListener>(0, Echo(calls), limits);
    const uint16_t port = listener->Port();

    const std::string huge = "GET /?" + std::string(20000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n";
    EXPECT_EQ(Exchange(port, huge).substr(0, 12), "HTTP/1.1 431");

    // A connection that never sends anything, and one that stops halfway.
    asio::io_context io;
    tcp::socket silent(io), slow(io);
    silent.connect({asio::ip::address_v4::loopback(), port});
    slow.connect({asio::ip::address_v4::loopback(), port});
    asio::write(slow, asio::buffer(std::string("GET /?code=")));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Exchange(port, "GET /ok HTTP/1.1\r\nHost: x\r\n\r\n").substr(0, 12), "HTTP/1.1 302");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 400ms);

    // The silent one is cut off after the time limit, without an answer.
    char byte;
    boost::system::error_code ec;
    EXPECT_EQ(silent.read_some(asio::buffer(&byte, 1), ec), 0u);
    EXPECT_TRUE(ec);
    EXPECT_EQ(calls, 1);

    // Deactivating with a client still connected returns at once and frees the port.
    const auto stop = std::chrono::steady_clock::now();
    listener.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - stop, 400ms);
    CallbackListener again(port, Echo(calls));
    EXPECT_EQ(again.Port(), port);
}

TEST(CallbackListener, APortHeldElsewhereIsNamedInTheError) {
    asio::io_context io;
    tcp::acceptor holder(io, {asio::ip::address_v4::loopback(), 0});
    const uint16_t port = holder.local_endpoint().port();
    std::atomic<int> calls = 0;
    try {
        CallbackListener listener(port, Echo(calls));
        FAIL() << "the listener took a port that was held";
    } catch (const PortInUseError& e) {
        EXPECT_NE(std::string(e.what()).find("Port " + std::to_string(port) + " is held by another program"),
                  std::string::npos)
            << e.what();
    }
}

// Browsers try ::1 first for localhost: a program holding the port there would receive the
// code and state while the sign-in waits in vain, so that is a held port as on 127.0.0.1.
TEST(CallbackListener, APortHeldOnIpv6LoopbackIsAHeldPort) {
    asio::io_context io;
    tcp::acceptor holder(io);
    boost::system::error_code ec;
    holder.open(tcp::v6(), ec);
    if (!ec) holder.set_option(asio::ip::v6_only(true), ec);
    if (!ec) holder.bind({asio::ip::address_v6::loopback(), 0}, ec);
    if (!ec) holder.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) GTEST_SKIP() << "this machine has no ::1: " << ec.message();
    const uint16_t port = holder.local_endpoint().port();
    std::atomic<int> calls = 0;
    try {
        CallbackListener listener(port, Echo(calls));
        FAIL() << "the listener started while [::1]:" << port << " was held";
    } catch (const PortInUseError& e) {
        EXPECT_NE(std::string(e.what()).find("Port " + std::to_string(port) + " is held by another program"),
                  std::string::npos)
            << e.what();
    }
    // Port 0 finds a port free on both.
    CallbackListener any(0, Echo(calls));
    EXPECT_NE(any.Port(), port);
}

// A client that keeps sending a byte now and then after the answer holds its slot only until
// the connection's deadline, counted from the accept.
TEST(CallbackListener, ATricklingClientIsCutOffAtTheConnectionsDeadline) {
    std::atomic<int> calls = 0;
    ListenerLimits limits;
    limits.connections = 1;
    limits.timeout = 1000ms;
    limits.lifetime = 1500ms;
    CallbackListener listener(0, Echo(calls), limits);

    asio::io_context io;
    tcp::socket trickler(io);
    trickler.connect({asio::ip::address_v4::loopback(), listener.Port()});
    const auto accepted = std::chrono::steady_clock::now();
    asio::write(trickler, asio::buffer(std::string("GET /first HTTP/1.1\r\nHost: x\r\n\r\n")));
    // Its answer, up to the listener's end of sending.
    std::string answer;
    boost::system::error_code ec;
    char buf[1024];
    for (size_t n; (n = trickler.read_some(asio::buffer(buf), ec)) > 0 || !ec;) answer.append(buf, n);
    ASSERT_EQ(answer.substr(0, 12), "HTTP/1.1 302");

    // One byte every 200 ms, until the listener has closed the connection (the write fails) or
    // long after the deadline.
    std::atomic<bool> cut = false;
    std::thread trickle([&] {
        for (auto until = accepted + 5s; std::chrono::steady_clock::now() < until;) {
            boost::system::error_code wec;
            trickler.write_some(asio::buffer("x", 1), wec);
            if (wec) {
                cut = true;
                return;
            }
            std::this_thread::sleep_for(200ms);
        }
    });
    // Past the deadline the slot is free again: another client gets its answer.
    std::this_thread::sleep_until(accepted + limits.lifetime + 700ms);
    const std::string second = Exchange(listener.Port(), "GET /second HTTP/1.1\r\nHost: x\r\n\r\n");
    trickle.join();
    EXPECT_TRUE(cut) << "the trickling client was never cut off";
    EXPECT_EQ(second.substr(0, 12), "HTTP/1.1 302") << "the slot was still held: " << second;
    EXPECT_EQ(calls, 2);
}

// The deadline holds inside a phase too: a client that trickles its request head, far slower
// than a phase's timeout allows, loses its slot at the connection's deadline, not at the timeout.
TEST(CallbackListener, ATricklingRequestHeadIsCutOffAtTheDeadlineNotAtThePhaseTimeout) {
    std::atomic<int> calls = 0;
    ListenerLimits limits;
    limits.connections = 1;
    limits.timeout = 6000ms;
    limits.lifetime = 1000ms;
    CallbackListener listener(0, Echo(calls), limits);

    asio::io_context io;
    tcp::socket trickler(io);
    trickler.connect({asio::ip::address_v4::loopback(), listener.Port()});
    const auto accepted = std::chrono::steady_clock::now();
    asio::write(trickler, asio::buffer(std::string("GET /slow HTTP/1.1\r\nX-Slow: ")));
    // One byte of the header every 100 ms, never its end, until the write fails or long after
    // the deadline (well before the phase's timeout).
    std::atomic<bool> cut = false;
    std::thread trickle([&] {
        for (auto until = accepted + 3s; std::chrono::steady_clock::now() < until;) {
            boost::system::error_code wec;
            trickler.write_some(asio::buffer("a", 1), wec);
            if (wec) {
                cut = true;
                return;
            }
            std::this_thread::sleep_for(100ms);
        }
    });
    std::this_thread::sleep_until(accepted + limits.lifetime + 800ms);
    const std::string second = Exchange(listener.Port(), "GET /second HTTP/1.1\r\nHost: x\r\n\r\n");
    trickle.join();
    EXPECT_TRUE(cut) << "the trickling client was never cut off";
    EXPECT_EQ(second.substr(0, 12), "HTTP/1.1 302") << "the slot was still held: " << second;
    EXPECT_EQ(calls, 1);
}

TEST(CallbackListener, ParsesRequestsFromBytesWithTheSameLimits) {
    const auto r = ParseListenerRequest("GET /?code=1 HTTP/1.1\r\nHost: x\r\n\r\n");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->method, "GET");
    EXPECT_EQ(r->target, "/?code=1");
    EXPECT_FALSE(ParseListenerRequest("GET /?code=1 HTTP/1.1\r\nHost: x\r\n"));  // head not ended
    EXPECT_FALSE(ParseListenerRequest("GET /" + std::string(9000, 'x') + " HTTP/1.1\r\n\r\n"));
    EXPECT_FALSE(ParseListenerRequest("GET / HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc"));  // a body
}

}  // namespace
}  // namespace brenvik
