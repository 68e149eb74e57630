// The exit status a report ends a terminal run with: its overall state, or
// "could not run" when ping measured nothing and the reason is not a
// missing route.
#include "report/exit_status.h"
#include "report/codes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace diag {
namespace {

Result target(bool measured, Cause cause = Cause::None) {
  Result r;
  r.target.IP = "198.18.0.1";
  if (measured) {
    r.ping.Sent = 10;
    r.ping.Received = 10;
  } else {
    r.ping.Cause = cause;
    r.ping.Error = cause == Cause::None ? "" : "cannot measure";
  }
  return r;
}

Report report(const std::string& state, std::vector<Result> control, std::vector<Result> dc) {
  Report r;
  r.OverallState = state;
  r.Control = List<Result>(std::move(control));
  r.Targets = List<Result>(std::move(dc));
  return r;
}

TEST(ExitStatus, FollowsTheStateUnlessNothingCouldBeMeasured) {
  const Result ok = target(true);
  struct Case {
    const char* what;
    Report report;
    int status;
  } cases[] = {
      {"healthy", report(kOk, {ok, ok}, {ok}), kExitOk},
      {"degraded", report(kDegraded, {ok}, {ok}), kExitDegraded},
      {"critical", report(kCritical, {ok}, {ok}), kExitCritical},
      {"ping denied everywhere",
       report(kDegraded, {target(false, Cause::Denied)}, {target(false, Cause::Denied)}),
       kExitCouldNotRun},
      {"ping missing, whatever the state says",
       report(kOk, {target(false, Cause::Missing)}, {target(false, Cause::Missing)}),
       kExitCouldNotRun},
      {"no reason given", report(kOk, {target(false)}, {target(false)}), kExitCouldNotRun},
      // Measured to be offline: a result about the network, not a failed test.
      {"no route anywhere",
       report(kCritical, {target(false, Cause::NoRoute)}, {target(false, Cause::NoRoute)}),
       kExitCritical},
      {"one route missing among failures",
       report(kDegraded, {target(false, Cause::NoRoute)}, {target(false, Cause::Failed)}),
       kExitCouldNotRun},
      {"one target measured", report(kDegraded, {target(false, Cause::Denied)}, {ok}), kExitDegraded},
      {"no targets at all", report(kOk, {}, {}), kExitOk},
      {"unknown state", report("", {ok}, {ok}), kExitError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ExitStatusFor(c.report), c.status);
  }
}

}  // namespace
}  // namespace diag

namespace diag {
namespace {

WatchReport watchOf(std::vector<std::pair<std::string, std::optional<std::string>>> episodes,
                    int64_t sent = 60, int64_t leftOut = 0) {
  WatchReport w;
  w.Buckets.push_back(SummaryBucket{0, 0, {GroupBucket{"control", 0, 0, 0, 0, 0, 0},
                                           GroupBucket{"orlando", sent, sent / 2, 0, 0, 0, 0}}});
  for (auto& [kind, state] : episodes) {
    WatchEpisode e;
    e.Episode.Kind = kind;
    e.Episode.Groups = {"orlando"};
    if (state) e.Diagnosis = report(*state, {target(true)}, {target(true)});
    w.Episodes.push_back(std::move(e));
  }
  w.EpisodesLeftOut = leftOut;
  return w;
}

// A watch's status: the worst of its episodes, and "could not run" only when
// not one echo went out (a dark line sent its echoes and lost them).
TEST(ExitStatus, WatchFollowsItsWorstEpisode) {
  struct Case {
    const char* what;
    WatchReport watch;
    int status;
  } cases[] = {
      {"no episode", watchOf({}), kExitOk},
      {"loss", watchOf({{kEpisodeLoss, std::nullopt}}), kExitDegraded},
      {"latency with a degraded diagnosis", watchOf({{kEpisodeLatency, kDegraded}}), kExitDegraded},
      {"loss whose diagnosis said critical", watchOf({{kEpisodeLoss, kOk}, {kEpisodeLoss, kCritical}}),
       kExitCritical},
      {"the line went dark after a loss", watchOf({{kEpisodeLoss, std::nullopt}, {kEpisodeLine, std::nullopt}}),
       kExitCritical},
      {"episodes beyond the kept ones, only counted", watchOf({}, 60, 3), kExitDegraded},
      {"nothing sent", watchOf({}, 0), kExitCouldNotRun},
      {"nothing sent, however it is judged", watchOf({{kEpisodeLine, std::nullopt}}, 0), kExitCouldNotRun},
      {"no round at all", WatchReport{}, kExitCouldNotRun},
  };
  for (const Case& c : cases) EXPECT_EQ(ExitStatusFor(c.watch), c.status) << c.what;
}

}  // namespace
}  // namespace diag
