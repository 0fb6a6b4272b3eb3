/*
 * Serves simulated HTTP on three loopback listeners: HTTPS for the API, plain HTTP, and a TLS
 * "elsewhere" port that redirects point to. The constructor binds all three plus a wake pipe;
 * run() polls them and gives each accepted connection its own thread running serve(), tracked in
 * connections_ under mutex_. serve() parses requests, asks the Simulator for a Response and writes
 * it according to its delivery, delay, framing and stall, keeping the connection for another
 * request when it can. stop() ends the polling, shuts open sockets and wakes pending delays;
 * reap() joins finished threads, and the destructor joins all before closing descriptors.
 */
#include "server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <iostream>
#include <stdexcept>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

namespace flow_sim {

namespace {

// Used as both the receive and send timeout of each accepted socket, so a silent client frees its
// thread after this many seconds.
constexpr int io_timeout_seconds = 30;

// Port 0 lets the kernel choose a free port; bound_port gets the port actually bound, read back
// with getsockname (0 in, for example 41523 out).
int listen_loopback(int port, int& bound_port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket: " + std::string(std::strerror(errno)));
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0) {
    const std::string err = std::strerror(errno);
    ::close(fd);
    throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + err);
  }
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  bound_port = ntohs(addr.sin_port);
  return fd;
}

// The context takes its own references to the certificate and key, so the local ones are freed on
// success and failure alike; a parse failure or a key that does not match the certificate throws.
SSL_CTX* make_ssl_ctx(const TlsIdentity& identity) {
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  if (!ctx) throw std::runtime_error("SSL_CTX_new failed");
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  BIO* cert_bio =
      BIO_new_mem_buf(identity.cert_pem.data(), static_cast<int>(identity.cert_pem.size()));
  X509* cert = PEM_read_bio_X509(cert_bio, nullptr, nullptr, nullptr);
  BIO_free(cert_bio);
  BIO* key_bio =
      BIO_new_mem_buf(identity.key_pem.data(), static_cast<int>(identity.key_pem.size()));
  EVP_PKEY* key = PEM_read_bio_PrivateKey(key_bio, nullptr, nullptr, nullptr);
  BIO_free(key_bio);
  const bool ok = cert && key && SSL_CTX_use_certificate(ctx, cert) == 1 &&
                  SSL_CTX_use_PrivateKey(ctx, key) == 1 && SSL_CTX_check_private_key(ctx) == 1;
  X509_free(cert);
  EVP_PKEY_free(key);
  if (!ok) {
    SSL_CTX_free(ctx);
    throw std::runtime_error("server certificate or key unusable");
  }
  return ctx;
}

// Plain or TLS byte stream over an accepted socket.
class Stream {
 public:
  // Without a context the stream stays plain; the SSL object uses fd but does not close it,
  // serve() does.
  Stream(int fd, SSL_CTX* ctx) : fd_(fd) {
    if (!ctx) return;
    ssl_ = SSL_new(ctx);
    SSL_set_fd(ssl_, fd);
  }
  ~Stream() {
    if (ssl_) SSL_free(ssl_);
  }
  bool handshake() { return !ssl_ || SSL_accept(ssl_) == 1; }
  // Returns the byte count, 0 when the peer closed, negative on error or timeout.
  long read(char* buf, std::size_t n) {
    if (ssl_) return SSL_read(ssl_, buf, static_cast<int>(n));
    return ::recv(fd_, buf, n, 0);
  }
  // Loops because send and SSL_write may take only part of the bytes; MSG_NOSIGNAL turns a closed
  // peer into a failed write instead of SIGPIPE.
  bool write_all(std::string_view bytes) {
    while (!bytes.empty()) {
      const long n = ssl_ ? SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size()))
                          : ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
  // An orderly end: TLS close_notify, FIN, then wait briefly for the peer's close, so that
  // closing with its late bytes unread cannot reset the connection before it read the answer.
  void finish() {
    if (ssl_) SSL_shutdown(ssl_);
    ::shutdown(fd_, SHUT_WR);
    // The two-second limit keeps a peer that never closes from holding the thread.
    const timeval tv{2, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char sink[4096];
    while (::recv(fd_, sink, sizeof sink, 0) > 0) {
    }
  }

 private:
  int fd_;
  SSL* ssl_ = nullptr;
};

}  // namespace

