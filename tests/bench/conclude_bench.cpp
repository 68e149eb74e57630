// Benchmark of the conclusions under random loss and moments of darkness
// (not a test: it prints figures).
//
// Draws whole runs as the program schedules them, each echo request at its
// moment, and judges them with the real code: the line's outages, the paths
// assembled and classified, the confirmation plans and Conclude. Only the
// probes are drawn instead of sent. A run has three public targets, four
// Orlando and two Miami targets, and six paths `gw, isp1, isp2, transit1,
// transit2, target`: the first three hops shared by all paths, the transit
// hops by the paths of one site. Loss is drawn per echo request: a
// background on every one, and the case's fault on the echo requests that
// cross it. Each case is also drawn with the customer's line dark for 2 s or
// 5 s from a uniformly random moment of the main round, and dark for half a
// second every 5 s.
//
// Per case it prints the share of runs with a false statement, with the
// fault named, with an undecided answer (INFO, LOW), with the line's outage
// named, and the seconds added after the main round (mean and largest;
// modelled as ping takes them: 0.25 s between requests, and up to 1 s of
// waiting when the last one is lost).
//
//   hopwise_conclude_bench [RUNS] [FAULT_BACKGROUND_PERCENT] [ROWS]   (default 2000, 0)
//
// ROWS, when given, keeps only the rows whose case, schedule or darkness
// contains it ("every 5 s", "quick").
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/classify.h"
#include "engine/conclude.h"
#include "engine/confirm.h"
#include "engine/evidence.h"
#include "engine/outage.h"
#include "engine/path_survey.h"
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

// Moments the customer's line carries nothing: none, one outage of a length
// at a uniformly random moment of the main round, or half a second every 5 s.
enum class Dark { None, Outage2, Outage5, Flap };

// Addresses: public targets p0..p2, Orlando o0..o3, Miami m0..m1, routers.
const char* kControl[] = {"198.18.30.1", "198.18.30.2", "198.18.30.3"};
const char* kTargets[] = {"198.18.40.1", "198.18.40.2", "198.18.40.3",
                          "198.18.40.4", "198.18.50.1", "198.18.50.2"};
int siteOf(int target) { return target < 4 ? 0 : 1; }

constexpr int64_t kIntervalMs = 250;
constexpr int64_t kRttMs = 20;
constexpr int64_t kWaitMs = 1000;  // ping's wait for the last reply when it is lost

struct Darkness {
  std::vector<std::pair<int64_t, int64_t>> windows;  // [from, to) in ms after the start
  bool covers(int64_t sentMs) const {
    for (const auto& [from, to] : windows) {
      if (sentMs + kRttMs >= from && sentMs < to) return true;  // sent into it, or its reply was
    }
    return false;
  }
};

struct Drawn {
  std::mt19937_64 rng{20261215};
  int64_t darkened = 0;  // echo requests the darkness took in this run

