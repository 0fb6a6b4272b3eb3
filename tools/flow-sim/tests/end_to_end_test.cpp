// The server on an ephemeral port, driven by an independent HTTPS client that verifies the
// certificate against the generated CA.
#include <csignal>
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <thread>

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include "fit_file.h"
#include "server.h"

namespace flow_sim {
namespace {

using nlohmann::json;

// The answer of a request; a request that got none fails the test instead of being read.
const httplib::Response& answer(const httplib::Result& r) {
  if (!r) throw std::runtime_error("no answer: " + httplib::to_string(r.error()));
  return *r;
}

class EndToEnd : public ::testing::Test {
 protected:
  // One CA for the whole suite, in a folder named by the process id so separate test processes use
  // separate folders; every client trusts its ca.pem.
  static void SetUpTestSuite() {
    dir_ = std::filesystem::temp_directory_path() / ("flow-sim-e2e-" + std::to_string(::getpid()));
    identity_ = new TlsIdentity(load_or_create_identity(dir_));
  }
  // Deletes the folder, private keys included, after the last test.
  static void TearDownTestSuite() {
    delete identity_;
    std::filesystem::remove_all(dir_);
  }

  // Each test gets a fresh journal, a simulator with seed 1 on the steady clock, and a server
  // using the suite's identity unless another is given; the server runs on its own thread until
  // TearDown.
  void start(const std::string& scenario, const TlsIdentity* identity = nullptr) {
    journal_ = std::make_shared<Journal>("");
    simulator_ =
        std::make_unique<Simulator>(parse_scenario(scenario), 1, steady_clock_seconds(), journal_);
    server_ = std::make_unique<Server>(*simulator_, identity ? *identity : *identity_, 0, 0, false);
    thread_ = std::thread([this] { server_->run(); });
  }
  // A test that never called start has no server; stop must end run before the join can return.
  void TearDown() override {
    if (!server_) return;
    server_->stop();
    thread_.join();
  }

  // Each client checks the server certificate against the suite's CA, so a certificate not naming
  // host fails the request; port 0 picks the main HTTPS port.
  std::unique_ptr<httplib::SSLClient> client(const std::string& host = "localhost", int port = 0) {
    auto c = std::make_unique<httplib::SSLClient>(host, port ? port : server_->https_port());
    c->set_ca_cert_path((dir_ / "ca.pem").c_str());
    c->enable_server_certificate_verification(true);
    // An answer that never comes fails after 5 seconds instead of hanging the test.
    c->set_read_timeout(5, 0);
    return c;
  }

  static inline std::filesystem::path dir_;
  static inline TlsIdentity* identity_ = nullptr;
  std::shared_ptr<Journal> journal_;
  std::unique_ptr<Simulator> simulator_;
  std::unique_ptr<Server> server_;
  std::thread thread_;
};

TEST_F(EndToEnd, SignInThenOneFullTransactionCycle) {
  start(R"({"client":{"id":"cid","secret":"sec"},
            "users":[{"user_id":31,"exercises":[{"size":3000},{"size":5000}]}]})");
  // Both names the default certificate covers pass verification; without a token the service
  // answers 401.
  for (const char* host : {"localhost", "127.0.0.1"}) {
    auto c = client(host);
    const auto r = c->Get("/v3/users/31");
    ASSERT_TRUE(r) << host << ": " << httplib::to_string(r.error());
    EXPECT_EQ(r->status, 401);
  }
  auto c = client();
  const auto auth = c->Get("/oauth2/authorization?client_id=cid&response_type=code&state=xyz");
  ASSERT_TRUE(auth);
  ASSERT_EQ(auth->status, 302);
  const std::string location = auth->get_header_value("Location");
  // Cuts the code out of "...code=CODE&state=xyz", from after "code=" to the first '&', which
  // relies on code coming before the other query parameters.
  const auto code =
      location.substr(location.find("code=") + 5, location.find('&') - location.find("code=") - 5);
  EXPECT_TRUE(location.ends_with("&state=xyz")) << location;

