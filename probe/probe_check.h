// The check made before a run sends anything off the machine: can ping and
// traceroute measure at all here? And the records a run keeps when they cannot.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "report/report.h"

namespace diag {

// Empty text: the program can measure. Otherwise the error text of why not.
struct ProbeCheck {
  std::string pingCause;
  std::string traceCause;
};

// Pings the loopback address once and traces it with one hop, both at the
// same time and under the usual limits. Neither a loopback without a route
// nor a probe that ran out of time counts against a program.
ProbeCheck CheckProbes(std::chrono::nanoseconds timeout);

// The targets as unmeasured results: nothing sent, the cause as their error.
List<Result> UnmeasuredResults(const std::vector<Target>& targets, const std::string& cause);

// The target's path as one that was not traced, for the given cause.
Path UntracedPath(const Target& target, const std::string& cause);

}  // namespace diag
