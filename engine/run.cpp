// The diagnostic run: pings the control and datacenter targets, traces every
// datacenter path, pings each distinct hop, sends confirmation pings to the
// groups whose counts cannot decide, and concludes the report.
#include "engine/run.h"

#include <sys/utsname.h>

#include <ctime>
#include <set>

#include "engine/build_config.h"
#include "engine/classify.h"
#include "engine/conclude.h"
#include "engine/confirm.h"
#include "engine/evidence.h"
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

struct Effective {
  int64_t packets, hopPackets, maxTTL, parallel;
  std::chrono::nanoseconds timeout;
};

Effective effectiveOptions(const Options& o) {
  Effective e{o.Packets, o.HopPackets, o.MaxTTL, o.Parallel, o.Timeout};
  if (e.packets < 1) e.packets = 20;
  if (e.hopPackets < 1) e.hopPackets = 10;
  if (e.maxTTL < 1) e.maxTTL = 24;
  if (e.parallel < 1) e.parallel = 8;
  if (e.timeout < std::chrono::nanoseconds(1)) e.timeout = std::chrono::milliseconds(1500);
  if (o.Quick) {
    e.packets = 10;
    e.hopPackets = 5;
    e.maxTTL = 18;
  }
  return e;
}

std::string hostName() {
  utsname u{};
  if (uname(&u) != 0) return {};
  return u.nodename;
}

