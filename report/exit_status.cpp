// A report's or a watch's exit status, read from its records only, so a
// report read back from its .json ends with the same status as the run
// that wrote it.
#include "report/exit_status.h"

#include "report/codes.h"

namespace diag {

bool CouldNotRun(const Report& report) {
  bool any = false;
  bool allNoRoute = true;
  for (const List<Result>* group : {&report.Control, &report.Targets}) {
    for (const Result& r : *group) {
      if (r.ping.Measured()) return false;
      any = true;
      if (r.ping.Cause != Cause::NoRoute) allNoRoute = false;
    }
  }
  return any && !allNoRoute;
}

int ExitStatusFor(const Report& report) {
  if (CouldNotRun(report)) return kExitCouldNotRun;
  if (report.OverallState == kOk) return kExitOk;
  if (report.OverallState == kDegraded) return kExitDegraded;
  if (report.OverallState == kCritical) return kExitCritical;
  return kExitError;
}

bool WatchMeasuredNothing(const WatchReport& watch) {
  for (const SummaryBucket& b : watch.Buckets) {
    for (const GroupBucket& g : b.Groups) {
      if (g.Sent > 0) return false;
    }
  }
  for (const WatchEpisode& e : watch.Episodes) {
    if (e.Diagnosis && !CouldNotRun(*e.Diagnosis)) return false;
  }
  return true;
}

int ExitStatusFor(const WatchReport& watch) {
  if (WatchMeasuredNothing(watch)) return kExitCouldNotRun;
  bool any = watch.EpisodesLeftOut > 0;
  for (const WatchEpisode& e : watch.Episodes) {
    if (e.Episode.Kind == kEpisodeLine) return kExitCritical;
    if (e.Diagnosis && e.Diagnosis->OverallState == kCritical) return kExitCritical;
    any = true;
  }
  return any ? kExitDegraded : kExitOk;
}

}  // namespace diag