  c->set_basic_auth("cid", "sec");
  const auto tok = c->Post("/v2/oauth2/token", "grant_type=authorization_code&code=" + code,
                           "application/x-www-form-urlencoded");
  ASSERT_TRUE(tok);
  ASSERT_EQ(tok->status, 200) << tok->body;
  const std::string token = json::parse(tok->body)["access_token"];
  // A fresh client without basic auth, so only the bearer token goes with the later requests.
  c = client();
  c->set_bearer_token_auth(token);
  const httplib::Headers accept{{"Accept", "application/json"}};

  ASSERT_EQ(
      answer(c->Post("/v3/users", accept, R"({"member-id": "{X}"})", "application/json")).status,
      200);
  // With two exercises not yet committed, the new transaction offers both and answers 201.
  const auto created = c->Post("/v3/users/31/exercise-transactions", accept, "", "");
  ASSERT_EQ(answer(created).status, 201);
  const std::string tx_path =
      "/v3/users/31/exercise-transactions/" +
      std::to_string(json::parse(created->body)["transaction-id"].get<int>());
  const auto list = c->Get(tx_path.c_str(), accept);
  ASSERT_EQ(answer(list).status, 200);
  const auto urls = json::parse(list->body)["exercises"];
  ASSERT_EQ(urls.size(), 2u);
  // The listed addresses carry the host the client addressed and the HTTPS port, as api_base_for
  // builds them.
  const std::string prefix = "https://localhost:" + std::to_string(server_->https_port());
  const std::size_t sizes[] = {3000, 5000};
  for (std::size_t i = 0; i < urls.size(); ++i) {
    const std::string url = urls[i];
    ASSERT_TRUE(url.starts_with(prefix + tx_path + "/exercises/")) << url;
    // The listed address's path plus /fit fetches the file; its size matches the scenario's, and a
    // CRC over the whole file including its stored CRC comes to 0.
    const auto fit = c->Get((url.substr(prefix.size()) + "/fit").c_str());
    ASSERT_EQ(answer(fit).status, 200);
    EXPECT_EQ(fit->body.size(), sizes[i]);
    EXPECT_EQ(fit_crc16(fit->body), 0);
  }
  // PUT commits the transaction; with every exercise committed, a new transaction has nothing to
  // offer and answers 204.
  EXPECT_EQ(answer(c->Put(tx_path.c_str(), "", "")).status, 200);
  EXPECT_EQ(answer(c->Post("/v3/users/31/exercise-transactions", accept, "", "")).status, 204);

  // The journal saw the token request as sent, header order and all.
  std::istringstream lines(journal_->text());
  json token_line;
  // Keeps the last journal line whose target is the token route.
  for (std::string l; std::getline(lines, l);)
    if (json::parse(l)["target"] == "/v2/oauth2/token") token_line = json::parse(l);
  EXPECT_EQ(token_line["method"], "POST");
  EXPECT_EQ(token_line["body"], "grant_type=authorization_code&code=" + code);
  bool saw_basic = false;
  for (const auto& h : token_line["headers"])
    saw_basic |= h[0] == "Authorization" && h[1] == "Basic Y2lkOnNlYw==";
  EXPECT_TRUE(saw_basic) << token_line.dump();
}

TEST_F(EndToEnd, DroppedAndTruncatedAnswersFailTheClientOnceThenRecover) {
  start(R"({"users":[{"user_id":31,"token":"t","registered":true,"exercises":2}],
            "faults":[{"endpoint":"get_user","drop":true,"times":1},
                      {"endpoint":"create_transaction","truncate":true,"times":1}]})");
  // Each fault fires once: the first get_user is dropped and the first create_transaction cut
  // short, so each request fails once and its repeat reaches the service.
  auto c = client();
  c->set_bearer_token_auth("t");
  EXPECT_FALSE(c->Get("/v3/users/31")) << "dropped";
  const auto user = c->Get("/v3/users/31");
  ASSERT_TRUE(user) << httplib::to_string(user.error());
  EXPECT_EQ(user->status, 200);
  EXPECT_FALSE(c->Post("/v3/users/31/exercise-transactions", "", "")) << "truncated";
  const auto tx = c->Post("/v3/users/31/exercise-transactions", "", "");
  ASSERT_TRUE(tx) << httplib::to_string(tx.error());
  EXPECT_EQ(tx->status, 201);
}

