/*
 * Tests the request journal. format_journal_line turns one exchange (sequence number, listener,
 * request, status, fault) into a single JSON object. Journal::record numbers each exchange from 1,
 * writes its line to a file straight away, and keeps the same text in memory for text().
 */
#include "journal.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

namespace flow_sim {
namespace {

// The headers mix lowercase and mixed case and one value contains a quote, so both order and
// escaping show in the output.
Request sample(std::string body) {
  Request r;
  r.method = "POST";
  r.target = "/v3/users?x=1";
  r.version = "HTTP/1.0";
  r.headers = {{"authorization", "Bearer t"}, {"Accept", "application/json"}, {"X", "a\"b"}};
  r.body = std::move(body);
  return r;
}

TEST(JournalLine, HoldsRequestInArrivalOrderWithBodyAsTextOrBase64) {
  const Request text = sample("{\"member-id\": \"{A}\"}\r\n");
  // Keys come out in a fixed order. Headers become an array of name/value pairs in arrival order
  // with their case unchanged, and a text body keeps its CR and LF as JSON escapes.
  EXPECT_EQ(format_journal_line({3, "https", &text, 200, "", ""}),
            R"({"seq":3,"listener":"https","method":"POST","target":"/v3/users?x=1",)"
            R"("version":"HTTP/1.0","headers":[["authorization","Bearer t"],)"
            R"(["Accept","application/json"],["X","a\"b"]],)"
            R"("body":"{\"member-id\": \"{A}\"}\r\n","status":200,"fault":""})");

  // A body containing a zero byte and a 0xff byte is not written as "body" but as "body_base64".
  const Request binary = sample(std::string("\x0e\x20\xff\x00", 4));
  const auto line = nlohmann::json::parse(format_journal_line({4, "http", &binary, 0, "drop", ""}));
  EXPECT_FALSE(line.contains("body"));
  EXPECT_EQ(line["body_base64"], "DiD/AA==");
  EXPECT_EQ(line["fault"], "drop");
  EXPECT_EQ(line["headers"][0][1], "Bearer t");
}

TEST(Journal, AppendsFlushedLinesAndNumbersThem) {
  // The process id in the name keeps concurrent test runs from sharing a file, and the file is
  // removed before and after the test.
  const auto path = std::filesystem::temp_directory_path() /
                    ("flow-sim-journal-" + std::to_string(::getpid()) + ".jsonl");
  std::filesystem::remove(path);
  Journal journal(path.string());
  Response dropped = empty_response(500);
  dropped.delivery = Delivery::drop;
  journal.record("https", sample("a"), empty_response(201));
  journal.record("http", sample("b"), dropped);

  // Read while the journal is still open: the lines must already be on disk.
  std::ifstream in(path);
  std::vector<nlohmann::ordered_json> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(nlohmann::ordered_json::parse(l));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["seq"], 1);
  EXPECT_EQ(lines[0]["status"], 201);
  EXPECT_EQ(lines[1]["seq"], 2);
  EXPECT_EQ(lines[1]["listener"], "http");
  // A dropped delivery is logged with status 0 and fault "drop", even though the response was
  // built as a 500.
  EXPECT_EQ(lines[1]["status"], 0) << "a dropped answer has no status";
  EXPECT_EQ(lines[1]["fault"], "drop");
  // ordered_json keeps key order, so re-dumping each parsed line must reproduce the journal's
  // in-memory text byte for byte.
  EXPECT_EQ(journal.text(), lines[0].dump() + "\n" + lines[1].dump() + "\n");
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace flow_sim
