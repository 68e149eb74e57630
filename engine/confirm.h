// Confirmation pings: when a group's counts cannot tell loss from a clean
// line, a few more echo requests to its targets, within a fixed budget.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "probe/dialect.h"
#include "probe/probe_env.h"
#include "report/report.h"
#include "text/i18n.h"

namespace diag {

// The most echo requests a confirmation adds to one target: 30 for the three
// public targets, 40 for Orlando's four, 20 for Miami's two.
inline constexpr int64_t kConfirmEchoes = 10;

// The rounds: up to two of 5 echo requests per target beside phase 3, whose
// paths take far longer, so they cost no time; then one of at most 8 after
// it, which adds to the run's time: 7 intervals of 0.25 s and ping's wait
// for a late reply stay within 3 s.
inline constexpr int64_t kBesideEchoes = 5;
inline constexpr int kBesideRounds = 2;
inline constexpr int64_t kAfterEchoes = 8;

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

// Judged on the targets' series alone, before the paths are traced: each
// measured datacenter target counts the `hopPackets` echo results it will
// give as the last hop of its own path as answered, so that a group the
// paths are about to settle is not confirmed.
ConfirmPlan PlanBeforePaths(const Report& report, int64_t hopPackets, const ConfirmBudget& budget);

// Judged on everything measured, pooled and classified as the report will be.
ConfirmPlan PlanAfterPaths(const Report& report, const ConfirmBudget& budget);

// Sends up to `echoes` more echo requests to each planned target, within its
// budget, at most `parallel` probes at a time in `env`, and joins the
// results into the target's series.
void SendConfirmation(Report& report, const ConfirmPlan& plan, int64_t echoes,
                      ConfirmBudget& budget, std::chrono::nanoseconds timeout, int64_t parallel,
                      std::string_view lang, PingDialect ping, const ProbeEnv& env);

// The progress line that says which groups get more echo requests.
std::string ConfirmLine(const ConfirmPlan& plan, const TextsIn& t);

}  // namespace diag