  // A series of `count` echo requests from `startMs`, each lost with `loss`
  // or when the line is dark; returns its samples and when it ended.
  std::vector<diag::Sample> series(int64_t count, double loss, int64_t startMs, const Darkness& dark,
                                   int64_t* endMs = nullptr) {
    std::bernoulli_distribution lost(loss);
    std::vector<diag::Sample> out(static_cast<std::size_t>(count));
    for (int64_t k = 0; k < count; ++k) {
      diag::Sample& s = out[static_cast<std::size_t>(k)];
      s.Seq = k + 1;
      s.SentMs = startMs + k * kIntervalMs;
      const bool inDark = dark.covers(s.SentMs);
      darkened += inDark;
      if (lost(rng) || inDark) continue;
      s.OK = true;
      s.RTT = kRttMs;
      s.TTL = 57;
    }
    if (endMs) *endMs = startMs + (count - 1) * kIntervalMs + (out.back().OK ? kRttMs : kWaitMs);
    return out;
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

// One round to every target from `startMs`, joined into their series;
// returns when it ended.
int64_t round(Report& r, int64_t count, int64_t startMs, const Case& c, const Darkness& dark, Drawn& d) {
  int64_t end = startMs;
  int i = 0;
  for (diag::List<diag::Result>* group : {&r.Control, &r.Targets}) {
    for (std::size_t k = 0; k < group->size(); ++k, ++i) {
      diag::Result& res = (*group)[k];
      const double loss = group == &r.Control ? controlLoss(c, static_cast<int>(k))
                                              : pathLoss(c, static_cast<int>(k), 5);
      int64_t ended = 0;
      const diag::Ping more = diag::BuildPing(res.target.IP, d.series(count, loss, startMs + 3 * i, dark, &ended));
      diag::JoinEchoes(res.ping, more);
      end = std::max(end, ended);
    }
  }
  return end;
}

// A round of `count` beside work that ends at `workEndMs`, as the run's
// roundBeside sends it: the round, given its time at ping's pace, then beat
// rounds of kBeatEchoes to every target while the work is still out, each
// given its time too. Returns when the work and the last round had ended.
constexpr int64_t kBeatEchoes = 4;
int64_t roundBeside(Report& r, int64_t count, int64_t startMs, int64_t workEndMs, const Case& c,
                    const Darkness& dark, Drawn& d) {
  int64_t previous = round(r, count, startMs, c, dark, d);  // when the last round sent ended
  int64_t allEnded = previous;
  int64_t now = startMs + count * kIntervalMs;
  if (workEndMs <= now) return std::max(previous, workEndMs);
  for (;;) {
    const int64_t beatEnded = round(r, kBeatEchoes, now, c, dark, d);
    allEnded = std::max(allEnded, beatEnded);
    const int64_t paced = now + kBeatEchoes * kIntervalMs;
    if (workEndMs <= paced) return std::max(allEnded, workEndMs);
    // Two rounds out at most: the next waits for the one before this beat.
    now = std::max(paced, previous);
    previous = beatEnded;
  }
}

struct Outcome {
  Report report;
  double added = 0;  // seconds after the main round: the measuring again and the confirmation
  bool dark = false;  // the line's darkness took echo requests of the run
};

// A run as the program schedules it: every target at once in one main round
// (its own echo requests and those it would answer as its path's last hop),
// each router once beside it, with beat rounds to every target until the
// last router's series has ended; one round again after an outage, with its
// beats; then up to two confirmation rounds while a group cannot decide.
// "added" counts from the end of the main round's beats. Judged by the real
// code: the outages, the paths assembled and classified, the plans, Conclude.
Outcome simulate(const Case& c, const Schedule& s, Dark darkKind, Drawn& d) {
  Outcome out;
  Report& r = out.report;
  r.Language = "en";
  r.StartLocal = "2027-01-01 19:00:00";
  const int64_t mainCount = s.packets + s.hopPackets;
  const int64_t mainMs = mainCount * kIntervalMs;

  Darkness dark;
  if (darkKind == Dark::Outage2 || darkKind == Dark::Outage5) {
    const int64_t len = darkKind == Dark::Outage2 ? 2000 : 5000;
    // While echoes are sent: an outage after the last echo of a run is one
    // no run could see.
    const int64_t at = std::uniform_int_distribution<int64_t>(0, mainMs - 2 * kIntervalMs)(d.rng);
    dark.windows.push_back({at, at + len});
  } else if (darkKind == Dark::Flap) {
    const int64_t phase = std::uniform_int_distribution<int64_t>(0, 4999)(d.rng);
    for (int64_t at = phase - 5000; at < 60000; at += 5000) dark.windows.push_back({at, at + 500});
  }
  d.darkened = 0;

  for (int i = 0; i < 3; ++i) {
    diag::Result res;
    res.target = {kControl[i], diag::kSiteControl, "", "", false};
    res.ping.IP = kControl[i];
    r.Control.push_back(res);
  }
  for (int t = 0; t < 6; ++t) {
    diag::Result res;
    res.target = {kTargets[t], siteOf(t) == 0 ? diag::kSiteOrlando : diag::kSiteMiami, "", "", true};
    res.ping.IP = kTargets[t];
    r.Targets.push_back(res);
  }

  // The paths and their routers beside the main round, each router one
  // series as long as the paths that show it would have given it; beat
  // rounds keep every group measured until the last of them has ended.
  diag::PathSurvey survey;
  std::map<std::string, std::pair<int, double>> routers;  // address -> paths, loss
  for (int t = 0; t < 6; ++t) {
    survey.Traced.push_back(r.Targets[static_cast<std::size_t>(t)].target);
    diag::TraceRecord rec;
    for (int h = 0; h < 6; ++h) {
      rec.Hops.push_back(hopAddress(t, h));
      if (h < 5) routers[hopAddress(t, h)] = {routers[hopAddress(t, h)].first + 1, pathLoss(c, t, h)};
    }
    survey.Traces.push_back(rec);
  }
  int64_t pathsEnd = 0;
  for (const auto& [ip, shown] : routers) {
    const int64_t n = s.hopPackets * shown.first;
    int64_t ended = 0;
    survey.Echoes[ip] = d.series(n, shown.second, 50, dark, &ended);
    pathsEnd = std::max(pathsEnd, ended);
  }
  const int64_t mainEnd = roundBeside(r, mainCount, 0, pathsEnd, c, dark, d);

  int64_t now = mainEnd;
  for (int again = 0; again < 2; ++again) {
    std::vector<diag::Outage> outages = diag::FindOutages(r);
    const std::optional<diag::Outage> open = diag::DarkAtTheEnd(r);
    if (outages.empty() && !open) break;
    if (open) outages.push_back(*open);
    const auto covered = [&](const std::vector<diag::Sample>& samples) {
      return static_cast<int64_t>(std::count_if(samples.begin(), samples.end(), [&](const diag::Sample& x) {
        return diag::InOutage(x.SentMs, outages);
      }));
    };
    int64_t most = 0;
    for (const diag::List<diag::Result>* group : {&r.Control, &r.Targets}) {
      for (const diag::Result& res : *group) most = std::max(most, covered(res.ping.Samples.vec()));
    }
    const int64_t fresh = open ? 16 : std::min<int64_t>(most, 16);
    if (fresh <= 0) break;
    int64_t routersEnd = now;
    for (auto& [ip, samples] : survey.Echoes) {
      const int64_t n = covered(samples);
      if (n == 0) continue;
      int64_t ended = 0;
      const std::vector<diag::Sample> more =
          d.series(std::min(n, fresh), routers[ip].second, now + 50, dark, &ended);
      samples.insert(samples.end(), more.begin(), more.end());
      routersEnd = std::max(routersEnd, ended);
    }
    now = roundBeside(r, fresh, now, routersEnd, c, dark, d);
    if (!open) break;
  }

  const auto assemble = [&] {
    r.Paths = diag::AssemblePaths(survey, r.Targets, diag::FindOutages(r), "en");
    diag::ClassifyPaths(r);
  };
  diag::ConfirmBudget budget = diag::FullBudget(r);
  for (int k = 0; k < diag::kConfirmRounds; ++k) {
    assemble();
    const diag::ConfirmPlan plan = diag::PlanAfterPaths(r, budget);
    const int64_t n = std::min(diag::kConfirmRoundEchoes, diag::LeastLeft(budget));
    if (plan.empty() || n <= 0) break;
    now = round(r, n, now, c, dark, d);
    diag::Spend(budget, n);
  }
  assemble();
  diag::Conclude(r);
  out.added = static_cast<double>(now - mainEnd) / 1000;
  out.dark = d.darkened > 0;  // the line's darkness took echo requests: a run could see it
  return out;
}

// What the conclusions say, read from their levels and titles.
struct Said {
  bool lineBad = false, lineHealthy = false, lineUndecided = false, oneService = false;
  int siteNamed = -1;  // a site named alone (isolated, or not yet pinned on it)
  bool isolated = false;  // ... and called isolated
  bool sitesBoth = false, sitesUndecided = false, segment = false, alarm = false;
  bool outage = false;  // the line's outage named
  bool transit = false;  // a suspect stretch past the customer's own side (hop 4 on)
};

Said read(const Report& r) {
  const diag::TextsIn t("en");
  Said s;
  for (const diag::Conclusion& c : r.Conclusions) {
    if (c.Title == t("c.outage.title")) {
      s.outage = true;
      continue;
    }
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
  for (const diag::Path& p : r.Paths) {
    if (p.Culprit && p.Culprit->Hop >= 4) s.transit = true;
  }
  return s;
}

struct Tally {
  int runs = 0, falseStatement = 0, named = 0, undecided = 0, outages = 0;
  double addedSum = 0, addedMax = 0;
};

void score(const Case& c, const Outcome& o, Tally& t) {
  const Said s = read(o.report);
  ++t.runs;
  t.addedSum += o.added;
  t.addedMax = std::max(t.addedMax, o.added);
  t.outages += s.outage;
  const int want = c.kind == Kind::Site ? c.site : c.kind == Kind::Address ? siteOf(c.address) : -1;
  if (o.dark) {
    // The line went dark, which is the line's: it is not healthy. On a
    // healthy line nothing else may be blamed: no site, no stretch of the
    // paths, no public resolver; otherwise the case's own rules hold, the
    // line blamed for what its outage did included.
    bool wrong = s.lineHealthy;
    switch (c.kind) {
      case Kind::Healthy:
        wrong = wrong || s.siteNamed >= 0 || s.transit || s.oneService;
        break;
      case Kind::Customer:
        wrong = wrong || s.isolated;
        t.named += s.lineBad;
        break;
      case Kind::Site:
      case Kind::Address:
        wrong = wrong || (s.siteNamed >= 0 && s.siteNamed != want);
        t.named += s.siteNamed == want;
        break;
      case Kind::Resolver:
        // The one service's own loss is named rightly; it is not the line's.
        wrong = s.lineHealthy && !s.oneService;
        t.named += s.oneService;
        break;
    }
    t.falseStatement += wrong;
    t.undecided += s.lineUndecided || s.sitesUndecided;
    return;
  }
  if (s.outage) {  // named where the line never went dark
    ++t.falseStatement;
    return;
  }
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
    case Kind::Address:
      t.falseStatement += (s.siteNamed >= 0 && s.siteNamed != want) || s.lineBad;
      t.named += s.siteNamed == want;
      t.undecided += s.sitesUndecided;
      break;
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
    Dark dark;
    const char* name;
  } darks[] = {{Dark::None, "steady"}, {Dark::Outage2, "+ outage 2 s"}, {Dark::Outage5, "+ outage 5 s"},
               {Dark::Flap, "+ 0.5 s every 5 s"}};

  std::printf("%d runs per cell; fault cases over %.1f%% background. Shares of runs in %%:\n"
              "false = a false statement (healthy line: any alarm; customer's side: its line called\n"
              "healthy or a site called isolated; a site: the other site named or the line blamed;\n"
              "one resolver: the line blamed; with an outage: the line called healthy or a site\n"
              "isolated; without one: an outage named); named = the fault named; undec = undecided\n"
              "(INFO, LOW); outage = the line's outage named; added = seconds after the main round\n"
              "(measuring again after an outage, confirmation), mean and largest.\n\n",
              runs, faultBackground * 100);
  std::printf("%-28s %-5s %-18s | %5s %5s %5s %6s | %s\n", "case", "", "", "false", "named", "undec", "outage",
              "added m/max");
  const std::string only = argc > 3 ? argv[3] : "";
  Drawn d;
  for (const Case& c : cases(faultBackground)) {
    for (const auto& dk : darks) {
      for (const Schedule& s : schedules) {
        const std::string row = c.name + " " + s.name + " " + dk.name;
        if (!only.empty() && row.find(only) == std::string::npos) continue;
        Tally t;
        for (int i = 0; i < runs; ++i) score(c, simulate(c, s, dk.dark, d), t);
        const bool namedApplies = c.kind != Kind::Healthy;
        std::printf("%-28s %-5s %-18s | %s %s %s  %s | %4.2f/%4.2f\n", c.name.c_str(), s.name, dk.name,
                    pct(t.falseStatement, t.runs).c_str(), namedApplies ? pct(t.named, t.runs).c_str() : "    -",
                    pct(t.undecided, t.runs).c_str(), pct(t.outages, t.runs).c_str(), t.addedSum / t.runs,
                    t.addedMax);
        std::fflush(stdout);
      }
    }
  }
  return 0;
}
