// Confirmation pings: when a group's counts cannot tell loss from a clean
// line, a few more echo requests to its targets, within a fixed budget.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "report/report.h"
#include "text/i18n.h"

namespace diag {

// The most echo requests a confirmation adds to one target: 30 for the three
// public targets, 40 for Orlando's four, 20 for Miami's two.
inline constexpr int64_t kConfirmEchoes = 10;

// Confirmation rounds: up to two of 5 echo requests per target, sent to
// every target at once like every round of the run.
inline constexpr int64_t kConfirmRoundEchoes = 5;
inline constexpr int kConfirmRounds = 2;

// Echo requests each target may still get, in the order of the report's
// Control and Targets.
struct ConfirmBudget {
  std::vector<int64_t> Control, Targets;
};
ConfirmBudget FullBudget(const Report& report);

// The targets more echo requests could settle, and the groups they belong to.
struct ConfirmPlan {
  std::vector<std::size_t> Control, Targets;  // indexes into the report's lists
  bool ControlGroup = false;
  std::vector<std::string> Sites;

  bool empty() const { return Control.empty() && Targets.empty(); }
};

// Judged on everything measured, as the report will be: the paths
// assembled, the echoes of the line's outages left out.
ConfirmPlan PlanAfterPaths(const Report& report, const ConfirmBudget& budget);

// The fewest echo requests any target may still get, and the spending of
// `count` on every target.
int64_t LeastLeft(const ConfirmBudget& budget);
void Spend(ConfirmBudget& budget, int64_t count);

// The progress line that says which groups get more echo requests.
std::string ConfirmLine(const ConfirmPlan& plan, const TextsIn& t);

}  // namespace diag
