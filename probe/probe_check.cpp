// The probe check: one ping and a one-hop trace of the loopback address tell,
// before any target is touched, whether the system's ping and traceroute can
// measure on this machine, and why not when they cannot.
#include "probe/probe_check.h"

#include "probe/bounded_tasks.h"
#include "probe/probe_unix.h"
#include "text/i18n.h"

namespace diag {
namespace {

constexpr const char* kLoopback = "127.0.0.1";

}  // namespace

ProbeCheck CheckProbes(std::chrono::nanoseconds timeout) {
  Ping ping;
  TraceResult trace;
  // Two tasks, each writing only its own value.
  runBounded(2, 2, [&](std::size_t i) {
    if (i == 0) {
      ping = PingHost(kLoopback, 1, timeout);
    } else {
      trace = TracePath(kLoopback, 1, timeout);
    }
  });
  // Only a stated reason stops anything. A loopback without a route says
  // nothing about the programs, and a check that ran out of time may only
  // mean a busy machine: the run then goes on and each probe speaks for itself.
  const std::string noRoute = T("err.noroute");
  const std::string timedOut = T("err.timeout");
  ProbeCheck check;
  if (!ping.Measured() && ping.Error != noRoute && ping.Error != timedOut) {
    check.pingCause = ping.Error;
  }
  if (trace.err) {
    const std::string& e = trace.err->message;
    if (e != noRoute && e != T("err.notrace", timedOut)) check.traceCause = e;
  } else if (trace.hops.empty()) {
    check.traceCause = T("err.trace.unreadable");
  }
  return check;
}

List<Result> UnmeasuredResults(const std::vector<Target>& targets, const std::string& cause) {
  List<Result> out;
  for (const Target& t : targets) {
    Result r;
    r.target = t;
    r.ping.IP = t.IP;
    r.ping.Error = cause;
    out.push_back(std::move(r));
  }
  return out;
}

Path UntracedPath(const Target& target, const std::string& cause) {
  Path path;
  path.Target = target.IP;
  path.Label = target.Name();
  path.Site = target.Site;
  path.Error = cause;
  return path;
}

}  // namespace diag
