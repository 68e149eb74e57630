// The exit status a report ends a terminal run with: its overall state, or
// "could not run" when ping measured nothing and the reason is not a
// missing route.
#include "report/exit_status.h"
#include "report/codes.h"

#include <gtest/gtest.h>

#include <string>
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
