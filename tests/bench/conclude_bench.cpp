// Benchmark of the conclusions under random loss (not a test: it prints
// figures).
//
// Draws whole runs at the schedule's counts and judges them with the real
// code: the confirmation plans (engine/confirm.h), the pooling and the hop
// rule (PoolAndClassify) and Conclude. Only the probes are drawn instead of
// sent. A run has three public targets, four Orlando and two Miami targets,
// and six paths `gw, isp1, isp2, transit1, transit2, target`: the first
// three hops shared by all paths, the transit hops by the paths of one site.
// Loss is drawn per echo request: a background on every one, and the case's
// fault on the echo requests that cross it.
//
// Per case it prints the share of runs with a false statement, with the
// fault named, with an undecided answer (INFO, LOW), and the seconds the
// confirmation adds after phase 3 (mean and largest; modelled as ping takes
// them: 0.25 s between requests, and up to 1 s of waiting when one is lost).
// "before" judges the figures alone at the old counts (10 / 5 per public
// target), as the rules were written.
//
//   hopwise_conclude_bench [RUNS] [FAULT_BACKGROUND_PERCENT]   (default 2000, 0)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "engine/classify.h"
#include "engine/conclude.h"
#include "engine/confirm.h"
#include "engine/evidence.h"
#include "probe/stats.h"
#include "report/codes.h"
#include "text/i18n.h"

namespace {

using diag::Report;

enum class Kind { Healthy, Customer, Site, Resolver, Address };

struct Case {
  std::string name;
  Kind kind;
  double background = 0;
  double customer = 0;    // at the customer's gateway: everything past hop 1
  int site = -1;          // 0 Orlando, 1 Miami: everything past the shared hops
  double siteLoss = 0;
  double resolver = 0;    // the first public target
  int address = -1;       // one datacenter target (index in the table)
  double addressLoss = 0;
};

struct Schedule {
  const char* name;
  int64_t packets, hopPackets;
};

enum class Mode { Before, Plain, Confirmed };

// Addresses: public targets p0..p2, Orlando o0..o3, Miami m0..m1, routers.
const char* kControl[] = {"198.18.30.1", "198.18.30.2", "198.18.30.3"};
const char* kTargets[] = {"198.18.40.1", "198.18.40.2", "198.18.40.3",
                          "198.18.40.4", "198.18.50.1", "198.18.50.2"};
int siteOf(int target) { return target < 4 ? 0 : 1; }

struct Drawn {
  std::mt19937_64 rng{20261215};