// The destructor does not run when a constructor throws, so the catch closes whichever listeners
// were opened and frees the context itself.
Server::Server(Simulator& simulator, const TlsIdentity& identity, int https_port, int http_port,
               bool verbose, int elsewhere_port)
    : simulator_(simulator), verbose_(verbose) {
  ssl_ctx_ = make_ssl_ctx(identity);
  try {
    https_fd_ = listen_loopback(https_port, https_port_);
    http_fd_ = listen_loopback(http_port, http_port_);
    elsewhere_fd_ = listen_loopback(elsewhere_port, elsewhere_port_);
    if (::pipe2(wake_, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  } catch (...) {
    if (https_fd_ >= 0) ::close(https_fd_);
    if (http_fd_ >= 0) ::close(http_fd_);
    if (elsewhere_fd_ >= 0) ::close(elsewhere_fd_);
    SSL_CTX_free(ssl_ctx_);
    throw;
  }
}

// Stops first so serving threads leave their loops, and joins them all before the listeners and
// the context they use go away.
Server::~Server() {
  stop();
  reap(true);
  ::close(https_fd_);
  ::close(http_fd_);
  ::close(elsewhere_fd_);
  ::close(wake_[0]);
  ::close(wake_[1]);
  SSL_CTX_free(ssl_ctx_);
}

void Server::stop() {
  // exchange makes a repeated call a no-op, such as the destructor's after an explicit stop.
  if (stopping_.exchange(true)) return;
  const char c = 'x';
  // The byte on the pipe makes run()'s poll return at once rather than after up to a second.
  [[maybe_unused]] const auto n = ::write(wake_[1], &c, 1);
  std::lock_guard lock(mutex_);
  for (auto& c2 : connections_)
    if (c2.fd >= 0) ::shutdown(c2.fd, SHUT_RDWR);
  stopped_.notify_all();
}

// True when the whole delay passed, false when stop cut it short.
bool Server::wait_unless_stopped(int delay_ms) {
  std::unique_lock lock(mutex_);
  return !stopped_.wait_for(lock, std::chrono::milliseconds(delay_ms),
                            [this] { return stopping_.load(); });
}

// Finished entries are moved out under the lock and joined outside it, because a finishing serve()
// takes mutex_ itself; all joins every thread.
void Server::reap(bool all) {
  std::list<Connection> finished;
  {
    std::lock_guard lock(mutex_);
    for (auto it = connections_.begin(); it != connections_.end();) {
      auto next = std::next(it);
      if (all || it->done) finished.splice(finished.end(), connections_, it);
      it = next;
    }
  }
  for (auto& c : finished) c.thread.join();
}

void Server::run() {
  while (!stopping_) {
    pollfd fds[4] = {{https_fd_, POLLIN, 0},
                     {http_fd_, POLLIN, 0},
                     {elsewhere_fd_, POLLIN, 0},
                     {wake_[0], POLLIN, 0}};
    // The one-second timeout lets reap run and stopping_ be checked without traffic.
    if (::poll(fds, 4, 1000) < 0 && errno != EINTR) break;
    reap(false);
    // Only the first three entries are listeners; the wake pipe merely ends the wait.
    for (int i = 0; i < 3 && !stopping_; ++i) {
      if (!(fds[i].revents & POLLIN)) continue;
      const int fd = ::accept4(fds[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      const timeval tv{io_timeout_seconds, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
      ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
      // An answer's last segment goes out at once: on a kept connection nothing else pushes it,
      // and the peer's delayed acknowledgement would hold it back for tens of milliseconds.
      const int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      const Kind kind = i == 0 ? Kind::https : i == 1 ? Kind::http : Kind::elsewhere;
      std::lock_guard lock(mutex_);
      Connection& c = connections_.emplace_back();
      c.fd = fd;
      // The thread holds a reference to its list element, which stays valid because list nodes
      // never move and reap removes it only once done.
      c.thread = std::thread([this, &c, kind] { serve(c, kind); });
    }
  }
}

void Server::serve(Connection& connection, Kind kind) {
  const int fd = connection.fd;
  const bool tls = kind != Kind::http;
  {
    Stream stream(fd, tls ? ssl_ctx_ : nullptr);
    // An HTTP/1.1 connection stays open for the next request, as the real service's does; an
    // answer cut off or dropped on purpose ends it.
    bool keep = stream.handshake();
    while (keep && !stopping_) {
      keep = false;
      RequestParser parser;
      char buf[16384];
      // A read of 0 or an error, including the receive timeout, leaves the parser in need_more,
      // treated below as a client that went away.
      while (parser.state() == RequestParser::State::need_more) {
        const long n = stream.read(buf, sizeof buf);
        if (n <= 0) break;
        parser.feed(std::string_view(buf, static_cast<std::size_t>(n)));
      }
      const Listener listener{
          kind == Kind::https ? "https" : kind == Kind::http ? "http" : "elsewhere",
          api_base_for(parser.request(), https_port_),
          "https://localhost:" + std::to_string(elsewhere_port_)};
      Response response;
      if (parser.state() == RequestParser::State::complete) {
        response = kind == Kind::elsewhere ? simulator_.elsewhere(parser.request())
                                           : simulator_.handle(parser.request(), listener);
      } else if (parser.state() == RequestParser::State::error) {
        response = error_response(parser.error_status(), "malformed request");
      } else {
        response.delivery = Delivery::drop;  // the client went away
      }
      if (verbose_ && parser.state() != RequestParser::State::need_more) {
        std::cerr << "flow-sim: " << listener.name << " " << parser.request().method << " "
                  << parser.request().target << " -> ";
        if (response.delivery == Delivery::drop)
          std::cerr << "dropped";
        else
          std::cerr << response.status
                    << (response.delivery == Delivery::truncate ? " (truncated)" : "");
        std::cerr << std::endl;
      }
      // A delay interrupted by stop becomes a drop.
      if (response.delay_ms > 0 && !wait_unless_stopped(response.delay_ms))
        response.delivery = Delivery::drop;
      if (response.delivery == Delivery::drop) continue;  // keep is false: the line goes dead
      const bool cut = response.delivery == Delivery::truncate ||
                       response.framing == Framing::chunked_cut ||
                       response.framing == Framing::close_cut;
      // The connection is kept only for a whole answer whose framing marks its end, a complete
      // keep-alive request, and no bytes beyond it, since each round starts with a fresh parser
      // and would lose them.
      const bool again = !cut && framing_keeps_connection(response.framing) &&
                         parser.state() == RequestParser::State::complete &&
                         wants_keep_alive(parser.request()) && !parser.has_extra_bytes();
      const std::string head = serialize_head(response, again);
      if (response.stall_body_ms > 0) {
        // The head goes out at once; the body waits (other connections carry on meanwhile).
        if (!stream.write_all(head) || !wait_unless_stopped(response.stall_body_ms)) break;
        if (!stream.write_all(serialize_body(response))) break;
      } else if (!stream.write_all(head + serialize_body(response))) {
        break;
      }
      // A cut answer: the line goes dead without TLS close_notify (a truncation the client
      // can notice); a whole one ends in order or stays open for the next request.
      if (cut) break;
      if (again)
        keep = true;
      else
        stream.finish();
    }
  }
  // OpenSSL's error queue is per thread, so it is emptied before this thread ends.
  ERR_clear_error();
  {
    std::lock_guard lock(mutex_);
    ::close(fd);
    connection.fd = -1;
  }
  // Set last, after the descriptor is closed, so reap joins only threads with nothing left to do.
  connection.done = true;
}

}  // namespace flow_sim
