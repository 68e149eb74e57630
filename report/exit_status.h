// The process's exit statuses, and the one a finished diagnosis ends a run
// from the terminal with: what scripts, cron jobs and support's instructions
// test the result by. The terminal run and any later repeated watch read
// the same table.
#pragma once

#include "report/report.h"

namespace diag {

inline constexpr int kExitOk = 0;          // the overall state is OK; also -h, -version
inline constexpr int kExitError = 1;       // the program itself failed (a file, the window)
inline constexpr int kExitUsage = 2;       // the command line is malformed
inline constexpr int kExitDegraded = 3;    // the overall state is DEGRADED
inline constexpr int kExitCritical = 4;    // the overall state is CRITICAL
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

}  // namespace diag
