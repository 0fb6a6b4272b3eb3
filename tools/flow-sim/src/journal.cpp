/*
 * Turns each served request and the outcome of its answer into one JSON line. Every line is kept
 * in memory and, when a path was given, appended to the file and flushed. Journal::record holds a
 * mutex, so concurrent connections get distinct sequence numbers and their lines land in the same
 * order in memory and on disk; text() reads under the same lock.
 */
#include "journal.h"

#include <stdexcept>

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

namespace flow_sim {

using nlohmann::ordered_json;

namespace {

std::string base64(const std::string& bytes) {
  // EVP_EncodeBlock writes 4 characters for each started group of 3 bytes plus a terminating NUL,
  // hence the +1. It returns the length without the NUL, which the resize keeps. Example: 5 bytes
  // need 8 characters and a 9-byte buffer.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()),
                                static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

}  // namespace

std::string format_journal_line(const JournalEntry& entry) {
  // entry.request must point to a live Request; record passes the one it was given.
  const Request& r = *entry.request;
  const auto build = [&](bool body_as_text) {
    ordered_json line;
    line["seq"] = entry.seq;
    line["listener"] = entry.listener;
    line["method"] = r.method;
    line["target"] = r.target;
    line["version"] = r.version;
    ordered_json headers = ordered_json::array();
    for (const auto& [name, value] : r.headers)
      headers.push_back(ordered_json::array({name, value}));
    line["headers"] = headers;
    if (body_as_text)
      line["body"] = r.body;
    else
      line["body_base64"] = base64(r.body);
    line["status"] = entry.status;
    line["fault"] = entry.fault;
    if (!entry.server.empty()) line["server"] = entry.server;
    return line;
  };
  try {
    // The default dump throws type_error on invalid UTF-8 in any string, and that selects the
    // fallback below.
    return build(true).dump();
  } catch (const ordered_json::type_error&) {
    // Not UTF-8: the body travels as Base64, stray bytes elsewhere become U+FFFD.
    return build(false).dump(-1, ' ', false, ordered_json::error_handler_t::replace);
  }
}

Journal::Journal(const std::string& path) {
  if (path.empty()) return;
  file_.open(path, std::ios::binary | std::ios::app);
  if (!file_) throw std::runtime_error("cannot open journal " + path);
}

void Journal::record(const std::string& listener, const Request& request,
                     const Response& response, const std::string& server) {
  std::lock_guard lock(mutex_);
  // seq counts the lines of this object from 1. A journal file opened for appending keeps the
  // lines of earlier runs, which also started at 1.
  JournalEntry entry{lines_.size() + 1,
                     listener,
                     &request,
                     response.status,
                     response.delivery == Delivery::drop       ? "drop"
                     : response.delivery == Delivery::truncate ? "truncate"
                     : response.framing != Framing::length
                         ? std::string(framing_name(response.framing))
                         : "",
                     server};
  // A dropped answer never reached the client, so it is journaled with status 0 whatever status
  // the response held.
  if (response.delivery == Delivery::drop) entry.status = 0;
  lines_.push_back(format_journal_line(entry));
  if (file_.is_open()) {
    file_ << lines_.back() << '\n';
    file_.flush();
  }
}

std::string Journal::text() const {
  std::lock_guard lock(mutex_);
  std::string out;
  for (const auto& l : lines_) out += l + '\n';
  return out;
}

}  // namespace flow_sim
