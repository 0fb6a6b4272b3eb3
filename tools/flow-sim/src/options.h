// Command line of flow-sim.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace flow_sim {

struct Options {
  std::string scenario_file;
  std::string state_dir;
  std::string journal_file;
  std::string ready_file;
  int https_port = 0;
  int http_port = 0;
  int elsewhere_port = 0;
  std::string api_host;    // overrides the scenario's api_host
  std::string cert_name;   // serve a certificate for this name instead of localhost
  std::string write_fits;  // write the scenario's FIT files there and exit
  std::uint64_t seed = 1;
  bool verbose = false;
  bool help = false;
};

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

Options parse_options(const std::vector<std::string>& args);
std::string help_text();

}  // namespace flow_sim
