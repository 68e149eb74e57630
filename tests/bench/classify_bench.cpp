// Benchmark of the hop rule under random loss (not a test: it prints figures).
//
// Draws the echo results of whole runs at random, as a run schedules them,
// and prints how often the hop rule names the right hop and where its
// suspect stretch starts.
//
// A run has six paths to six targets. The paths that pass the faulty router
// (6 for a fault near the customer, 4 or 2 for one inside a site) share
// every router up to their targets; the others share the routers before the
// fault and have their own after it. Every distinct router is pinged once,
// in one series of HopPackets echo requests for each path that shows it;
// every target has one series of Packets + HopPackets (its own pings and
// those it answers as its path's last hop; Packets is twice HopPackets in
// both schedules). Loss is drawn per echo request: persisting loss from the
// faulty hop on, a reply limiter's 60 % on its own replies only, and the
// background loss on every echo request.
//
// On the paths through the fault it counts: `hop`, the culprit is the faulty
// hop; `at`, the stretch starts at the hop just before it (the faulty link
// and nothing else before it); `early`, it starts further back, still
// holding the faulty link (`first`: from the path's first hop, however far
// the fault); `miss`, there is a culprit whose stretch does not hold the
// faulty link. Per run, `run` counts the runs in which at least one path's
// stretch starts just before the fault, `none` those in which no path
// through it has a suspect segment. On the other paths, `quiet`: no suspect
// segment.
//
//   hopwise_classify_bench [RUNS]   (default 2000 runs per case and schedule)
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/classify.h"
#include "probe/stats.h"
#include "text/i18n.h"

