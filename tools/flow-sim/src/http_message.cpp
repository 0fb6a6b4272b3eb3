/*
 * Parses HTTP/1.1 requests and writes responses for the simulator. RequestParser appends fed bytes
 * until a blank line ends the head, parses the request line and headers, then waits for
 * Content-Length body bytes. After the request completes or fails, the parser ignores any further
 * input. A response is written by serialize_head and then serialize_body, given the same Response:
 * its framing and delivery decide both the length headers and whether the body is sent whole,
 * chunked, cut short or delimited by closing the connection. Form helpers decode url-encoded query
 * and body text.
 */
#include "http_message.h"

#include <algorithm>
#include <cstdio>
#include <cctype>
#include <charconv>

namespace flow_sim {

namespace {

// Compares byte by byte with tolower applied to each byte as unsigned char, so only letter case is
// ignored. It is used for header names.
bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Strips spaces and tabs from both ends and also strips a trailing '\r'.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// Returns -1 for any character that is not a hex digit, which url_decode uses to reject an escape.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// The first header with that name, in arrival order, wins. Later duplicates are never returned.
std::optional<std::string> Request::header(std::string_view name) const {
  for (const auto& [n, v] : headers)
    if (iequals(n, name)) return v;
  return std::nullopt;
}

// When there is no '?', find returns npos and the whole target is returned.
std::string Request::path() const { return target.substr(0, target.find('?')); }

std::string Request::query() const {
  const auto q = target.find('?');
  return q == std::string::npos ? std::string() : target.substr(q + 1);
}

// Replaces the value of the first header whose name matches, keeping that header's position and
// original name case. Otherwise the header is appended.
void Response::set_header(std::string name, std::string value) {
  for (auto& [n, v] : headers)
    if (iequals(n, name)) {
      v = std::move(value);
      return;
    }
  headers.emplace_back(std::move(name), std::move(value));
}

Response empty_response(int status) {
  Response r;
  r.status = status;
  return r;
}

Response json_response(int status, std::string body) {
  Response r;
  r.status = status;
  r.body = std::move(body);
  r.set_header("Content-Type", "application/json;charset=UTF-8");
  return r;
}

// Only '"' and '\\' are escaped before the text goes into the JSON string: a"b becomes
// {"error":"a\"b"}.
Response error_response(int status, std::string_view error) {
  std::string escaped;
  for (char c : error) {
    if (c == '"' || c == '\\') escaped += '\\';
    escaped += c;
  }
  return json_response(status, "{\"error\":\"" + escaped + "\"}");
}

// Codes missing from this list, such as 418, get the generic phrase "Status".
std::string_view reason_phrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 204:
      return "No Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 409:
      return "Conflict";
    case 410:
      return "Gone";
    case 413:
      return "Payload Too Large";
    case 429:
      return "Too Many Requests";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    default:
      return "Status";
  }
}

// The framing decides the length header and the Connection header. With length, Content-Length
// gives the full body size even when delivery is truncate and serialize_body sends only half. With
// close or close_cut, no length header is written. With chunked_cut, the head says
// Transfer-Encoding: chunked and Connection: close, even if the caller asked for keep-alive.
std::string serialize_head(const Response& response, bool keep_alive) {
  std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " +
                     std::string(reason_phrase(response.status)) + "\r\n";
  for (const auto& [n, v] : response.headers) head += n + ": " + v + "\r\n";
  const bool chunked =
      response.framing == Framing::chunked || response.framing == Framing::chunked_cut;
  const bool until_close =
      response.framing == Framing::close || response.framing == Framing::close_cut;
  // Keep-alive survives only if the caller asked for it and the framing is length or chunked.
  if (!until_close) keep_alive = keep_alive && response.framing != Framing::chunked_cut;
  else keep_alive = false;
  // 204 and 304 carry no body and therefore no length.
  if (response.status == 204 || response.status == 304) {
  } else if (chunked) {
    head += "Transfer-Encoding: chunked\r\n";
  } else if (!until_close) {
    head += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
  }
  head += keep_alive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
  return head;
}

namespace {

// Writes lowercase hex with no leading zeros: 4096 becomes "1000", and 1808 becomes "710".
std::string hex(std::size_t n) {
  char buf[20];
  std::snprintf(buf, sizeof buf, "%zx", n);
  return buf;
}

}  // namespace