  diag::Ping ping(const std::string& ip, int64_t count, double loss) {
    std::bernoulli_distribution lost(loss);
    std::vector<diag::Sample> out(static_cast<std::size_t>(count));
    for (diag::Sample& s : out) {
      if (lost(rng)) continue;
      s.OK = true;
      s.RTT = 20;
      s.TTL = 57;
    }
    return diag::BuildPing(ip, std::move(out));
  }
};

double keep(double loss) { return 1 - loss; }

// Loss of one echo request to a public target (`control`) or a datacenter
// target or router of a site.
double controlLoss(const Case& c, int i) {
  double k = keep(c.background) * keep(c.customer);
  if (i == 0) k *= keep(c.resolver);
  return 1 - k;
}
// hop: 0 gw, 1-2 shared, 3-4 the site's transit, 5 the target.
double pathLoss(const Case& c, int target, int hop) {
  double k = keep(c.background);
  if (hop >= 1) k *= keep(c.customer);
  if (hop >= 3 && siteOf(target) == c.site) k *= keep(c.siteLoss);
  if (hop == 5 && target == c.address) k *= keep(c.addressLoss);
  return 1 - k;
}

std::string hopAddress(int target, int hop) {
  static const char* shared[] = {"198.18.1.1", "198.18.2.1", "198.18.2.2"};
  if (hop < 3) return shared[hop];
  if (hop == 5) return kTargets[target];
  return std::string(siteOf(target) == 0 ? "198.18.4." : "198.18.5.") + std::to_string(hop);
}

// Sends a confirmation round: draws the echo requests, joins them, spends
// the budget. Returns the round's seconds.
double confirm(Report& r, const diag::ConfirmPlan& plan, int64_t echoes, diag::ConfirmBudget& budget,
               const Case& c, Drawn& d) {
  double seconds = 0;
  auto one = [&](diag::Result& res, int64_t& left, double loss) {
    const int64_t n = std::min(echoes, left);
    if (n <= 0) return;
    left -= n;
    const diag::Ping more = d.ping(res.target.IP, n, loss);
    diag::JoinEchoes(res.ping, more);
    seconds = std::max(seconds, static_cast<double>(n - 1) * 0.25 + (more.Received < n ? 1.0 : 0.05));
  };
  for (std::size_t i : plan.Control) one(r.Control[i], budget.Control[i], controlLoss(c, static_cast<int>(i)));
  for (std::size_t i : plan.Targets) one(r.Targets[i], budget.Targets[i], pathLoss(c, static_cast<int>(i), 5));
  return seconds;
}

struct Outcome {
  Report report;
  double added = 0;
};

Outcome simulate(const Case& c, const Schedule& s, Mode mode, Drawn& d) {
  Outcome out;
  Report& r = out.report;
  r.Language = "en";
  const int64_t firstHalf = s.packets / 2;
  const int64_t control = mode == Mode::Before ? firstHalf : s.packets;
  for (int i = 0; i < 3; ++i) {
    diag::Result res;
    res.target = {kControl[i], diag::kSiteControl, "", "", false};
    res.ping = d.ping(kControl[i], control, controlLoss(c, i));
    r.Control.push_back(res);
  }
  for (int t = 0; t < 6; ++t) {
    diag::Result res;
    res.target = {kTargets[t], siteOf(t) == 0 ? diag::kSiteOrlando : diag::kSiteMiami, "", "", true};
    res.ping = d.ping(kTargets[t], s.packets, pathLoss(c, t, 5));
    r.Targets.push_back(res);
  }

  diag::ConfirmBudget budget = diag::FullBudget(r);
  if (mode == Mode::Confirmed) {
    diag::ConfirmPlan plan = diag::PlanBeforePaths(r, s.hopPackets, budget);
    for (int round = 0; round < diag::kBesideRounds && !plan.empty(); ++round) {
      confirm(r, plan, diag::kBesideEchoes, budget, c, d);  // beside the paths: no added time
      plan = diag::PlanBeforePaths(r, s.hopPackets, budget);
    }
  }

  for (int t = 0; t < 6; ++t) {
    diag::Path p;
    p.Target = kTargets[t];
    p.Site = r.Targets[static_cast<std::size_t>(t)].target.Site;
    for (int h = 0; h < 6; ++h) {
      diag::Hop hop;
      hop.Index = h + 1;
      hop.IP = hopAddress(t, h);
      const diag::Ping ping = d.ping(hop.IP, s.hopPackets, pathLoss(c, t, h));
      hop.HasData = true;
      hop.LossPct = ping.LossPct;
      hop.AvgMs = ping.AvgMs;
      hop.RespondsICMP = ping.Received > 0;
      hop.Samples = ping.Samples;
      p.Hops.push_back(hop);
    }
    r.Paths.push_back(p);
  }

  if (mode == Mode::Confirmed) {
    const diag::ConfirmPlan after = diag::PlanAfterPaths(r, budget);
    if (!after.empty()) out.added = confirm(r, after, diag::kAfterEchoes, budget, c, d);
  }
  if (mode == Mode::Before) {
    // The hops pooled as before; the targets judged on their own figures.
    const diag::List<diag::Result> own = r.Targets;
    diag::PoolAndClassify(r);
    r.Targets = own;
    for (diag::List<diag::Result>* group : {&r.Control, &r.Targets}) {
      for (diag::Result& res : *group) res.ping.Samples = diag::List<diag::Sample>();
    }
  } else {
    diag::PoolAndClassify(r);
  }
  diag::Conclude(r);
  return out;
}

// What the conclusions say, read from their levels and titles.
struct Said {
  bool lineBad = false, lineHealthy = false, lineUndecided = false, oneService = false;
  int siteNamed = -1;  // a site named alone (isolated, or not yet pinned on it)
  bool isolated = false;  // ... and called isolated
  bool sitesBoth = false, sitesUndecided = false, segment = false, alarm = false;
};

Said read(const Report& r) {
  const diag::TextsIn t("en");
  Said s;
  for (const diag::Conclusion& c : r.Conclusions) {
    if (c.Level == diag::kWarning || c.Level == diag::kCritical) s.alarm = true;
    if (c.Title == t("c.ctrl.bad.title")) s.lineBad = true;
    if (c.Title == t("c.ctrl.ok.title")) s.lineHealthy = true;
    if (c.Title == t("c.ctrl.one.title")) s.oneService = s.lineHealthy = true;
    if (c.Title == t("c.ctrl.unsure.title")) s.lineUndecided = true;
    if (c.Title == t("c.site.both.title")) s.sitesBoth = true;
    if (c.Title == t("c.site.unsure.title")) s.sitesUndecided = true;
    for (int site = 0; site < 2; ++site) {
      const char* name = site == 0 ? "ORLANDO" : "MIAMI";
      if (c.Title == t("c.site.one.title", name)) s.isolated = true;
      if (c.Title == t("c.site.one.title", name) || c.Title == t("c.site.unclear.title", name)) {
        s.siteNamed = site;
      }
    }
    if (c.Title.rfind("Path to ", 0) == 0) s.segment = true;
  }
  return s;
}

struct Tally {
  int runs = 0, falseStatement = 0, named = 0, undecided = 0;
  double addedSum = 0, addedMax = 0;
};

void score(const Case& c, const Outcome& o, Tally& t) {
  const Said s = read(o.report);
  ++t.runs;
  t.addedSum += o.added;
  t.addedMax = std::max(t.addedMax, o.added);
  switch (c.kind) {
    case Kind::Healthy:
      t.falseStatement += s.alarm;
      t.undecided += s.lineUndecided || s.sitesUndecided;
      break;
    case Kind::Customer:
      // "Healthy" while the line loses, or a site called isolated (a site
      // with loss "not yet pinned on it" is true); the line named means the
      // control group blamed it.
      t.falseStatement += s.lineHealthy || s.isolated;
      t.named += s.lineBad;
      t.undecided += s.lineUndecided;
      break;
    case Kind::Site:
    case Kind::Address: {
      const int want = c.kind == Kind::Site ? c.site : siteOf(c.address);
      t.falseStatement += (s.siteNamed >= 0 && s.siteNamed != want) || s.lineBad;
      t.named += s.siteNamed == want;
      t.undecided += s.sitesUndecided;
      break;
    }
    case Kind::Resolver:
      t.falseStatement += s.lineBad;
      t.named += s.oneService;
      t.undecided += s.lineUndecided;
      break;
  }
}

std::vector<Case> cases(double faultBackground) {
  std::vector<Case> v;
  for (double bg : {0.0, 0.003, 0.01}) {
    char name[64];
    std::snprintf(name, sizeof name, "healthy, %.1f%% background", bg * 100);
    v.push_back({name, Kind::Healthy, bg});
  }
  for (double p : {0.05, 0.10, 0.30}) {
    Case c{"customer's side " + std::to_string(static_cast<int>(p * 100)) + "%", Kind::Customer, faultBackground};
    c.customer = p;
    v.push_back(c);
  }
  for (int site : {0, 1}) {
    for (double p : {0.05, 0.10, 0.30}) {
      Case c{std::string(site == 0 ? "way to Orlando " : "way to Miami ") +
                 std::to_string(static_cast<int>(p * 100)) + "%",
             Kind::Site, faultBackground};
      c.site = site;
      c.siteLoss = p;
      v.push_back(c);
    }
  }
  Case resolver{"one public resolver 30%", Kind::Resolver, faultBackground};
  resolver.resolver = 0.30;
  v.push_back(resolver);
  for (int address : {0, 4}) {
    Case c{std::string("one ") + (address == 0 ? "Orlando" : "Miami") + " address 30%", Kind::Address,
           faultBackground};
    c.address = address;
    c.addressLoss = 0.30;
    v.push_back(c);
  }
  return v;
}

std::string pct(int n, int of) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%5.1f", of ? 100.0 * n / of : 0.0);
  return buf;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 2000;
  const double faultBackground = argc > 2 ? std::atof(argv[2]) / 100 : 0;
  const Schedule schedules[] = {{"full", 20, 10}, {"quick", 10, 5}};
  const struct {
    Mode mode;
    const char* name;
  } modes[] = {{Mode::Before, "before"}, {Mode::Plain, "no conf."}, {Mode::Confirmed, "confirmed"}};

