// flow-sim: serves the stand-in service until SIGTERM or SIGINT.
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include <nlohmann/json.hpp>

#include "fit_file.h"
#include "options.h"
#include "server.h"

using namespace flow_sim;

namespace {

// mkdtemp replaces the trailing XXXXXX in place with a unique suffix and creates the directory, so
// the returned string is the new directory's path.
std::string temporary_state_dir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "flow-sim-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create a state directory");
  return pattern;
}

// Writes PATH.tmp and then renames it over PATH, so a test polling for PATH sees either no file or
// the complete JSON line.
void write_ready_file(const std::string& path, const nlohmann::ordered_json& info) {
  const std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::trunc);
    out << info.dump() << '\n';
    if (!out) throw std::runtime_error("cannot write " + tmp);
  }
  std::filesystem::rename(tmp, path);
}

// Every exercise's FIT file of the scenario, as DIR/USER-EXERCISE.fit (exercises without a
// file are left out); prints one line per file.
int write_fits(const Options& options) {
  // Builds a ServiceState from the scenario and the seed only to read each user's exercises and
  // their FIT parameters; nothing is served in this mode.
  const Scenario scenario = options.scenario_file.empty()
                                ? default_scenario()
                                : load_scenario_file(options.scenario_file);
  const ServiceState state(scenario, options.seed, steady_clock_seconds());
  std::filesystem::create_directories(options.write_fits);
  int written = 0;
  for (const auto& user : scenario.users) {
    for (const auto& e : state.user(user.user_id)->exercises) {
      if (!e.has_fit) continue;
      const auto path = std::filesystem::path(options.write_fits) /
                        (std::to_string(user.user_id) + "-" + std::to_string(e.id) + ".fit");
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      // Each file is generated from the exercise id, the seed, its size and the scenario's FIT
      // shape; its hashed id is printed next to its path.
      out << make_fit_file(e.id, options.seed, e.fit_size, scenario.fit_shape);
      if (!out) throw std::runtime_error("cannot write " + path.string());
      std::cout << path.string() << " " << e.hashed_id << "\n";
      ++written;
    }
  }
  std::cout << "flow-sim: " << written << " FIT files in " << options.write_fits << std::endl;
  return 0;
}

int run(const Options& options) {
  // Signals are taken by sigwait below, never by a connection thread.
  // A client that gave up before a late answer must not end the stand-in: writing to its
  // closed connection fails instead of raising SIGPIPE (TLS writes go through write()).
  ::signal(SIGPIPE, SIG_IGN);
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  // The mask is set here, before the serving thread is created, because new threads inherit it.
  // Set later, a signal could land on a thread that never calls sigwait and take its default
  // action, ending the process.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  Scenario scenario = options.scenario_file.empty() ? default_scenario()
                                                    : load_scenario_file(options.scenario_file);
  // --api-host replaces the scenario's value before the scenario is moved into the simulator.
  if (!options.api_host.empty()) scenario.api_host = options.api_host;
  const std::string state_dir =
      options.state_dir.empty() ? temporary_state_dir() : options.state_dir;
  TlsIdentity identity = load_or_create_identity(state_dir);
  // --cert-name replaces the loaded identity with one for that name; the ca.pem and ca.der paths
  // reported below stay the same.
  if (!options.cert_name.empty()) identity = with_server_name(identity, options.cert_name);
  const std::string journal_path =
      options.journal_file.empty() ? (std::filesystem::path(state_dir) / "journal.jsonl").string()
                                   : options.journal_file;
  auto journal = std::make_shared<Journal>(journal_path);
  Simulator simulator(std::move(scenario), options.seed, steady_clock_seconds(), journal);
  Server server(simulator, identity, options.https_port, options.http_port, options.verbose,
                options.elsewhere_port);

  const auto abs = [](const std::filesystem::path& p) {
    return std::filesystem::absolute(p).string();
  };
  nlohmann::ordered_json info;
  // The ports are read from the server, not from the options, so a requested port of 0 is reported
  // as the port actually bound.
  info["https_port"] = server.https_port();
  info["http_port"] = server.http_port();
  info["elsewhere_https_port"] = server.elsewhere_port();
  info["state_dir"] = abs(state_dir);
  info["ca_pem"] = abs(std::filesystem::path(state_dir) / "ca.pem");
  info["ca_der"] = abs(std::filesystem::path(state_dir) / "ca.der");
  info["journal"] = abs(journal_path);
  info["pid"] = ::getpid();
  std::cout << "flow-sim: https://127.0.0.1:" << server.https_port()
            << "/ http://127.0.0.1:" << server.http_port() << "/ state " << abs(state_dir)
            << std::endl;

  // Both sockets already listen, so a client that reads the ready file can connect at once.
  if (!options.ready_file.empty()) write_ready_file(options.ready_file, info);
  // Serving runs on its own thread; the main thread stays free to wait for a signal, then calls
  // stop() and join().
  std::thread serving([&server] { server.run(); });
  int signal = 0;
  sigwait(&signals, &signal);
  server.stop();
  serving.join();
  // The ready file goes away only after serving has ended, so a later reader does not pick up
  // these ports.
  if (!options.ready_file.empty()) std::filesystem::remove(options.ready_file);
  return 0;
}

}  // namespace

// Exit status is 0 for help, a FIT export or a shutdown by signal, 2 for a bad command line, and 1
// for any other std::exception.
int main(int argc, char** argv) {
  try {
    const Options options = parse_options(std::vector<std::string>(argv + 1, argv + argc));
    if (options.help) {
      std::cout << help_text();
      return 0;
    }
    // --help wins over every other option, and --write-fits wins over serving.
    if (!options.write_fits.empty()) return write_fits(options);
    return run(options);
  } catch (const UsageError& e) {
    std::cerr << "flow-sim: " << e.what() << "\n(see flow-sim --help)\n";
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "flow-sim: " << e.what() << "\n";
    return 1;
  }
}