// Must agree with serialize_head for the same Response. For 204 and 304 both the body and its
// length header are omitted.
std::string serialize_body(const Response& response) {
  const std::string& body = response.body;
  if (response.status == 204 || response.status == 304) return {};
  switch (response.framing) {
    case Framing::length:
      // Truncation halves the body, rounding down: an 11-byte body sends 5 bytes.
      return response.delivery == Delivery::truncate ? body.substr(0, body.size() / 2) : body;
    case Framing::chunked: {
      std::string out;
      constexpr std::size_t chunk = 4096;
      // Writes 4096-byte chunks. A 10000-byte body becomes chunks of 1000, 1000 and 710 in hex,
      // followed by the terminating zero chunk. An empty body yields only "0\r\n\r\n".
      for (std::size_t at = 0; at < body.size(); at += chunk) {
        const std::size_t n = std::min(chunk, body.size() - at);
        out += hex(n) + "\r\n" + body.substr(at, n) + "\r\n";
      }
      return out + "0\r\n\r\n";
    }
    case Framing::chunked_cut: {
      // One chunk announces the whole body; half of it follows.
      const std::size_t n = std::max<std::size_t>(body.size(), 2);
      // The chunk is never completed and no terminator follows. A 10-byte body sends "a\r\n" and
      // then 5 bytes. An empty body announces 2 bytes and sends none.
      return hex(n) + "\r\n" + body.substr(0, n / 2);
    }
    case Framing::close:
      return body;
    case Framing::close_cut:
      return body.substr(0, body.size() / 2);
  }
  return body;
}

// Only these two framings deliver a complete, delimited body, so they are the only ones that let
// the connection be reused.
bool framing_keeps_connection(Framing f) {
  return f == Framing::length || f == Framing::chunked;
}

// Looks the name up through framing_name. An unknown name gives none.
std::optional<Framing> framing_from_name(std::string_view name) {
  for (Framing f : {Framing::length, Framing::chunked, Framing::chunked_cut, Framing::close,
                    Framing::close_cut})
    if (framing_name(f) == name) return f;
  return std::nullopt;
}

std::string_view framing_name(Framing f) {
  switch (f) {
    case Framing::length:
      return "length";
    case Framing::chunked:
      return "chunked";
    case Framing::chunked_cut:
      return "chunked_cut";
    case Framing::close:
      return "close";
    case Framing::close_cut:
      return "close_cut";
  }
  return "";
}

// HTTP/1.0 and every version other than HTTP/1.1 always close. A Connection value containing
// "close" in any letter case, such as "Keep-Alive, Close", also closes.
bool wants_keep_alive(const Request& request) {
  if (request.version != "HTTP/1.1") return false;
  const auto connection = request.header("Connection");
  if (!connection) return true;
  std::string lower;
  for (char c : *connection)
    lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.find("close") == std::string::npos;
}

// Records the status and latches the error state, which feed returns from then on.
RequestParser::State RequestParser::fail(int status) {
  error_status_ = status;
  return state_ = State::error;
}

RequestParser::State RequestParser::feed(std::string_view bytes) {
  // Once the request is complete or has failed, new bytes are neither stored nor parsed, so one
  // parser handles exactly one request.
  if (state_ != State::need_more) return state_;
  buffer_.append(bytes);
  if (!head_done_) {
    const auto end = buffer_.find("\r\n\r\n");
    if (end == std::string::npos) {
      // Until the blank line arrives, the whole buffer counts against the head limit. This stops a
      // head without an end from growing the buffer without bound.
      return buffer_.size() > max_head_bytes ? fail(413) : State::need_more;
    }
    if (end > max_head_bytes) return fail(413);
    if (parse_head(end) == State::error) return state_;
    head_done_ = true;
    // Removes the head and its CRLFCRLF, leaving any body bytes that were already received.
    buffer_.erase(0, end + 4);
  }
  // Only the first body_length_ bytes become the body. Any bytes beyond them stay in buffer_ and
  // are not returned.
  if (buffer_.size() >= body_length_) {
    request_.body = buffer_.substr(0, body_length_);
    return state_ = State::complete;
  }
  return State::need_more;
}