std::string formatTime(const std::tm& tm, const char* fmt) {
  char buf[64];
  const std::size_t n = std::strftime(buf, sizeof buf, fmt, &tm);
  return std::string(buf, n);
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

List<Result> measureTargets(const std::vector<Target>& targets, int64_t count,
                            std::chrono::nanoseconds timeout, int64_t parallel,
                            std::string_view lang, PingDialect ping, const ProbeEnv& env) {
  return measureEach(targets, std::vector<int64_t>(targets.size(), count), timeout, parallel, lang,
                     ping, env);
}

List<Result> measureEach(const std::vector<Target>& targets, const std::vector<int64_t>& counts,
                         std::chrono::nanoseconds timeout, int64_t parallel, std::string_view lang,
                         PingDialect ping, const ProbeEnv& env) {
  std::vector<Result> results(targets.size());
  runBounded(targets.size(), parallel, [&](std::size_t i) {
    results[i] = Result{targets[i], PingHost(targets[i].IP, counts[i], timeout, lang, ping, env)};
  }, env.startThread);
  for (std::size_t i = 0; i < targets.size(); ++i) {
    // A task that could not finish still leaves the target in its place.
    if (results[i].target.IP.empty()) results[i].target = targets[i];
  }
  return List<Result>(std::move(results));
}

Path buildPath(const Target& target, int64_t hopPackets, std::chrono::nanoseconds timeout,
               int64_t maxTTL, int64_t parallel, std::string_view lang, const ProbeTools& tools,
               const ProbeEnv& env) {
  Path path;
  path.Target = target.IP;
  path.Label = target.Name(lang);
  path.Site = target.Site;

  TraceResult trace = TracePath(target.IP, maxTTL, timeout, lang, tools.trace, env);
  if (trace.err) {
    path.Cause = trace.cause;
    path.Error = trace.err->message;
    return path;
  }
  if (trace.hops.empty()) {
    path.Cause = Cause::NoHops;
    path.Error = CauseText(Cause::NoHops, "trace", lang);
    return path;
  }

  std::vector<Hop> hops(trace.hops.size());
  std::vector<std::size_t> toPing;  // first occurrence of each address in this path
  std::set<std::string> seen;
  for (std::size_t i = 0; i < hops.size(); ++i) {
    hops[i].Index = static_cast<int64_t>(i + 1);
    hops[i].IP = trace.hops[i];
    if (hops[i].IP.empty() || !seen.insert(hops[i].IP).second) continue;
    toPing.push_back(i);
  }

  runBounded(toPing.size(), parallel, [&](std::size_t k) {
    Hop& hop = hops[toPing[k]];
    const Ping ping = PingHost(hop.IP, hopPackets, timeout, lang, tools.ping, env);
    hop.HasData = ping.Measured();
    hop.LossPct = ping.LossPct;
    hop.AvgMs = ping.AvgMs;
    hop.JitterMs = ping.JitterMs;
    hop.RespondsICMP = ping.Received > 0;
    hop.Samples = ping.Samples;
    hop.RDNS = rdns(hop.IP, env.reverseLookup);
  }, env.startThread);

  path.Hops = List<Hop>(std::move(hops));
  return path;
}

std::shared_ptr<const Report> runWithTargets(const Options& options, const ProgressFn& progress,
                                             const std::vector<Target>& control,
                                             const std::vector<Target>& datacenter,
                                             const ProbeEnv& env) {
  const Effective eff = effectiveOptions(options);
  // The one read of the window's language: everything after speaks the run's.
  const TextsIn t(CurrentLang());
  const std::string& lang = t.Lang();

  const auto wallStart = std::chrono::system_clock::now();
  const auto monoStart = std::chrono::steady_clock::now();
  const std::time_t startT = std::chrono::system_clock::to_time_t(wallStart);
  tzset();
  std::tm utc{}, local{};
  gmtime_r(&startT, &utc);
  localtime_r(&startT, &local);

  auto rep = std::make_shared<Report>();
  rep->Version = kReportVersion;
  rep->Language = lang;
  rep->Customer = options.Customer;
  rep->Machine = hostName();
  rep->System = Sprintf("%s/%s", kOS, archName());
  rep->StartUTC = formatTime(utc, "%Y-%m-%d %H:%M:%S") + " UTC";
  rep->StartLocal = formatTime(local, "%Y-%m-%d %H:%M:%S");
  rep->LocalZone = formatTime(local, "%Z");

  // Nothing goes off the machine before the check has found the ping and the
  // tracing program, and they have shown they can measure here. Without ping
  // nothing can be measured at all: the run ends with every target unmeasured
  // and the reason why.
  const ProbeCheck check = CheckProbes(eff.timeout, lang, env);
  if (cancelRequested()) return nullptr;
  rep->Method = t("method.unix", ToolName(check.tools.ping), ToolName(check.tools.trace.dialect), kOS);
  if (check.ping.cause != Cause::None) {
    rep->Control = UnmeasuredResults(control, check.ping);
    rep->Targets = UnmeasuredResults(datacenter, check.ping);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - monoStart;
    rep->DurationS = Round(elapsed.count(), 1);
    Conclude(*rep);
    return rep;
  }

  // Phase 1: this machine's own Internet connection.
  {
    const std::string heading = t("step.1");
    const int total = static_cast<int>(control.size());
    report(progress, 1, total, 0, heading, "");
    rep->Control = measureTargets(control, eff.packets / 2, eff.timeout, eff.parallel, lang,
                                  check.tools.ping, env);
    if (cancelRequested()) return nullptr;
    for (int k = 0; k < total; ++k) {
      report(progress, 1, total, k + 1, heading,
             controlLine(rep->Control[static_cast<std::size_t>(k)], t));
    }
  }

  // Phase 2: the datacenter addresses. The control targets' second half is
  // measured in the same step, so that they get as many echo requests as the
  // datacenter targets without making the run longer: their shorter pings
  // fit in the slots beside the longer ones.
  {
    const std::string heading = t("step.2");
    const int total = static_cast<int>(datacenter.size());
    report(progress, 2, total, 0, heading, "");
    std::vector<Target> step = datacenter;
    step.insert(step.end(), control.begin(), control.end());
    std::vector<int64_t> counts(datacenter.size(), eff.packets);
    counts.resize(step.size(), eff.packets - eff.packets / 2);
    List<Result> measured =
        measureEach(step, counts, eff.timeout, eff.parallel, lang, check.tools.ping, env);
    if (cancelRequested()) return nullptr;
    rep->Targets = List<Result>(
        std::vector<Result>(measured.vec().begin(), measured.vec().begin() + total));
    for (std::size_t k = 0; k < control.size(); ++k) {
      JoinEchoes(rep->Control[k].ping, measured[datacenter.size() + k].ping);
    }
    for (int k = 0; k < total; ++k) {
      report(progress, 2, total, k + 1, heading,
             datacenterLine(rep->Targets[static_cast<std::size_t>(k)], t));
    }
  }

  // Groups whose counts cannot decide get more echo requests, beside phase 3
  // (which does not touch the target series) and stopping once decided.
  // While they run, up to `parallel` of them go beside a path's own
  // `parallel` hop pings: twice the bound at most, and only in a run that
  // needs them.
  ConfirmBudget budget = FullBudget(*rep);
  const ConfirmPlan besidePlan = PlanBeforePaths(*rep, eff.hopPackets, budget);
  TaskBeside beside([&, plan = besidePlan]() mutable {
    for (int round = 0; round < kBesideRounds && !plan.empty(); ++round) {
      SendConfirmation(*rep, plan, kBesideEchoes, budget, eff.timeout, eff.parallel, lang,
                       check.tools.ping, env);
      if (cancelRequested()) return;
      plan = PlanBeforePaths(*rep, eff.hopPackets, budget);
    }
  }, env.startThread);

  // Phase 3: one path after another, never two at a time.
  {
    std::vector<Target> traced;
    for (const Target& t : datacenter) {
      if (t.Trace) traced.push_back(t);
    }
    const std::string heading = t("step.3");
    const int n = static_cast<int>(traced.size());
    report(progress, 3, n, 0, heading, "");
    if (!besidePlan.empty()) report(progress, 3, n, 0, heading, ConfirmLine(besidePlan, t));
    for (int j = 0; j < n; ++j) {
      const Target& target = traced[static_cast<std::size_t>(j)];
      report(progress, 3, n, j, heading, t("step.3.item", target.IP));
      rep->Paths.push_back(check.trace.cause == Cause::None
                               ? buildPath(target, eff.hopPackets, eff.timeout, eff.maxTTL,
                                           eff.parallel, lang, check.tools, env)
                               : UntracedPath(target, check.trace, lang));
      if (cancelRequested()) return nullptr;
      report(progress, 3, n, j + 1, heading, "");
    }
    beside.join();
    if (cancelRequested()) return nullptr;

    // What is still undecided with everything measured gets one last round.
    const ConfirmPlan after = PlanAfterPaths(*rep, budget);
    if (!after.empty()) {
      report(progress, 3, n, n, heading, ConfirmLine(after, t));
      SendConfirmation(*rep, after, kAfterEchoes, budget, eff.timeout, eff.parallel, lang,
                       check.tools.ping, env);
      if (cancelRequested()) return nullptr;
    }
    PoolAndClassify(*rep);
  }

  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - monoStart;
  rep->DurationS = Round(elapsed.count(), 1);
  Conclude(*rep);
  return rep;
}

std::shared_ptr<const Report> Run(const Options& options, const ProgressFn& progress) {
  return runWithTargets(options, progress, ControlTargets(), DatacenterTargets(), ProbeEnv{});
}

}  // namespace diag
