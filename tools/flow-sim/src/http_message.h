// Requests as they arrive on the wire and the answers the service gives to them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace flow_sim {

// Headers keep arrival order and the sender's spelling: the journal must show exactly what came.
using HeaderLines = std::vector<std::pair<std::string, std::string>>;

struct Request {
  std::string method;
  std::string target;   // path with query, undecoded
  std::string version;  // e.g. "HTTP/1.0"
  HeaderLines headers;
  std::string body;

  // First header of that name, compared without regard to case.
  std::optional<std::string> header(std::string_view name) const;
  std::string path() const;   // target without the query
  std::string query() const;  // what follows the first '?', undecoded
};

// What the connection does with an answer besides sending it.
enum class Delivery { normal, drop, truncate };

// How the body is delimited: Content-Length; chunked (whole, or cut inside a chunk and the
// connection closed); until the connection closes (whole, or half and closed abruptly).
enum class Framing { length, chunked, chunked_cut, close, close_cut };
std::optional<Framing> framing_from_name(std::string_view name);
std::string_view framing_name(Framing f);

struct Response {
  int status = 200;
  HeaderLines headers;
  std::string body;
  int delay_ms = 0;
  Delivery delivery = Delivery::normal;
  Framing framing = Framing::length;
  int stall_body_ms = 0;  // between the head and the body

  void set_header(std::string name, std::string value);
};

Response empty_response(int status);
Response json_response(int status, std::string body);
Response error_response(int status, std::string_view error);
std::string_view reason_phrase(int status);

// The head (status line, headers, Content-Length, Connection) of an answer: the connection
// stays open for the next request when keep_alive, else it is closed after this answer.
// Content-Length is the full body size even when the delivery will truncate it; the chunked
// framings send Transfer-Encoding: chunked instead, the close framings neither.
std::string serialize_head(const Response& response, bool keep_alive = false);

// The body as it goes on the wire after the head, per framing: complete, or cut short (the
// connection must close right after a cut one).
std::string serialize_body(const Response& response);
bool framing_keeps_connection(Framing f);

// Whether the client lets the connection stay open after this request (HTTP/1.1 unless it says
// "Connection: close").
bool wants_keep_alive(const Request& request);

// Incremental request reader: feed bytes as they come, ask whether a request is complete.
class RequestParser {
 public:
  enum class State { need_more, complete, error };

  static constexpr std::size_t max_head_bytes = 64 * 1024;
  static constexpr std::size_t max_body_bytes = 64 * 1024 * 1024;

  State feed(std::string_view bytes);
  State state() const { return state_; }
  const Request& request() const { return request_; }
  // Bytes after a complete request (a pipelined next one): not served on a kept connection.
  bool has_extra_bytes() const {
    return state_ == State::complete && buffer_.size() > body_length_;
  }
  // The status to answer with when state() is error (400, 413, 501).
  int error_status() const { return error_status_; }

 private:
  State parse_head(std::size_t head_end);
  State fail(int status);

  std::string buffer_;
  bool head_done_ = false;
  std::size_t body_length_ = 0;
  Request request_;
  State state_ = State::need_more;
  int error_status_ = 400;
};

std::string url_decode(std::string_view text);
// Pairs of a query or form body, decoded, in order.
std::vector<std::pair<std::string, std::string>> parse_form(std::string_view text);
std::optional<std::string> form_value(std::string_view text, std::string_view name);

}  // namespace flow_sim