RequestParser::State RequestParser::parse_head(std::size_t head_end) {
  const std::string_view head(buffer_.data(), head_end);
  std::size_t pos = 0;
  std::vector<std::string_view> lines;
  // The `<=` is there so the last line is kept, because the head ends without a trailing CRLF. An
  // empty head yields a single empty line and then fails with 400.
  while (pos <= head.size()) {
    auto eol = head.find("\r\n", pos);
    if (eol == std::string_view::npos) eol = head.size();
    lines.push_back(head.substr(pos, eol - pos));
    pos = eol + 2;
  }
  // Tolerate blank lines before the request line, as servers commonly do.
  std::size_t first = 0;
  while (first < lines.size() && lines[first].empty()) ++first;
  if (first == lines.size()) return fail(400);

  const std::string_view start = lines[first];
  const auto sp1 = start.find(' ');
  const auto sp2 = start.rfind(' ');
  // The request line needs two spaces at different places. The target is everything between the
  // first and last space: "GET /a b HTTP/1.1" gives the target "/a b".
  if (sp1 == std::string_view::npos || sp2 == sp1) return fail(400);
  request_.method = std::string(start.substr(0, sp1));
  request_.target = std::string(start.substr(sp1 + 1, sp2 - sp1 - 1));
  request_.version = std::string(start.substr(sp2 + 1));
  if (request_.method.empty() || request_.target.empty() ||
      !request_.version.starts_with("HTTP/1."))
    return fail(400);

  for (std::size_t i = first + 1; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    // No line here is empty, because an empty line would itself have been the CRLFCRLF that ended
    // the head. A leading space or tab before any header is read is instead parsed as part of a
    // name.
    if ((line.front() == ' ' || line.front() == '\t') && !request_.headers.empty()) {
      // Folded continuation of the previous header.
      request_.headers.back().second += " " + std::string(trim(line));
      continue;
    }
    const auto colon = line.find(':');
    // The name is not trimmed, so "Host :" stores "Host " and header("Host") does not find it.
    if (colon == std::string_view::npos || colon == 0) return fail(400);
    request_.headers.emplace_back(std::string(line.substr(0, colon)),
                                  std::string(trim(line.substr(colon + 1))));
  }

  // Any Transfer-Encoding other than identity, in any case, is refused with 501, so chunked
  // request bodies are never read.
  if (const auto te = request_.header("Transfer-Encoding"); te && !iequals(*te, "identity"))
    return fail(501);
  if (const auto cl = request_.header("Content-Length")) {
    std::size_t n = 0;
    const auto* b = cl->data();
    const auto* e = b + cl->size();
    // The value must be digits only: "+5", "5,5" and values too large for size_t all fail with
    // 400.
    const auto [p, ec] = std::from_chars(b, e, n);
    if (ec != std::errc() || p != e) return fail(400);
    if (n > max_body_bytes) return fail(413);
    body_length_ = n;
  }
  return State::need_more;
}

// '+' becomes a space. An escape needs two hex digits inside the text, so "%zz" and a "%4" at the
// end are copied as they stand.
std::string url_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
               hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

// Splits on '&' before decoding, so an encoded "%26" stays inside its value. Empty items are
// skipped ("a=1&&b" gives a and b), an item without '=' gets an empty value, and only the first
// '=' splits: "a=b=c" gives a with the value "b=c".
std::vector<std::pair<std::string, std::string>> parse_form(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> out;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    auto amp = text.find('&', pos);
    if (amp == std::string_view::npos) amp = text.size();
    const auto item = text.substr(pos, amp - pos);
    if (!item.empty()) {
      const auto eq = item.find('=');
      if (eq == std::string_view::npos)
        out.emplace_back(url_decode(item), std::string());
      else
        out.emplace_back(url_decode(item.substr(0, eq)), url_decode(item.substr(eq + 1)));
    }
    pos = amp + 1;
  }
  return out;
}

// The whole text is parsed again on each call. The first pair with that name wins.
std::optional<std::string> form_value(std::string_view text, std::string_view name) {
  for (auto& [n, v] : parse_form(text))
    if (n == name) return v;
  return std::nullopt;
}

}  // namespace flow_sim
