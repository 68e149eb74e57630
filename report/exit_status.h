// The process's exit statuses, and the one a finished diagnosis ends a run
// from the terminal with: what scripts, cron jobs and support's instructions
// test the result by. The terminal run and the terminal watch read the same
// table.
#pragma once

#include "report/report.h"
#include "report/watch_report.h"

namespace diag {

// What each status means for a run, and for a watch.
inline constexpr int kExitOk = 0;          // OK; a watch: no episode; also -h, -version
inline constexpr int kExitError = 1;       // the program itself failed (a file, the window, the journal)
inline constexpr int kExitUsage = 2;       // the command line is malformed
inline constexpr int kExitDegraded = 3;    // DEGRADED; a watch: episodes of loss or latency
inline constexpr int kExitCritical = 4;    // CRITICAL; a watch: the line went dark, or a diagnosis said CRITICAL
inline constexpr int kExitCouldNotRun = 5; // nothing could be measured on this machine
inline constexpr int kExitCancelled = 130; // stopped by Ctrl+C or SIGTERM (128 + SIGINT)

// Nothing was measured and the probes say why, other than a missing route:
// ping itself cannot work here (not installed, not permitted, broken), so
// the report says nothing about the network. A machine with no route
// anywhere was measured to be offline, which is a result (CRITICAL).
bool CouldNotRun(const Report& report);

// kExitCouldNotRun when CouldNotRun, else the status of the overall state
// (an unknown state counts as an error of the program).
int ExitStatusFor(const Report& report);

// Whether a watch sent no echo at all: ping cannot work here (a line that
// went dark still sent its echoes, and lost them).
bool WatchMeasuredNothing(const WatchReport& watch);

// The status a watch ends with: kExitCouldNotRun when it measured nothing,
// else kExitCritical for an outage of the line or a diagnosis whose state is
// CRITICAL, kExitDegraded for any other episode (those only counted too),
// kExitOk for none.
int ExitStatusFor(const WatchReport& watch);

}  // namespace diag