namespace {

constexpr int kPaths = 6;
constexpr double kLimiterLoss = 0.6;

struct Case {
  const char* name;
  int hops;        // hops per path, the target included
  int lossyHop;    // first hop of persisting loss, 0 for none
  double loss;     // its loss
  int through;     // paths that pass the faulty router (or the limiter)
  int limiterHop;  // a router that limits its replies, 0 for none
  double background;
};

struct Tally {
  int lossyPaths = 0, hop = 0, at = 0, early = 0, miss = 0, first = 0;
  int runs = 0, runAt = 0, runNone = 0;
  int cleanPaths = 0, quiet = 0;
};

// Address of hop h (from 1) on path p.
std::string address(const Case& c, int p, int h) {
  if (h == c.hops) return "t" + std::to_string(p);
  const int fault = c.lossyHop ? c.lossyHop : c.limiterHop;
  const int split = (c.through == kPaths || fault == 0) ? c.hops : fault;
  if (h < split) return "c" + std::to_string(h);
  return (p < c.through ? "a" : "b") + std::to_string(h);
}

double lossAt(const Case& c, int p, int h) {
  const bool faulty = p < c.through;
  double keep = 1 - c.background;
  if (faulty && c.lossyHop && h >= c.lossyHop) keep *= 1 - c.loss;
  const bool limiter = c.limiterHop == h && (faulty || address(c, p, h)[0] == 'c');
  if (limiter) keep *= 1 - kLimiterLoss;
  return 1 - keep;
}

std::vector<diag::Sample> draw(std::mt19937_64& rng, int64_t count, double loss, double rtt) {
  std::bernoulli_distribution lost(loss);
  std::vector<diag::Sample> out(static_cast<std::size_t>(count));
  for (int64_t i = 0; i < count; ++i) {
    diag::Sample& s = out[static_cast<std::size_t>(i)];
    s.Seq = i + 1;
    if (lost(rng)) continue;
    s.OK = true;
    s.RTT = rtt;
  }
  return out;
}

// Scores one path; returns whether its stretch starts just before the fault.
// `named` tells whether a path through the fault has a suspect segment.
bool score(const Case& c, int p, const diag::Path& path, Tally& t, bool& named) {
  const bool lossy = c.lossyHop && p < c.through;
  if (!lossy) {
    ++t.cleanPaths;
    t.quiet += !path.Culprit;
    return false;
  }
  ++t.lossyPaths;
  if (!path.Culprit) return false;
  named = true;
  t.hop += path.Culprit->Hop == c.lossyHop;
  int start = 0;  // the hop the stretch starts at, 0 for none
  for (const diag::Hop& h : path.Hops) {
    if (h.IP == path.Culprit->Previous) start = static_cast<int>(h.Index);
  }
  const bool holds = start < c.lossyHop && path.Culprit->Hop >= c.lossyHop;
  const bool at = holds && start == c.lossyHop - 1;
  t.at += at;
  t.early += holds && !at;
  t.first += holds && !at && start == 1;
  t.miss += !holds;
  return at;
}

// One simulated run: one series per distinct router, one per target, the
// paths assembled from them and classified.
void simulate(const Case& c, int64_t hopPackets, std::mt19937_64& rng, Tally& t) {
  std::map<std::string, std::pair<int, double>> shown;  // address -> paths showing it, its loss
  for (int p = 0; p < kPaths; ++p) {
    for (int h = 1; h <= c.hops; ++h) {
      auto& [paths, loss] = shown[address(c, p, h)];
      ++paths;
      loss = lossAt(c, p, h);
    }
  }
  std::map<std::string, diag::Ping> series;
  for (const auto& [ip, s] : shown) {
    const bool target = ip[0] == 't';
    const int64_t n = target ? 3 * hopPackets : hopPackets * s.first;
    series[ip] = diag::BuildPing(ip, draw(rng, n, s.second, 10.0 + static_cast<double>(ip.size())));
  }
  ++t.runs;
  bool anyAt = false, named = false;
  for (int p = 0; p < kPaths; ++p) {
    diag::Path path;
    for (int h = 1; h <= c.hops; ++h) {
      const diag::Ping& ping = series[address(c, p, h)];
      diag::Hop hop;
      hop.Index = h;
      hop.IP = ping.IP;
      hop.HasData = true;
      hop.LossPct = ping.LossPct;
      hop.AvgMs = ping.AvgMs;
      hop.JitterMs = ping.JitterMs;
      hop.RespondsICMP = ping.Received > 0;
      hop.Samples = ping.Samples;
      path.Hops.push_back(hop);
    }
    diag::ClassifyPath(path, "en");
    anyAt |= score(c, p, path, t, named);
  }
  t.runAt += anyAt;
  t.runNone += !named;
}

std::string fraction(int n, int of) {
  if (of == 0) return "    -";
  char buf[16];
  std::snprintf(buf, sizeof buf, "%5.3f", static_cast<double>(n) / of);
  return buf;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 2000;
  diag::SetLang("en");

  const double bgs[] = {0, 0.005};
  std::vector<Case> cases;
  for (double bg : bgs) {
    cases.push_back({"10% loss from hop 2 of 3", 3, 2, 0.10, 6, 0, bg});
    cases.push_back({"10% loss from hop 2 of 5", 5, 2, 0.10, 6, 0, bg});
    cases.push_back({"10% loss from hop 2 of 6", 6, 2, 0.10, 6, 0, bg});
    cases.push_back({"5% loss from hop 2 of 6", 6, 2, 0.05, 6, 0, bg});
    cases.push_back({"30% loss from hop 2 of 5", 5, 2, 0.30, 6, 0, bg});
    cases.push_back({"10% loss from hop 3 of 5", 5, 3, 0.10, 6, 0, bg});
    cases.push_back({"10% loss from hop 3 of 5", 5, 3, 0.10, 4, 0, bg});
    cases.push_back({"10% loss from hop 4 of 6", 6, 4, 0.10, 4, 0, bg});
    cases.push_back({"30% loss from hop 4 of 5", 5, 4, 0.30, 4, 0, bg});
    cases.push_back({"30% loss from hop 4 of 5", 5, 4, 0.30, 2, 0, bg});
    cases.push_back({"20% loss from hop 3 of 12", 12, 3, 0.20, 6, 0, bg});
    cases.push_back({"5% loss from hop 6 of 12", 12, 6, 0.05, 4, 0, bg});
    cases.push_back({"limiter at hop 2, 30% from hop 4 of 5", 5, 4, 0.30, 4, 2, bg});
    cases.push_back({"limiter at hop 3, 20% from hop 7 of 12", 12, 7, 0.20, 2, 3, bg});
    cases.push_back({"limiter at hop 2 of 5", 5, 0, 0, 6, 2, bg});
    cases.push_back({"limiter at hop 4 of 5", 5, 0, 0, 4, 4, bg});
    cases.push_back({"limiter at hop 6 of 12", 12, 0, 0, 2, 6, bg});
    cases.push_back({"clean, 5 hops", 5, 0, 0, 6, 0, bg});
    cases.push_back({"clean, 12 hops", 12, 0, 0, 6, 0, bg});
  }

  std::printf(
      "%d runs of six paths per case and schedule (full: 10 echo requests per router and path,\n"
      "quick: 5). Paths through the fault: hop = the culprit is the faulty hop; at = the stretch\n"
      "starts just before it; early = further back, still holding the faulty link; first = from\n"
      "the first hop, however far the fault; miss = a stretch without the faulty link. run =\n"
      "runs with a path whose stretch starts just before the fault; none = runs without a suspect\n"
      "segment on those paths. quiet = the other paths without a suspect segment.\n\n",
      runs);
  std::printf("%-40s %-3s %-4s | %-47s | %-47s\n", "", "", "", "full", "quick");
  std::printf("%-40s %-3s %-4s | %-47s | %-47s\n", "case", "via", "bg",
              "  hop    at early  miss first   run  none quiet",
              "  hop    at early  miss first   run  none quiet");
  std::mt19937_64 rng(20261215);
  for (const Case& c : cases) {
    std::string cols;
    for (int64_t n : {10, 5}) {
      Tally t;
      for (int r = 0; r < runs; ++r) simulate(c, n, rng, t);
      const bool lossy = c.lossyHop != 0;
      const auto lossyFraction = [&](int k) { return lossy ? fraction(k, t.lossyPaths) : "    -"; };
      cols += " | " + lossyFraction(t.hop) + " " + lossyFraction(t.at) + " " + lossyFraction(t.early) + " " +
              lossyFraction(t.miss) + " " + lossyFraction(t.first) + " " +
              (lossy ? fraction(t.runAt, t.runs) : "    -") + " " +
              (lossy ? fraction(t.runNone, t.runs) : "    -") + " " + fraction(t.quiet, t.cleanPaths);
    }
    std::printf("%-40s %-3d %-4.1f%s\n", c.name, c.through, c.background * 100, cols.c_str());
  }
  return 0;
}