  std::printf("%d runs per cell; fault cases over %.1f%% background. Shares of runs in %%:\n"
              "false = a false statement (healthy line: any alarm; customer's side: its line called\n"
              "healthy or a site called isolated; a site: the other site named or the line blamed;\n"
              "one resolver: the line blamed); named = the fault named; undec = undecided (INFO,\n"
              "LOW); added = seconds the confirmation adds after phase 3, mean and largest.\n\n",
              runs, faultBackground * 100);
  std::printf("%-28s %-5s |", "case", "");
  for (const auto& m : modes) std::printf(" %-33s|", m.name);
  std::printf("\n%-28s %-5s |", "", "");
  for (std::size_t i = 0; i < 3; ++i) {
    std::printf(" %5s %5s %5s %s|", "false", "named", "undec", i == 2 ? "added m/max" : "           ");
  }
  std::printf("\n");

  Drawn d;
  for (const Case& c : cases(faultBackground)) {
    for (const Schedule& s : schedules) {
      std::printf("%-28s %-5s |", c.name.c_str(), s.name);
      for (const auto& m : modes) {
        Tally t;
        for (int i = 0; i < runs; ++i) score(c, simulate(c, s, m.mode, d), t);
        const bool namedApplies = c.kind != Kind::Healthy;
        std::printf(" %s %s %s ", pct(t.falseStatement, t.runs).c_str(),
                    namedApplies ? pct(t.named, t.runs).c_str() : "    -", pct(t.undecided, t.runs).c_str());
        if (m.mode == Mode::Confirmed) {
          std::printf("%4.2f/%4.2f|", t.addedSum / t.runs, t.addedMax);
        } else {
          std::printf("          |");
        }
      }
      std::printf("\n");
      std::fflush(stdout);
    }
  }
  return 0;
}
