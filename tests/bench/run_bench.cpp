// Benchmark of the diagnostic run's own overhead (not a test: it prints figures).
//
// A full default run (3 control targets, 6 datacenter targets, 6 paths of 10
// distinct hops) over fake probes that each take a fixed time T. The
// concurrency allows: phase 1 one T, phase 2 one T, and per path its trace's
// T plus the hop pings in waves of Parallel (8): ceil(10/8) = 2 waves. That is
// 2 + 6 x 3 = 20 T. The run should take no more than 5 % longer.
//
//   hopwise_run_bench [T_SECONDS]   (default 0.2)
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "engine/run.h"
#include "fakes/fake_probes.h"
#include "probe/command.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);  // this process only: the fake probes are children
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

std::string instantName(const std::string& ip) { return "bench-" + ip; }

// Wall time of one wave of `n` fake probes started together.
double waveTime(int n) {
  std::vector<std::thread> ts;
  const auto start = Clock::now();
  for (int i = 0; i < n; ++i) {
    ts.emplace_back([] { diag::runCommand("ping", {"-n", "-c", "1", "198.18.99.1"}, std::chrono::seconds(30)); });
  }
  for (auto& t : ts) t.join();
  return seconds(Clock::now() - start);
}

}  // namespace

int main(int argc, char** argv) {
  const double T = argc > 1 ? std::atof(argv[1]) : 0.2;
  constexpr int kHops = 10, kParallel = 8, kPaths = 6;

  hopwise_test::FakeProbes fakes;
  diag::ProbeEnv env;
  env.reverseLookup = instantName;
  char sleepText[32];
  std::snprintf(sleepText, sizeof sleepText, "%.3f", T);
  fakes.ping("default", hopwise_test::replyLines(20, 5, 60));
  fakes.set("ping", "default.sleep", sleepText);
  fakes.set("traceroute", "default.sleep", sleepText);

  std::vector<diag::Target> control, dc;
  for (int i = 1; i <= 3; ++i) control.push_back({"198.18.0." + std::to_string(i), "control", "C", "", false});
  for (int p = 1; p <= kPaths; ++p) {
    const std::string ip = "198.18.10." + std::to_string(p);
    dc.push_back({ip, p <= 4 ? "orlando" : "miami", "DC", "", true});
    std::vector<std::string> hops;
    for (int h = 1; h < kHops; ++h) hops.push_back("198.18." + std::to_string(20 + p) + "." + std::to_string(h));
    hops.push_back(ip);
    fakes.trace(ip, hopwise_test::traceLines(ip, hops));
  }

  // What the fake probes really cost here (shell start-up included) in waves
  // of the sizes this run has: 3 control pings, 6 target pings, and per path
  // one trace, then hop pings in waves of 8 and the rest.
  const int waves = (kHops + kParallel - 1) / kParallel;
  const int units = 2 + kPaths * (1 + waves);
  const double single = waveTime(1);
  const double wave = waveTime(kParallel);
  double realIdeal = waveTime(3) + waveTime(6);
  {
    double path = single;
    for (int left = kHops; left > 0; left -= kParallel) path += waveTime(std::min(left, kParallel));
    realIdeal += kPaths * path;
  }

  const double cpu0 = cpuSeconds();
  const auto start = Clock::now();
  const auto rep = diag::runWithTargets(diag::Options{}, nullptr, control, dc, env);
  const double wall = seconds(Clock::now() - start);
  const double cpu = cpuSeconds() - cpu0;

  int measuredHops = 0;
  for (const auto& p : rep->Paths) {
    for (const auto& h : p.Hops) measuredHops += h.HasData;
  }
  std::printf("probe time T            %.3f s (one fake alone %.3f s, a wave of %d %.3f s)\n", T,
              single, kParallel, wave);
  std::printf("run shape               3 + 6 targets, %d paths x %d hops (%d measured), parallel %d\n",
              kPaths, kHops, measuredHops, kParallel);
  std::printf("%-24s%.3f s\n", ("ideal (" + std::to_string(units) + " T)").c_str(), units * T);
  std::printf("ideal with real probes  %.3f s (the same waves of fakes, started by hand)\n", realIdeal);
  std::printf("measured wall time      %.3f s\n", wall);
  std::printf("ratio to ideal          %.3f (goal <= 1.05)\n", wall / (units * T));
  std::printf("ratio to real probes    %.3f (engine overhead %+.3f s)\n", wall / realIdeal, wall - realIdeal);
  std::printf("engine CPU time         %.3f s (children excluded)\n", cpu);
  return 0;
}