TEST_F(EndToEnd, PlainHttpPortServesTheSameRoutes) {
  start(R"({"users":[{"user_id":31,"token":"t"}]})");
  // The HTTP port answers a user the scenario does not register with 204, as the HTTPS port would.
  httplib::Client plain("127.0.0.1", server_->http_port());
  plain.set_bearer_token_auth("t");
  const auto r = plain.Get("/v3/users/31");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 204);
  // The journal names the listener that served the request.
  EXPECT_NE(journal_->text().find(R"("listener":"http")"), std::string::npos);
}

// A plain socket to the HTTP port, so the test sees which answers share one connection.
class RawConnection {
 public:
  // A 5-second receive timeout keeps every recv on this socket from blocking forever when the
  // server stays silent.
  explicit RawConnection(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const timeval tv{5, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
      throw std::runtime_error("connect failed");
  }
  ~RawConnection() { ::close(fd_); }
  void send(const std::string& request) {
    // MSG_NOSIGNAL makes a send to a closed socket return an error instead of raising SIGPIPE.
    ASSERT_EQ(::send(fd_, request.data(), request.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(request.size()));
  }
  // The head of the next answer (these answers carry no body); empty when the server closed.
  std::string head() {
    std::string text;
    char c;
    while (text.find("\r\n\r\n") == std::string::npos && ::recv(fd_, &c, 1, 0) == 1) text += c;
    return text;
  }
  bool closed_by_server() {
    char c;
    // recv returns 0 only on an orderly close; data, an error or the timeout all give false.
    return ::recv(fd_, &c, 1, 0) == 0;
  }
  // Everything until the server closes (or 5 s of silence).
  std::string until_closed() {
    std::string text;
    char buf[4096];
    // Stops on close (0) or on an error, the receive timeout included.
    for (long n; (n = ::recv(fd_, buf, sizeof buf, 0)) > 0;) text.append(buf, static_cast<std::size_t>(n));
    return text;
  }

 private:
  int fd_;
};

TEST_F(EndToEnd, ConnectionStaysOpenForTheNextRequestUntilTheClientAsksToClose) {
  start(R"({"users":[{"user_id":31,"token":"t"}]})");
  RawConnection conn(server_->http_port());
  // The request head without its closing blank line, so a Connection header can be added before
  // it.
  const std::string get =
      "GET /v3/users/31 HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer t\r\n";
  // Two requests on one socket each get a 204 marked keep-alive, showing the connection stayed
  // open.
  for (int i = 0; i < 2; ++i) {
    conn.send(get + "\r\n");
    const std::string head = conn.head();
    EXPECT_EQ(head.rfind("HTTP/1.1 204 ", 0), 0u) << head;
    EXPECT_NE(head.find("Connection: keep-alive\r\n"), std::string::npos) << head;
  }
  conn.send(get + "Connection: close\r\n\r\n");
  const std::string last = conn.head();
  EXPECT_EQ(last.rfind("HTTP/1.1 204 ", 0), 0u) << last;
  EXPECT_NE(last.find("Connection: close\r\n"), std::string::npos) << last;
  EXPECT_TRUE(conn.closed_by_server());
  std::istringstream lines(journal_->text());
  std::string line;
  int requests = 0;
  while (std::getline(lines, line)) requests += line.find("/v3/users/31") != std::string::npos;
  EXPECT_EQ(requests, 3);
}

TEST_F(EndToEnd, BodyFramingsOnTheWire) {
  // Four get_user faults, used once each in order, all send the same 18-byte JSON body with a
  // different framing.
  start(R"({"users":[{"user_id":31,"token":"t"}],"faults":[
      {"endpoint":"get_user","status":200,"body":"{\"k\":\"0123456789\"}","framing":"chunked","times":1},
      {"endpoint":"get_user","status":200,"body":"{\"k\":\"0123456789\"}","framing":"chunked_cut","times":1},
      {"endpoint":"get_user","status":200,"body":"{\"k\":\"0123456789\"}","framing":"close","times":1},
      {"endpoint":"get_user","status":200,"body":"{\"k\":\"0123456789\"}","framing":"close_cut","times":1}]})");
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json;charset=UTF-8\r\n";
  // The chunk size 12 is hex for the 18-byte body; both cut framings stop after 9 body bytes,
  // {"k":"012.
  const std::string expected[] = {
      head + "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
             "12\r\n{\"k\":\"0123456789\"}\r\n0\r\n\r\n",
      head + "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n12\r\n{\"k\":\"012",
      head + "Connection: close\r\n\r\n{\"k\":\"0123456789\"}",
      head + "Connection: close\r\n\r\n{\"k\":\"012",
  };
  for (const auto& e : expected) {
    RawConnection conn(server_->http_port());
    // Keep-alive asked for: the close framings and the cut ones end the connection anyway.
    conn.send("GET /v3/users/31 HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer t\r\n" +
              std::string(&e == &expected[0] ? "Connection: close\r\n" : "") + "\r\n");
    EXPECT_EQ(conn.until_closed(), e);
  }
}

