// Runs one child program under a wall-clock limit and returns what it printed.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "text/error.h"

namespace diag {

struct CommandResult {
  std::string output;  // stdout and stderr in write order; empty on timeout
  MaybeError err;      // none for exit status 0
  bool started = false;   // the program was found and started
  bool timedOut = false;  // killed at the limit; its output is thrown away
};

// Starts `program` (found through PATH, no shell) with `args`, stdin from
// /dev/null and LC_ALL=C added to the inherited environment. On the limit
// the child is killed with SIGKILL, `timedOut` is set and the error says
// "timed out" (the probes give their own words for it). Inside a
// cancellable run (diag/cancel.h) a cancel kills the child's group the same
// way within kCancelCheck, and nothing is started once the run is cancelled;
// the error is then "cancelled".
CommandResult runCommand(const std::string& program, const std::vector<std::string>& args,
                         std::chrono::nanoseconds limit);

}  // namespace diag
