// Listens on 127.0.0.1 (HTTPS and plain HTTP, plus the HTTPS "elsewhere" server that redirects
// lead to), one thread per connection.
#pragma once

#include <atomic>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "simulator.h"
#include "tls_identity.h"

typedef struct ssl_ctx_st SSL_CTX;

namespace flow_sim {

class Server {
 public:
  // Binds both listeners (port 0: any free port); throws when that fails.
  Server(Simulator& simulator, const TlsIdentity& identity, int https_port, int http_port,
         bool verbose, int elsewhere_port = 0);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  int https_port() const { return https_port_; }
  int http_port() const { return http_port_; }
  int elsewhere_port() const { return elsewhere_port_; }

  // Accepts connections until stop(); stop() may come from any thread.
  void run();
  void stop();

 private:
  struct Connection {
    int fd;
    std::thread thread;
    std::atomic<bool> done{false};
  };

  enum class Kind { https, http, elsewhere };
  void serve(Connection& connection, Kind kind);
  void reap(bool all);
  bool wait_unless_stopped(int delay_ms);

  Simulator& simulator_;
  bool verbose_;
  SSL_CTX* ssl_ctx_ = nullptr;
  int https_fd_ = -1, http_fd_ = -1, elsewhere_fd_ = -1;
  int https_port_ = 0, http_port_ = 0, elsewhere_port_ = 0;
  int wake_[2] = {-1, -1};
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::condition_variable stopped_;
  std::list<Connection> connections_;
};

}  // namespace flow_sim