TEST_F(EndToEnd, WholeChunkedAndCloseDelimitedBodiesAreReadCutChunkedFails) {
  start(R"({"users":[{"user_id":31,"token":"t"}],"faults":[
      {"endpoint":"get_user","status":200,"body":"whole body","framing":"chunked","times":1},
      {"endpoint":"get_user","status":200,"body":"whole body","framing":"close","times":1},
      {"endpoint":"get_user","status":200,"body":"whole body","framing":"chunked_cut","times":1}]})");
  // The first two faults give complete bodies that the client reads; the third cuts a chunk short,
  // and that request fails.
  for (int i = 0; i < 2; ++i) {
    auto c = client();
    const auto r = c->Get("/v3/users/31");
    ASSERT_TRUE(r) << i << ": " << httplib::to_string(r.error());
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body, "whole body");
  }
  auto c = client();
  EXPECT_FALSE(c->Get("/v3/users/31")) << "a chunk cut short";
}

TEST_F(EndToEnd, StalledAndSilentAnswersDoNotHoldUpOtherConnections) {
  start(R"({"users":[{"user_id":31,"token":"t"}],"faults":[
      {"endpoint":"get_user","stall_body_ms":1500,"times":1},
      {"method":"GET","path":"/confirm/**","delay_ms":65000,"drop":true}]})");
  using clock = std::chrono::steady_clock;
  RawConnection silent(server_->http_port());
  // This fault holds the answer for 65 s and then drops it, so this connection stays silent for
  // the whole test.
  silent.send("GET /confirm/x HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");  // no answer for 65 s
  RawConnection stalled(server_->http_port());
  const auto t0 = clock::now();
  stalled.send("GET /v3/users/31 HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer t\r\n"
               "Connection: close\r\n\r\n");
  const std::string head = stalled.head();
  const auto head_after = clock::now() - t0;
  EXPECT_EQ(head.rfind("HTTP/1.1 204 ", 0), 0u) << head;
  // The stall holds only what follows the head: the 204 head arrives within a second.
  EXPECT_LT(head_after, std::chrono::milliseconds(1000));

  // Meanwhile another connection gets its answer at once.
  httplib::Client other("127.0.0.1", server_->http_port());
  other.set_bearer_token_auth("t");
  const auto t1 = clock::now();
  const auto r = other.Get("/v3/users/31");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 204);
  EXPECT_LT(clock::now() - t1, std::chrono::milliseconds(1000));

  EXPECT_EQ(stalled.until_closed(), "") << "a 204 has no body; the connection ends after the stall";
  // The connection closes only once the 1500 ms stall is over; 1400 ms leaves room for timing
  // slack.
  EXPECT_GE(clock::now() - t0, std::chrono::milliseconds(1400));
  // TearDown stops the server, which ends the 65-second silence at once.
}

