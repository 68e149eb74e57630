// The diagnostic run: pings the control and datacenter targets side by side,
// traces every datacenter path beside them and pings each router once,
// measures again what an outage of the line hid, sends confirmation pings
// while a group's counts cannot decide, and concludes the report.
#include "engine/run.h"

#include <algorithm>
#include <ctime>
#include <deque>
#include <memory>
#include <set>

#include "engine/build_config.h"
#include "engine/classify.h"
#include "engine/conclude.h"
#include "engine/confirm.h"
#include "engine/evidence.h"
#include "engine/outage.h"
#include "engine/path_survey.h"
#include "engine/start_stamp.h"
#include "probe/bounded_tasks.h"
#include "probe/cancel.h"
#include "probe/probe_check.h"
#include "probe/probe_unix.h"
#include "probe/rdns.h"
#include "probe/stats.h"
#include "report/causes.h"
#include "report/codes.h"
#include "text/format.h"
#include "text/i18n.h"
#include "text/strings.h"

namespace diag {
namespace {

constexpr const char* kOS = "linux";

// The processor architecture under the names reports have always used.
constexpr const char* archName() {
#if defined(__x86_64__)
  return "amd64";
#elif defined(__aarch64__)
  return "arm64";
#elif defined(__i386__)
  return "386";
#elif defined(__arm__)
  return "arm";
#elif defined(__riscv) && __riscv_xlen == 64
  return "riscv64";
#elif defined(__powerpc64__) && defined(__LITTLE_ENDIAN__)
  return "ppc64le";
#elif defined(__s390x__)
  return "s390x";
#else
  return "unknown";
#endif
}

std::string lossText(const Ping& p) {
  return p.Measured() ? Sprintf("%.1f%s", p.LossPct, "%") : "-";
}
std::string latencyText(const Ping& p) {
  return p.Received > 0 ? Sprintf("%.1f%s", p.AvgMs, "ms") : "-";
}

std::string controlLine(const Result& r, const TextsIn& t) {
  return Sprintf("%-16s %s %6s   %s %8s", r.target.IP, t("inline.loss"), lossText(r.ping),
                 t("inline.lat"), latencyText(r.ping));
}
std::string datacenterLine(const Result& r, const TextsIn& t) {
  return Sprintf("%-16s %-8s %s %6s   %s %8s", r.target.IP, AsciiUpper(r.target.Site),
                 t("inline.loss"), lossText(r.ping), t("inline.lat"), latencyText(r.ping));
}

void report(const ProgressFn& progress, int phase, int total, int done, const std::string& label,
            const std::string& line) {
  if (progress) progress(phase, total, done, label, line);
}

}  // namespace

const std::vector<Target>& ControlTargets() {
  static const std::vector<Target> targets = {
      {"1.1.1.1", kSiteControl, "Cloudflare", "", false},
      {"8.8.8.8", kSiteControl, "Google", "", false},
      {"9.9.9.9", kSiteControl, "Quad9", "", false},
  };
  return targets;
}

const std::vector<Target>& DatacenterTargets() {
  static const std::vector<Target> targets = {
      {build::kOrlEdgeA, kSiteOrlando, "DORVANTEX Orlando - transit edge A", "tgt.orl.edge_a", true},
      {build::kOrlEdgeB, kSiteOrlando, "DORVANTEX Orlando - transit edge B", "tgt.orl.edge_b", true},
      {build::kOrlRtr1, kSiteOrlando, "DORVANTEX Orlando - primary router", "tgt.orl.rtr1", true},
      {build::kOrlRtr2, kSiteOrlando, "DORVANTEX Orlando - secondary router", "tgt.orl.rtr2", true},
      {build::kMiaEdge, kSiteMiami, "DORVANTEX Miami - transit edge", "tgt.mia.edge", true},
      {build::kMiaRtr, kSiteMiami, "DORVANTEX Miami - router", "tgt.mia.rtr", true},
  };
  return targets;
}


List<Result> measureEach(const std::vector<Target>& targets, const std::vector<int64_t>& counts,
                         const RunProbes& probes) {
  std::vector<Result> results(targets.size());
  runBounded(targets.size(), static_cast<int64_t>(targets.size()), [&](std::size_t i) {
    results[i] = Result{targets[i], PingHost(targets[i].IP, counts[i], probes.settings.Timeout, probes.lang,
                                             probes.tools.ping, probes.env)};
  }, probes.env.startThread);
  for (std::size_t i = 0; i < targets.size(); ++i) {
    // A task that could not finish still leaves the target in its place.
    if (results[i].target.IP.empty()) results[i].target = targets[i];
  }
  return List<Result>(std::move(results));
}

namespace {

// The rounds of echo requests to the targets. Every round pings every target
// at once, so that at any moment of the run the public services and both
// sites have echoes in flight: a moment in which they all go dark is this
// machine's line, whichever group it happened to hit.
//
// The main round: the targets' own echoes, with what each would once have
// had again as the last hop of its path. Beat rounds keep every group in
// flight while the paths are still measured after it. An outage gets one
// round of fresh echoes after it, as many as it took (at most 16: 4 s), and a
// line still dark at the end of that round a second one. An undecided group
// gets up to two rounds of 5 (the budget of confirm.h).
constexpr int64_t kBeatEchoes = 4;
constexpr int64_t kRemeasureEchoes = 16;
constexpr int kRemeasureRounds = 2;

// The time a round of `count` takes at ping's pace of 0.25 s; a round of
// probes that answered at once is given it all the same, so that the beat
// cannot spin.
std::chrono::milliseconds paceOf(int64_t count) { return std::chrono::milliseconds(250 * count); }

std::vector<Target> everyTarget(const Report& r) {
  std::vector<Target> all;
  for (const Result& res : r.Control) all.push_back(res.target);
  for (const Result& res : r.Targets) all.push_back(res.target);
  return all;
}

// Joins a round's results into each target's series.
void joinResults(Report& r, const List<Result>& more) {
  for (std::size_t i = 0; i < more.size(); ++i) {
    Result& mine = i < r.Control.size() ? r.Control[i] : r.Targets[i - r.Control.size()];
    if (!mine.ping.Measured() && !more[i].ping.Measured()) {
      // Still nothing measured: the first reason given stands.
      if (mine.ping.Error.empty()) mine.ping = more[i].ping;
      continue;
    }
    JoinEchoes(mine.ping, more[i].ping);
  }
}

// Sends a round of `count` echo requests to every target of the report and
// joins them into each target's series.
void sendRound(Report& r, int64_t count, const RunProbes& probes) {
  const std::vector<Target> all = everyTarget(r);
  joinResults(r, measureEach(all, std::vector<int64_t>(all.size(), count), probes));
}

// A round of echo requests out on a task of its own, measuring into its own
// results: they join the targets' series when the round is joined, on the
// run's thread, in the order the rounds were sent.
struct RoundOut {
  List<Result> more;
  std::unique_ptr<TaskBeside> task;
};

std::unique_ptr<RoundOut> startRound(const Report& r, int64_t count, const RunProbes& probes) {
  auto out = std::make_unique<RoundOut>();
  RoundOut* round = out.get();
  out->task = std::make_unique<TaskBeside>(
      [round, all = everyTarget(r), count, &probes] {
        round->more = measureEach(all, std::vector<int64_t>(all.size(), count), probes);
      },
      probes.env.startThread);
  return out;
}

// Sends a round of `count` echo requests to every target beside `work`, then
// beat rounds until `work` has ended (bounded by the work's own probes, each
// under its time limit). Each beat starts when the round before it has had
// its time at ping's pace, not when its last reply has come or timed out: a
// round waiting for a lost last reply would leave the routers' series alone
// on the line for a second, and a dark moment then is seen by no target.
// Two rounds are out at most: the one sending, and the one before it waiting
// for its last replies; a third waits for that one to end. `tick`, when
// given, is told on the run's own thread how many of the round's echo
// intervals have passed, at most every 0.25 s, while the round is out: how
// far the run is.
void roundBeside(Report& r, int64_t count, TaskBeside& work, const RunProbes& probes,
                 const std::function<void(int64_t)>& tick = nullptr) {
  std::deque<std::unique_ptr<RoundOut>> out;
  const auto joinFront = [&] {
    out.front()->task->join();
    joinResults(r, out.front()->more);
    out.pop_front();
  };
  const auto begun = std::chrono::steady_clock::now();
  out.push_back(startRound(r, count, probes));
  for (int64_t k = 1; k < count; ++k) {
    if (out.back()->task->waitUntil(begun + paceOf(k))) break;
    if (tick) tick(k);
  }
  auto next = begun + paceOf(count);
  while (!work.waitUntil(next) && !cancelRequested()) {
    if (out.size() == 2) joinFront();  // bounded by its probes' time limits
    if (work.waitUntil(std::chrono::steady_clock::now())) break;
    const auto started = std::chrono::steady_clock::now();
    out.push_back(startRound(r, kBeatEchoes, probes));
    next = started + paceOf(kBeatEchoes);
  }
  while (!out.empty()) joinFront();
}

// The most echo requests of one target that the outages covered.
int64_t mostCovered(const Report& r, const std::vector<Outage>& outages) {
  int64_t most = 0;
  for (const List<Result>* group : {&r.Control, &r.Targets}) {
    for (const Result& res : *group) {
      const int64_t n = std::count_if(res.ping.Samples.begin(), res.ping.Samples.end(),
                                      [&](const Sample& s) { return InOutage(s.SentMs, outages); });
      most = std::max(most, n);
    }
  }
  return most;
}

std::set<std::string> targetAddresses(const Report& r) {
  std::set<std::string> ips;
  for (const Result& res : r.Targets) ips.insert(res.target.IP);
  for (const Result& res : r.Control) ips.insert(res.target.IP);
  return ips;
}

// The paths as they now stand, judged on the echoes outside the outages.
void assemble(Report& r, const PathSurvey& survey, const ProbeCheck& check, const std::string& lang) {
  if (check.trace.cause != Cause::None) {
    r.Paths = List<Path>();
    for (const Target& t : survey.Traced) r.Paths.push_back(UntracedPath(t, check.trace, lang));
    return;
  }
  const std::vector<Outage> outages = FindOutages(r);
  r.Paths = AssemblePaths(survey, r.Targets, outages, lang);
  ClassifyPaths(r);
}

}  // namespace

std::shared_ptr<const Report> runWithTargets(const Options& options, const ProgressFn& progress,
                                             const std::vector<Target>& control,
                                             const std::vector<Target>& datacenter,
                                             const ProbeEnv& env) {
  // The one read of the window's language: everything after speaks the run's.
  const TextsIn t(CurrentLang());
  const std::string& lang = t.Lang();
  const RunSettings settings = SettingsOf(options);

  const auto wallStart = std::chrono::system_clock::now();
  const auto monoStart = std::chrono::steady_clock::now();
  const StartStamp stamp = StampOf(wallStart);

  auto rep = std::make_shared<Report>();
  rep->Version = kReportVersion;
  rep->Language = lang;
  rep->Customer = options.Customer;
  rep->Machine = HostName();
  rep->System = Sprintf("%s/%s", kOS, archName());
  rep->StartUTC = stamp.UTC;
  rep->StartLocal = stamp.Local;
  rep->LocalZone = stamp.Zone;
  const auto finish = [&] {
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - monoStart;
    rep->DurationS = Round(elapsed.count(), 1);
    Conclude(*rep);
    return rep;
  };

  // Nothing goes off the machine before the check has found the ping and the
  // tracing program, and they have shown they can measure here. Without ping
  // nothing can be measured at all: the run ends with every target unmeasured
  // and the reason why.
  const ProbeCheck check = CheckProbes(settings.Timeout, lang, env);
  if (cancelRequested()) return nullptr;
  rep->Method = t("method.unix", ToolName(check.tools.ping), ToolName(check.tools.trace.dialect), kOS);
  if (check.ping.cause != Cause::None) {
    rep->Control = UnmeasuredResults(control, check.ping);
    rep->Targets = UnmeasuredResults(datacenter, check.ping);
    return finish();
  }

  RunProbes probes{settings, lang, check.tools, env};
  probes.env.origin = monoStart;  // every echo's time counts from the run's start

  PathSurvey survey;
  for (const Target& target : datacenter) {
    if (target.Trace) survey.Traced.push_back(target);
  }
  survey.Traces.resize(survey.Traced.size());
  const int n = static_cast<int>(survey.Traced.size());
  std::vector<std::size_t> everyPath(survey.Traced.size());
  for (std::size_t j = 0; j < everyPath.size(); ++j) everyPath[j] = j;
  // Every target in its place before its first echo, its list present even
  // when empty.
  const auto blank = [](const std::vector<Target>& targets) {
    std::vector<Result> out(targets.size());
    for (std::size_t i = 0; i < targets.size(); ++i) {
      out[i].target = targets[i];
      out[i].ping.IP = targets[i].IP;
    }
    return List<Result>(std::move(out));
  };
  rep->Control = blank(control);
  rep->Targets = blank(datacenter);
  const std::set<std::string> targetIPs = targetAddresses(*rep);

  // The main round, with the paths traced and their routers pinged beside
  // it. The survey is the path task's own until it is joined.
  // While it is out, the first step counts the round's echo intervals; its
  // detail lines come when its series have ended.
  const int64_t mainCount = settings.Packets + settings.HopPackets;
  const int stepOne = static_cast<int>(mainCount);
  report(progress, 1, stepOne, 0, t("step.1"), "");
  {
    TaskBeside paths([&] {
      if (check.trace.cause == Cause::None) TraceAndPing(survey, everyPath, targetIPs, probes);
    }, env.startThread);
    roundBeside(*rep, mainCount, paths, probes, [&](int64_t k) {
      report(progress, 1, stepOne, static_cast<int>(k), t("step.1"), "");
    });
    paths.join();
  }
  if (cancelRequested()) return nullptr;

  // Each step is done when its last series has ended: all three now.
  {
    const std::string heading = t("step.1");
    for (const Result& r : rep->Control) report(progress, 1, stepOne, stepOne, heading, controlLine(r, t));
  }
  {
    const std::string heading = t("step.2");
    const int total = static_cast<int>(datacenter.size());
    report(progress, 2, total, 0, heading, "");
    for (int k = 0; k < total; ++k) {
      report(progress, 2, total, k + 1, heading, datacenterLine(rep->Targets[static_cast<std::size_t>(k)], t));
    }
  }
  const std::string heading = t("step.3");
  report(progress, 3, n, 0, heading, "");
  for (int j = 0; j < n; ++j) {
    report(progress, 3, n, j, heading, t("step.3.item", survey.Traced[static_cast<std::size_t>(j)].IP));
    report(progress, 3, n, j + 1, heading, "");
  }

  // What an outage of the line hid is measured again: the targets, the
  // routers whose echoes it took, and the traces it ran into, side by side.
  // A line still dark at the end of a round gets one more, to tell an outage
  // from a line that is down; two rounds at most, within 10 s.
  for (int again = 0; again < kRemeasureRounds; ++again) {
    std::vector<Outage> dark = FindOutages(*rep);
    const std::optional<Outage> open = DarkAtTheEnd(*rep);
    if (dark.empty() && !open) break;
    if (open) dark.push_back(*open);
    // How long a line still dark will stay so nobody knows: it gets the most.
    const int64_t fresh = open ? kRemeasureEchoes : std::min(mostCovered(*rep, dark), kRemeasureEchoes);
    if (fresh <= 0) break;
    report(progress, 3, n, n, heading, t("step.outage"));
    const std::vector<std::size_t> retrace =
        check.trace.cause == Cause::None ? TracesHitBy(survey, dark) : std::vector<std::size_t>{};
    TaskBeside remeasure([&] {
      RemeasureRouters(survey, dark, fresh, probes);
      if (!retrace.empty()) TraceAndPing(survey, retrace, targetIPs, probes);
    }, env.startThread);
    roundBeside(*rep, fresh, remeasure, probes);
    remeasure.join();
    if (cancelRequested()) return nullptr;
    if (!open) break;  // what the outage hid is measured; a line still down is judged as it is
  }

  // Groups whose counts cannot decide get more echo requests, all groups at
  // once as ever, within the budget.
  ConfirmBudget budget = FullBudget(*rep);
  for (int round = 0; round < kConfirmRounds; ++round) {
    assemble(*rep, survey, check, lang);
    const ConfirmPlan plan = PlanAfterPaths(*rep, budget);
    const int64_t count = std::min(kConfirmRoundEchoes, LeastLeft(budget));
    if (plan.empty() || count <= 0) break;
    report(progress, 3, n, n, heading, ConfirmLine(plan, t));
    sendRound(*rep, count, probes);
    Spend(budget, count);
    if (cancelRequested()) return nullptr;
  }

  assemble(*rep, survey, check, lang);
  return finish();
}

std::shared_ptr<const Report> Run(const Options& options, const ProgressFn& progress) {
  return runWithTargets(options, progress, ControlTargets(), DatacenterTargets(), ProbeEnv{});
}

}  // namespace diag
