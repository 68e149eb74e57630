// The check made before a run sends anything off the machine: which ping and
// which tracing program are here, in which dialect, and can they measure at
// all? And the records a run keeps when they cannot.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "probe/dialect.h"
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
  ProbeTools tools;  // what the run is to use
};

// Asks ping and the tracing programs who they are (-V), then pings the
// loopback address once and traces it with one hop, the two at the same time
// and under the limits `env` gives, with texts in `lang`. Tracing programs
// are tried in the order of preference: Debian's traceroute, inetutils'
// traceroute, tracepath, BusyBox's traceroute; the first whose trace of the
// loopback does not fail is the run's, else the first found and its fault.
// Debian's traceroute, where it is `traceroute`, is the only one tried.
// Neither a loopback without a route nor a probe that ran out of time counts
// against a program.
ProbeCheck CheckProbes(std::chrono::nanoseconds timeout, std::string_view lang,
                       const ProbeEnv& env);

// The tracing programs present, in the order of preference (asks each -V as
// needed). A `traceroute` that names no known dialect comes last, with
// Debian's argument list: its output decides whether it can be read.
std::vector<Tracer> FindTracers();

// The targets as unmeasured results: nothing sent, the fault as their error.
List<Result> UnmeasuredResults(const std::vector<Target>& targets, const ProbeFault& fault);

// The target's path as one that was not traced, for the given fault, with its
// label in `lang`.
Path UntracedPath(const Target& target, const ProbeFault& fault, std::string_view lang);

}  // namespace diag