TEST_F(EndToEnd, RedirectLeadsToTheElsewhereServerWhichJournalsWhatReachedIt) {
  start(R"({"users":[{"user_id":31,"token":"t"}],"faults":[
      {"endpoint":"get_user","redirect_to":"/landing?from=sim","times":1}]})");
  auto c = client();
  c->set_bearer_token_auth("t");
  const auto r = c->Get("/v3/users/31");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 302);
  const std::string location =
      "https://localhost:" + std::to_string(server_->elsewhere_port()) + "/landing?from=sim";
  // The Location joins the elsewhere server's base with the fault's redirect_to.
  EXPECT_EQ(r->get_header_value("Location"), location);

  // The elsewhere server speaks HTTPS with a certificate of the same CA.
  auto there = client("localhost", server_->elsewhere_port());
  const auto landed = there->Get("/landing?from=sim", {{"X-Probe", "1"}});
  ASSERT_TRUE(landed) << httplib::to_string(landed.error());
  EXPECT_EQ(landed->status, 200);
  EXPECT_EQ(landed->body, "elsewhere: GET /landing?from=sim\n");

  std::istringstream lines(journal_->text());
  std::vector<json> entries;
  for (std::string l; std::getline(lines, l);) entries.push_back(json::parse(l));
  // Two lines: the redirected request on https, and the follow-up on elsewhere, the only one with
  // a server field.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0]["listener"], "https");
  EXPECT_FALSE(entries[0].contains("server"));
  EXPECT_EQ(entries[1]["server"], "elsewhere");
  EXPECT_EQ(entries[1]["listener"], "elsewhere");
  EXPECT_EQ(entries[1]["target"], "/landing?from=sim");
  EXPECT_EQ(entries[1]["status"], 200);
  bool probe = false, authorization = false;
  for (const auto& h : entries[1]["headers"]) {
    probe |= h[0] == "X-Probe";
    authorization |= h[0] == "Authorization";
  }
  EXPECT_TRUE(probe);
  // The bearer token went only to the first client, and the journal lists the headers that reached
  // the elsewhere server, the X-Probe header but no Authorization.
  EXPECT_FALSE(authorization);
}

TEST_F(EndToEnd, CertificateForAnotherNameIsRefusedByAVerifyingClient) {
  // The refused handshake closes the connection under the client's write: a closed pipe must
  // be an error return here, not the end of the test process.
  std::signal(SIGPIPE, SIG_IGN);
  // A server certificate from the suite's CA naming only other.invalid.
  const TlsIdentity other = with_server_name(*identity_, "other.invalid");
  // Signed by the same CA, naming only other.invalid.
  BIO* bio = BIO_new_mem_buf(other.cert_pem.data(), static_cast<int>(other.cert_pem.size()));
  X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  bio = BIO_new_mem_buf(identity_->ca_pem.data(), static_cast<int>(identity_->ca_pem.size()));
  X509* ca = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  ASSERT_TRUE(cert && ca);
  // Checked directly first: the certificate verifies under the CA's key and matches only
  // other.invalid, so the failure below comes from the host name alone.
  EXPECT_EQ(X509_verify(cert, X509_get0_pubkey(ca)), 1);
  EXPECT_EQ(X509_check_host(cert, "other.invalid", 0, 0, nullptr), 1);
  EXPECT_EQ(X509_check_host(cert, "localhost", 0, 0, nullptr), 0);
  EXPECT_EQ(X509_check_ip_asc(cert, "127.0.0.1", 0), 0);
  X509_free(cert);
  X509_free(ca);

  // The server presents that certificate while the client still asks for localhost.
  start(R"({"users":[{"user_id":31,"token":"t"}]})", &other);
  auto c = client();
  const auto r = c->Get("/v3/users/31");
  ASSERT_FALSE(r);
  // The client reports the name mismatch as a server verification error.
  EXPECT_EQ(r.error(), httplib::Error::SSLServerVerification);
}

}  // namespace
}  // namespace flow_sim
