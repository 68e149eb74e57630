// The probe check: one ping and a one-hop trace of the loopback address tell,
// before any target is touched, whether the system's ping and traceroute can
// measure on this machine, and why not when they cannot.
#include "probe/probe_check.h"

#include "probe/bounded_tasks.h"
#include "probe/probe_unix.h"
#include "report/causes.h"

namespace diag {
namespace {

constexpr const char* kLoopback = "127.0.0.1";

// Only a stated reason stops anything. A loopback without a route says
// nothing about the programs, and a check that ran out of time may only mean
// a busy machine: the run then goes on and each probe speaks for itself.
bool stopsTheRun(Cause cause) { return cause != Cause::NoRoute && cause != Cause::TimedOut; }

}  // namespace

ProbeCheck CheckProbes(std::chrono::nanoseconds timeout, std::string_view lang,
                       const ProbeEnv& env) {
  Ping ping;
  TraceResult trace;
  // Two tasks, each writing only its own value.
  runBounded(2, 2, [&](std::size_t i) {
    if (i == 0) {
      ping = PingHost(kLoopback, 1, timeout, lang, env);
    } else {
      trace = TracePath(kLoopback, 1, timeout, lang, env);
    }
  }, env.startThread);
  ProbeCheck check;
  if (!ping.Measured() && ping.Cause != Cause::None && stopsTheRun(ping.Cause)) {
    check.ping = {ping.Cause, ping.Error};
  }
  if (trace.err) {
    if (stopsTheRun(trace.cause)) check.trace = {trace.cause, trace.err->message};
  } else if (trace.hops.empty()) {
    check.trace = {Cause::Unreadable, CauseText(Cause::Unreadable, "trace", lang)};
  }
  return check;
}

List<Result> UnmeasuredResults(const std::vector<Target>& targets, const ProbeFault& fault) {
  List<Result> out;
  for (const Target& t : targets) {
    Result r;
    r.target = t;
    r.ping.IP = t.IP;
    r.ping.Cause = fault.cause;
    r.ping.Error = fault.text;
    out.push_back(std::move(r));
  }
  return out;
}

Path UntracedPath(const Target& target, const ProbeFault& fault, std::string_view lang) {
  Path path;
  path.Target = target.IP;
  path.Label = target.Name(lang);
  path.Site = target.Site;
  path.Cause = fault.cause;
  path.Error = fault.text;
  return path;
}

}  // namespace diag
