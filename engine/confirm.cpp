// Confirmation pings. The judgement of the groups (engine/groups.h) says
// which groups their counts leave undecided; this unit picks their targets
// and keeps to the budget; the run sends the rounds.
#include "engine/confirm.h"

#include <algorithm>
#include <utility>

#include "engine/classify.h"
#include "engine/evidence.h"
#include "engine/groups.h"
#include "engine/outage.h"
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

ConfirmPlan PlanAfterPaths(const Report& report, const ConfirmBudget& budget) {
  Report judged = WithoutOutages(report, FindOutages(report));
  ClassifyPaths(judged);
  return planFrom(judged, report, budget);
}

int64_t LeastLeft(const ConfirmBudget& budget) {
  int64_t least = kConfirmEchoes;
  for (const std::vector<int64_t>* v : {&budget.Control, &budget.Targets}) {
    for (int64_t left : *v) least = std::min(least, left);
  }
  return least;
}

void Spend(ConfirmBudget& budget, int64_t count) {
  for (std::vector<int64_t>* v : {&budget.Control, &budget.Targets}) {
    for (int64_t& left : *v) left -= count;
  }
}

std::string ConfirmLine(const ConfirmPlan& plan, const TextsIn& t) {
  std::vector<std::string> groups;
  if (plan.ControlGroup) groups.push_back(t("grp.control"));
  for (const std::string& site : plan.Sites) groups.push_back(AsciiUpper(site));
  return t("step.confirm", Join(groups, ", "));
}

}  // namespace diag
