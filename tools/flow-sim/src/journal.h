// The journal: one JSON line per request, flushed at once so tests can read it while we run.
#pragma once

#include <cstdint>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "http_message.h"

namespace flow_sim {

struct JournalEntry {
  std::uint64_t seq = 0;
  std::string listener;  // "https" or "http"
  const Request* request = nullptr;
  int status = 0;
  std::string fault;   // "", "drop", "truncate" or a framing other than "length"
  std::string server;  // "" for the sim itself, "elsewhere" for the second server
};

// {"seq":1,"listener":"https","method":"POST","target":"/v3/users","version":"HTTP/1.0",
//  "headers":[["Authorization","Bearer x"],...],"body":"..." | "body_base64":"...",
//  "status":200,"fault":""[,"server":"elsewhere"]} — the body is a string when it is valid UTF-8, else Base64.
std::string format_journal_line(const JournalEntry& entry);

class Journal {
 public:
  // An empty path keeps the journal in memory only.
  explicit Journal(const std::string& path);

  void record(const std::string& listener, const Request& request, const Response& response,
              const std::string& server = "");
  std::string text() const;  // every line so far

 private:
  mutable std::mutex mutex_;
  std::ofstream file_;
  std::vector<std::string> lines_;
};

}  // namespace flow_sim
