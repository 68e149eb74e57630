// Benchmark of the hop rule under random loss (not a test: it prints figures).
//
// Draws the echo results of whole runs at random and prints how often the
// suspect segment starts at the right hop, for the rule on single figures
// ("before": every path on its own, as the hop table showed it) and for the
// rule on pooled counts ("after": what a run does now).
//
// A run has six paths to six targets. The paths that pass the faulty router
// (6 for a fault near the customer, 4 or 2 for one inside a site) share
// every router up to their targets; the others share the routers before the
// fault and have their own after it. Every hop is pinged in every path that
// passes it, and each target is also pinged on its own with twice the hop
// count, as a run does. Loss is drawn per echo request: persisting loss from
// the faulty hop on, a reply limiter's 60 % on its own replies only, and the
// background loss on every echo request.
//
//   hopwise_classify_bench [RUNS]   (default 2000 runs per case and count)
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/classify.h"
#include "engine/evidence.h"
#include "probe/stats.h"
#include "text/i18n.h"

namespace {

constexpr int kPaths = 6;
constexpr double kLimiterLoss = 0.6;

struct Case {
  const char* name;
  int hops;          // hops per path, the target included
  int lossyHop;      // first hop of persisting loss, 0 for none
  double loss;       // its loss
  int through;       // paths that pass the faulty router (or the limiter)
  int limiterHop;    // a router that limits its replies, 0 for none
  double background;
};

struct Tally {
  int right = 0, lossyPaths = 0;     // lossy paths whose stretch starts at the faulty hop
  int quiet = 0, cleanPaths = 0;     // other paths without a culprit
  int silent = 0;                    // other paths without any loss finding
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

std::vector<diag::Sample> draw(std::mt19937_64& rng, int count, double loss, double rtt) {
  std::bernoulli_distribution lost(loss);
  std::vector<diag::Sample> out(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    out[static_cast<std::size_t>(i)].Seq = i + 1;
    if (lost(rng)) continue;
    out[static_cast<std::size_t>(i)].OK = true;
    out[static_cast<std::size_t>(i)].RTT = rtt;
  }
  return out;
}

void score(const Case& c, int p, const diag::Path& path, Tally& t) {
  const bool lossy = c.lossyHop && p < c.through;
  if (lossy) {
    ++t.lossyPaths;
    t.right += path.Culprit && path.Culprit->Hop == c.lossyHop;
    return;
  }
  ++t.cleanPaths;
  t.quiet += !path.Culprit;
  bool any = false;
  for (const diag::Finding& f : path.Findings) any |= f.Type == "REAL_LOSS" || f.Type == "ICMP_RATELIMIT";
  t.silent += !any;
}

void classify(diag::Path& path) {
  diag::HopClassification r = diag::ClassifyHops(path.Hops, "en");
  path.Findings = std::move(r.Findings);
  path.Culprit = std::move(r.Culprit);
}

// Every hop given all the echo results its address gave in the run, on every
// path, and its target's own ones when it is a target: a router judged on
// everything it answered.
void pool(const diag::List<diag::Result>& targets, diag::List<diag::Path>& paths) {
  std::map<std::string, std::vector<diag::Sample>> all;
  for (const diag::Path& p : paths) {
    for (const diag::Hop& h : p.Hops) all[h.IP].insert(all[h.IP].end(), h.Samples.begin(), h.Samples.end());
  }
  for (const diag::Result& r : targets) {
    all[r.target.IP].insert(all[r.target.IP].end(), r.ping.Samples.begin(), r.ping.Samples.end());
  }
  for (diag::Path& p : paths) {
    for (diag::Hop& h : p.Hops) {
      const diag::Ping pooled = diag::BuildPing(h.IP, all[h.IP]);
      h.LossPct = pooled.LossPct;
      h.AvgMs = pooled.AvgMs;
      h.JitterMs = pooled.JitterMs;
      h.RespondsICMP = pooled.Received > 0;
      h.Samples = pooled.Samples;
    }
  }
}

// One simulated run: scores the rule on single figures into `before` and the
// rule on pooled counts into `after`.
void simulate(const Case& c, int hopPackets, std::mt19937_64& rng, Tally& before, Tally& after) {
  diag::List<diag::Result> targets;
  diag::List<diag::Path> paths;
  for (int p = 0; p < kPaths; ++p) {
    diag::Path path;
    for (int h = 1; h <= c.hops; ++h) {
      diag::Hop hop;
      hop.Index = h;
      hop.IP = address(c, p, h);
      hop.HasData = true;
      const diag::Ping ping = diag::BuildPing(hop.IP, draw(rng, hopPackets, lossAt(c, p, h), 10.0 + h));
      hop.LossPct = ping.LossPct;
      hop.AvgMs = ping.AvgMs;
      hop.JitterMs = ping.JitterMs;
      hop.RespondsICMP = ping.Received > 0;
      hop.Samples = ping.Samples;
      path.Hops.push_back(hop);
    }
    diag::Result r;
    r.target.IP = address(c, p, c.hops);
    r.ping = diag::BuildPing(r.target.IP, draw(rng, 2 * hopPackets, lossAt(c, p, c.hops), 10.0 + c.hops));
    targets.push_back(r);
    paths.push_back(path);
  }

  for (int p = 0; p < kPaths; ++p) {
    diag::Path alone = paths[static_cast<std::size_t>(p)];
    for (diag::Hop& h : alone.Hops) h.Samples = {};
    classify(alone);
    score(c, p, alone, before);
  }
  pool(targets, paths);
  for (int p = 0; p < kPaths; ++p) {
    classify(paths[static_cast<std::size_t>(p)]);
    score(c, p, paths[static_cast<std::size_t>(p)], after);
  }
}

std::string fraction(int n, int of) {
  if (of == 0) return "    -";
  char buf[16];
  std::snprintf(buf, sizeof buf, "%5.2f", static_cast<double>(n) / of);
  return buf;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 2000;
  diag::SetLang("en");

  const double bgs[] = {0, 0.005};
  std::vector<Case> cases;
  for (double bg : bgs) {
    cases.push_back({"30% loss from hop 2 of 5", 5, 2, 0.30, 6, 0, bg});
    cases.push_back({"30% loss from hop 4 of 5", 5, 4, 0.30, 4, 0, bg});
    cases.push_back({"30% loss from hop 4 of 5", 5, 4, 0.30, 2, 0, bg});
    cases.push_back({"10% loss from hop 2 of 5", 5, 2, 0.10, 6, 0, bg});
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

  std::printf("%d runs of six paths per case and count; 'right' = the stretch starts at the faulty\n"
              "hop (paths through it), 'quiet' = no suspect segment (the other paths), 'silent' = no\n"
              "loss finding at all (clean runs, after only).\n\n", runs);
  std::printf("%-40s %-3s %-5s | %-17s | %-17s | %-17s | %-17s\n", "", "", "", "10 samples: right",
              "quiet  (silent)", "5 samples: right", "quiet  (silent)");
  std::printf("%-40s %-3s %-5s | %-17s | %-17s | %-17s | %-17s\n", "case", "via", "bg", " before  after",
              " before  after", " before  after", " before  after");
  std::mt19937_64 rng(20261215);
  for (const Case& c : cases) {
    std::string cols;
    const bool quietCase = c.lossyHop == 0 && c.limiterHop == 0;
    for (int n : {10, 5}) {
      Tally before, after;
      for (int r = 0; r < runs; ++r) simulate(c, n, rng, before, after);
      char buf[128];
      std::snprintf(buf, sizeof buf, " | %s  %s     | %s  %s %s", fraction(before.right, before.lossyPaths).c_str(),
                    fraction(after.right, after.lossyPaths).c_str(),
                    fraction(before.quiet, before.cleanPaths).c_str(),
                    fraction(after.quiet, after.cleanPaths).c_str(),
                    quietCase ? ("(" + fraction(after.silent, after.cleanPaths) + ")").c_str() : "       ");
      cols += buf;
    }
    std::printf("%-40s %-3d %-5.1f%s\n", c.name, c.through, c.background * 100, cols.c_str());
  }
  return 0;
}
