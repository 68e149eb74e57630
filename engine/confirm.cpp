// Confirmation pings. The judgement of the groups (engine/groups.h) says
// which groups their counts leave undecided; this unit picks their targets,
// keeps to the budget, and sends the echo requests.
#include "engine/confirm.h"

#include <algorithm>
#include <utility>

#include "engine/classify.h"
#include "engine/evidence.h"
#include "engine/groups.h"
#include "probe/bounded_tasks.h"
#include "probe/probe_unix.h"
#include "text/strings.h"

namespace diag {
namespace {

// Groups are judged on `judged`, but targets are picked from `report`, whose pings are the real
// ones. The indexes fit both because the callers build `judged` as a copy with the same order.
// Without known counts the plan stays empty.
ConfirmPlan planFrom(const Report& judged, const Report& report, const ConfirmBudget& budget) {
  ConfirmPlan plan;
  if (!CountsKnown(judged)) return plan;
  const GroupVerdicts g = JudgeGroups(judged);
  if (g.ControlUnsettled) {
    for (std::size_t i = 0; i < report.Control.size(); ++i) {
      if (report.Control[i].ping.Measured() && budget.Control[i] > 0) plan.Control.push_back(i);
    }
    plan.ControlGroup = !plan.Control.empty();
  }
  for (const std::string& site : g.UnsettledSites) {
    bool any = false;
    for (std::size_t i = 0; i < report.Targets.size(); ++i) {
      const Result& r = report.Targets[i];
      if (r.target.Site != site || !r.ping.Measured() || budget.Targets[i] <= 0) continue;
      plan.Targets.push_back(i);
      any = true;
    }
    // A site is named only if at least one of its targets was measured and has budget left.
    if (any) plan.Sites.push_back(site);
  }
  return plan;
}

}  // namespace

// Both vectors match the report's lists by position, so the lists must keep their size and order
// for as long as the budget is in use.
ConfirmBudget FullBudget(const Report& report) {
  return {std::vector<int64_t>(report.Control.size(), kConfirmEchoes),
          std::vector<int64_t>(report.Targets.size(), kConfirmEchoes)};
}

ConfirmPlan PlanBeforePaths(const Report& report, int64_t hopPackets, const ConfirmBudget& budget) {
  Report judged;
  judged.Control = report.Control;
  judged.Targets = report.Targets;
  Sample answered;
  answered.OK = true;
  for (Result& r : judged.Targets) {
    // A target without samples of its own is left alone, so the assumed answers never stand in for
    // results it lacks.
    if (!r.target.Trace || !r.ping.Measured() || r.ping.Samples.empty()) continue;
    Ping coming;
    coming.Sent = hopPackets;
    coming.Samples = List<Sample>(std::vector<Sample>(static_cast<std::size_t>(hopPackets), answered));
    // With `hopPackets` 10, a target that lost 1 of 10 is judged here as 1 of 20; only the copy
    // changes.
    JoinEchoes(r.ping, coming);
  }
  return planFrom(judged, report, budget);
}

ConfirmPlan PlanAfterPaths(const Report& report, const ConfirmBudget& budget) {
  // Pooling replaces each target's own series, so it runs on a copy; SendConfirmation must later
  // join new results to the unpooled ones.
  Report judged = report;
  PoolAndClassify(judged);
  return planFrom(judged, report, budget);
}

void SendConfirmation(Report& report, const ConfirmPlan& plan, int64_t echoes,
                      ConfirmBudget& budget, std::chrono::nanoseconds timeout, int64_t parallel,
                      std::string_view lang, PingDialect ping, const ProbeEnv& env) {
  struct Job {
    Result* target;
    int64_t* left;
  };
  std::vector<Job> jobs;
  for (std::size_t i : plan.Control) jobs.push_back({&report.Control[i], &budget.Control[i]});
  for (std::size_t i : plan.Targets) jobs.push_back({&report.Targets[i], &budget.Targets[i]});
  std::vector<int64_t> counts(jobs.size());
  // From a budget of 10, one earlier round of 5 leaves 5, so a round of 8 sends 5; after two such
  // rounds nothing is sent.
  for (std::size_t k = 0; k < jobs.size(); ++k) counts[k] = std::min(echoes, *jobs[k].left);
  std::vector<Ping> more(jobs.size());
  // Each task writes only its own slot of `more`; the report and budget are updated in the loop
  // afterwards.
  runBounded(jobs.size(), parallel, [&](std::size_t k) {
    if (counts[k] > 0) more[k] = PingHost(jobs[k].target->target.IP, counts[k], timeout, lang, ping, env);
  }, env.startThread);
  for (std::size_t k = 0; k < jobs.size(); ++k) {
    // Spent whether or not the probe could measure: a failing one is not retried.
    *jobs[k].left -= counts[k];
    JoinEchoes(jobs[k].target->ping, more[k]);
  }
}

std::string ConfirmLine(const ConfirmPlan& plan, const TextsIn& t) {
  std::vector<std::string> groups;
  if (plan.ControlGroup) groups.push_back(t("grp.control"));
  for (const std::string& site : plan.Sites) groups.push_back(AsciiUpper(site));
  return t("step.confirm", Join(groups, ", "));
}

}  // namespace diag
