// The check made before a run sends anything off the machine: can ping and
// traceroute measure at all here? And the records a run keeps when they cannot.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "probe/probe_env.h"
#include "report/report.h"

namespace diag {

// Why a program cannot measure here: its code and its text. Cause::None: it can.
struct ProbeFault {
  Cause cause = Cause::None;
  std::string text;
};

struct ProbeCheck {
  ProbeFault ping;
  ProbeFault trace;
};

// Pings the loopback address once and traces it with one hop, both at the
// same time and under the limits `env` gives, with texts in `lang`. Neither a
// loopback without a route nor a probe that ran out of time counts against a
// program.
ProbeCheck CheckProbes(std::chrono::nanoseconds timeout, std::string_view lang,
                       const ProbeEnv& env);

// The targets as unmeasured results: nothing sent, the fault as their error.
List<Result> UnmeasuredResults(const std::vector<Target>& targets, const ProbeFault& fault);

// The target's path as one that was not traced, for the given fault, with its
// label in `lang`.
Path UntracedPath(const Target& target, const ProbeFault& fault, std::string_view lang);

}  // namespace diag
