// Not a test: what the light monitor costs, running for real with the
// system's ping. It pings only loopback or lab (198.18.0.0/15) addresses and
// refuses any other; run it where nothing leaves the machine, e.g.
//
//   unshare -n sh -c 'ip link set lo up && build/tests/hopwise_watch_monitor_bench 60'
//
// Prints the rounds, the echoes a second and the CPU of the process and its
// ping children, as a share of one core.
#include <sys/resource.h>

#include <arpa/inet.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "engine/watch_monitor.h"

namespace {

bool safe(const std::string& ip) {
  in_addr a{};
  if (inet_pton(AF_INET, ip.c_str(), &a) != 1) return false;
  const uint32_t h = ntohl(a.s_addr);
  return (h >> 24) == 127 || (h >> 17) == (0xC612u >> 1);  // 127/8, 198.18/15
}

double cpuSeconds(int who) {
  rusage u{};
  getrusage(who, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
  diag::MonitorConfig config;
  // The built-in shape: three public services, four Orlando and two Miami
  // addresses, and the router, all on loopback.
  const char* sites[] = {"control", "control", "control", "orlando", "orlando", "orlando", "orlando", "miami", "miami"};
  for (int i = 0; i < 9; ++i) {
    diag::Target t;
    t.IP = "127.0.0." + std::to_string(i + 2);
    t.Site = sites[i];
    (i < 3 ? config.Control : config.Datacenter).push_back(t);
  }
  config.Gateway = "127.0.0.1";
  for (const auto& t : diag::WatchTargets(config.Control, config.Datacenter, config.Gateway)) {
    if (!safe(t.IP)) {
      std::fprintf(stderr, "refusing %s: only loopback and 198.18.0.0/15\n", t.IP.c_str());
      return 2;
    }
  }
  std::mutex mu;
  int64_t rounds = 0, echoes = 0, lost = 0;
  diag::WatchMonitor monitor;
  const double cpu0 = cpuSeconds(RUSAGE_SELF) + cpuSeconds(RUSAGE_CHILDREN);
  const auto t0 = std::chrono::steady_clock::now();
  monitor.start(config, [&](const diag::WatchRound& r) {
    std::lock_guard<std::mutex> lock(mu);
    ++rounds;
    for (const auto& g : r.Groups) echoes += g.Sent, lost += g.Lost;
  });
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  monitor.stop();
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const double self = cpuSeconds(RUSAGE_SELF), children = cpuSeconds(RUSAGE_CHILDREN);
  const double cpu = self + children - cpu0;
  std::printf("monitor for %.1f s: %lld rounds, %.2f echoes a second (limit 8), %lld lost\n", wall,
              static_cast<long long>(rounds), static_cast<double>(echoes) / wall, static_cast<long long>(lost));
  std::printf("CPU: %.2f%% of one core (the program %.2f s, its ping children %.2f s)\n", 100 * cpu / wall, self,
              children);
}
