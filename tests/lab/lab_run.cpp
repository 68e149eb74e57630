// Lab driver: runs one diagnosis over explicit lab addresses with the real
// ping and traceroute and prints the report's JSON form on stdout.
//
//   hopwise_lab_run [--packets N] [--hop-packets N] [--max-ttl N] [--timeout-ms N]
//                   [--quick 1] --control IP[,IP...] --target IP:SITE[,IP:SITE...]
//
// Meant to run inside the lab's client namespace only (see lab_test.py).
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/run.h"
#include "report/json.h"

namespace {

std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::stringstream in(s);
  std::string item;
  while (std::getline(in, item, sep)) {
    if (!item.empty()) out.push_back(item);
  }
  return out;
}

int usage() {
  std::cerr << "usage: hopwise_lab_run [--packets N] [--hop-packets N] [--max-ttl N] "
               "[--timeout-ms N] [--quick 1] --control IP[,IP...] --target IP:SITE[,IP:SITE...]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  diag::Options opt;
  std::vector<diag::Target> control, targets;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i], val = argv[i + 1];
    if (key == "--packets") {
      opt.Packets = std::atoll(val.c_str());
    } else if (key == "--hop-packets") {
      opt.HopPackets = std::atoll(val.c_str());
    } else if (key == "--max-ttl") {
      opt.MaxTTL = std::atoll(val.c_str());
    } else if (key == "--timeout-ms") {
      opt.Timeout = std::chrono::milliseconds(std::atoll(val.c_str()));
    } else if (key == "--quick") {
      opt.Quick = val == "1";
    } else if (key == "--control") {
      for (const auto& ip : split(val, ',')) control.push_back({ip, "control", "lab " + ip, "", false});
    } else if (key == "--target") {
      for (const auto& item : split(val, ',')) {
        const auto parts = split(item, ':');
        if (parts.size() != 2) return usage();
        targets.push_back({parts[0], parts[1], "lab " + parts[0], "", true});
      }
    } else {
      return usage();
    }
  }
  if (argc % 2 == 0 || targets.empty()) return usage();

  auto report = diag::runWithTargets(
      opt,
      [](int phase, int total, int done, const std::string&, const std::string& line) {
        std::cerr << "[" << phase << " " << done << "/" << total << "] " << line << "\n";
      },
      control, targets, diag::ProbeEnv{});
  std::string json;
  if (auto err = diag::EncodeReportJSON(*report, json)) {
    std::cerr << "encoding failed: " << err->message << "\n";
    return 1;
  }
  std::cout << json << "\n";
  return 0;
}
