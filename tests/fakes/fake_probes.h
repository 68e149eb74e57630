// Test helper: puts the fake probe programs of this folder first on PATH
// and gives them a scenario folder of recorded outputs. Nothing a test runs
// through it can reach the real programs or the network.
#pragma once

#include <sched.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "probe/probe_env.h"
#include "report/report.h"

#ifndef HOPWISE_TEST_DIR
#error "HOPWISE_TEST_DIR must name the tests folder"
#endif

namespace hopwise_test {

// Three control and six datacenter targets on lab addresses (four at
// "orlando", two at "miami"), shaped like the built-in tables.
inline std::vector<diag::Target> labControlTargets() {
  return {{"198.18.0.1", "control", "C1", "", false},
          {"198.18.0.2", "control", "C2", "", false},
          {"198.18.0.3", "control", "C3", "", false}};
}
inline std::vector<diag::Target> labDatacenterTargets() {
  std::vector<diag::Target> t;
  for (int i = 1; i <= 6; ++i) {
    t.push_back({"198.18.10." + std::to_string(i), i <= 4 ? "orlando" : "miami",
                 "DC" + std::to_string(i), "", true});
  }
  return t;
}


inline std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A recorded output of the real programs (tests/fixtures/probe/NAME). A name
// that is not there throws, which fails the test that asked: read as an empty
// output it would pass for a program that printed nothing.
inline std::string fixture(const std::string& name) {
  const std::filesystem::path path = std::filesystem::path(HOPWISE_TEST_DIR) / "fixtures" / "probe" / name;
  if (!std::filesystem::is_regular_file(path)) throw std::runtime_error("no probe fixture " + path.string());
  return readFile(path);
}

// n reply lines in the form of iputils ping.
inline std::string replyLines(int n, double rtt, int ttl, const std::string& from = "198.18.0.1") {
  std::string out = "PING " + from + " (" + from + ") 56(84) bytes of data.\n";
  for (int i = 1; i <= n; ++i) {
    out += "64 bytes from " + from + ": icmp_seq=" + std::to_string(i) +
           " ttl=" + std::to_string(ttl) + " time=" + std::to_string(rtt) + " ms\n";
  }
  return out;
}

// A traceroute listing of the given hop addresses ("" prints a '*' hop).
inline std::string traceLines(const std::string& target, const std::vector<std::string>& hops) {
  std::string out = "traceroute to " + target + " (" + target + "), 30 hops max, 60 byte packets\n";
  for (std::size_t i = 0; i < hops.size(); ++i) {
    out += " " + std::to_string(i + 1) + "  " + (hops[i].empty() ? "* *" : hops[i] + "  1.000 ms  1.100 ms") + "\n";
  }
  return out;
}

// Cuts the test process off any network when it may (root): a probe that
// somehow escaped the fakes would find no route, and lookups fail at once.
inline void isolateNetwork() {
  static const bool done = [] {
    if (geteuid() == 0) (void)unshare(CLONE_NEWNET);
    return true;
  }();
  (void)done;
}

class FakeProbes {
 public:
  FakeProbes() {
    isolateNetwork();
    static int serial = 0;
    dir_ = std::filesystem::temp_directory_path() /
           ("hopwise-fakes-" + std::to_string(getpid()) + "-" + std::to_string(++serial));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "ping");
    std::filesystem::create_directories(dir_ / "traceroute");
    const char* path = getenv("PATH");
    oldPath_ = path ? path : "";
    const std::string fakes = std::string(HOPWISE_TEST_DIR) + "/fakes";
    setenv("PATH", (fakes + ":" + oldPath_).c_str(), 1);
    setenv("HOPWISE_FAKE_DIR", dir_.c_str(), 1);
  }
  ~FakeProbes() {
    setenv("PATH", oldPath_.c_str(), 1);
    unsetenv("HOPWISE_FAKE_DIR");
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  FakeProbes(const FakeProbes&) = delete;
  FakeProbes& operator=(const FakeProbes&) = delete;

  // prog is "ping", "traceroute", "tracepath" or "inetutils-traceroute"; name
  // is an address or "default", with an optional suffix (".sleep", ".hang",
  // ".exit", ".retry"), or "version" for what -V prints.
  void set(const std::string& prog, const std::string& name, const std::string& content) {
    std::filesystem::create_directories(dir_ / prog);
    std::ofstream(dir_ / prog / name, std::ios::binary) << content;
  }
  void ping(const std::string& addr, const std::string& output) { set("ping", addr, output); }
  void trace(const std::string& addr, const std::string& output) { set("traceroute", addr, output); }
  // A long-lived ping for the address (or "default"): the fake's ".stream"
  // settings, as `rtt=12.5 lost="3 5"`.
  void stream(const std::string& addr, const std::string& settings) { set("ping", addr + ".stream", settings); }

  // From now on only these fakes are on PATH, beside the few tools they run
  // on: any other probe program is not installed.
  void keepOnly(const std::vector<std::string>& programs) {
    const std::filesystem::path bin = dir_ / "bin";
    std::filesystem::remove_all(bin);
    std::filesystem::create_directories(bin);
    for (const std::string& p : programs) {
      std::filesystem::create_symlink(std::string(HOPWISE_TEST_DIR) + "/fakes/fake_probe", bin / p);
    }
    for (const char* tool : {"bash", "cat", "sleep", "flock"}) {
      for (const char* folder : {"/usr/bin/", "/bin/"}) {
        if (access((std::string(folder) + tool).c_str(), X_OK) == 0) {
          std::filesystem::create_symlink(std::string(folder) + tool, bin / tool);
          break;
        }
      }
    }
    setenv("PATH", bin.c_str(), 1);
  }

  // From now on the fakes log their calls and how many run at once.
  void recordCalls() { std::filesystem::create_directories(dir_ / "state"); }
  int maxRunning() const { return std::atoi(readFile(dir_ / "state" / "max").c_str()); }
  std::vector<std::string> calls() const { return lines(dir_ / "state" / "calls"); }
  // With recordCalls: the process ids of the long-lived pings started, and
  // every request they sent, as "ADDRESS SEQ".
  std::vector<int> streamPids() const {
    std::vector<int> out;
    std::istringstream in(readFile(dir_ / "state" / "streams"));
    for (int pid; in >> pid;) out.push_back(pid);
    return out;
  }
  std::vector<std::string> echoes() const { return lines(dir_ / "state" / "echoes"); }
  // The calls of one address (the fake's arguments end with it).
  std::size_t callsOf(const std::string& addr) const {
    const std::vector<std::string> all = calls();
    return static_cast<std::size_t>(std::count_if(all.begin(), all.end(), [&](const std::string& c) {
      return c.size() > addr.size() && c.compare(c.size() - addr.size() - 1, std::string::npos, " " + addr) == 0;
    }));
  }
  const std::filesystem::path& dir() const { return dir_; }

  // The program's probe environment, except that a probe this scenario makes
  // hang (its address's ".hang" file, or "default.hang" for any address but
  // the loopback, as the fake itself picks them) is killed after `hangLimit`
  // instead of the program's 15 s or more. Every other probe keeps its full
  // limit, so a busy machine cannot turn a slow answer into a time-out. The
  // files are looked at when each probe starts.
  diag::ProbeEnv env(std::chrono::nanoseconds hangLimit = std::chrono::milliseconds(300)) const {
    diag::ProbeEnv env;
    env.limit = [dir = dir_, hangLimit](std::string_view tool, const std::string& ip,
                                        std::chrono::nanoseconds limit) {
      const std::filesystem::path base = dir / std::string(tool);
      const bool hangs = std::filesystem::exists(base / (ip + ".hang")) ||
                         (ip != "127.0.0.1" && std::filesystem::exists(base / "default.hang"));
      return hangs ? std::min(limit, hangLimit) : limit;
    };
    return env;
  }

 private:
  static std::vector<std::string> lines(const std::filesystem::path& p) {
    std::vector<std::string> out;
    std::istringstream in(readFile(p));
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }

  std::filesystem::path dir_;
  std::string oldPath_;
};

}  // namespace hopwise_test
