// The probe check: what the programs say they are, then one ping and a
// one-hop trace of the loopback address tell, before any target is touched,
// which programs the run uses, whether they can measure on this machine, and
// why not when they cannot.
#include "probe/probe_check.h"

#include <optional>

#include "probe/bounded_tasks.h"
#include "probe/dialect.h"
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

std::vector<Tracer> FindTracers() {
  const std::optional<std::string> traceroute = AskVersion("traceroute");
  const std::optional<TraceDialect> named =
      traceroute ? TraceDialectOf(*traceroute) : std::optional<TraceDialect>();
  if (named == TraceDialect::Traceroute) return {{TraceDialect::Traceroute, "traceroute"}};
  std::vector<Tracer> found;
  const auto speaks = [](const char* program, TraceDialect dialect) {
    const std::optional<std::string> said = AskVersion(program);
    return said && TraceDialectOf(*said) == dialect;
  };
  // inetutils' traceroute is "traceroute" where it was chosen as such, and
  // keeps its own name beside another one (Ubuntu's package installs both).
  if (named == TraceDialect::Inetutils) {
    found.push_back({TraceDialect::Inetutils, "traceroute"});
  } else if (speaks("inetutils-traceroute", TraceDialect::Inetutils)) {
    found.push_back({TraceDialect::Inetutils, "inetutils-traceroute"});
  }
  if (speaks("tracepath", TraceDialect::Tracepath)) found.push_back({TraceDialect::Tracepath, "tracepath"});
  if (named == TraceDialect::BusyBox) found.push_back({TraceDialect::BusyBox, "traceroute"});
  if (traceroute && !named) found.push_back({TraceDialect::Traceroute, "traceroute"});
  return found;
}

ProbeCheck CheckProbes(std::chrono::nanoseconds timeout, std::string_view lang,
                       const ProbeEnv& env) {
  ProbeCheck check;
  Ping ping;
  TraceResult trace;
  // Two tasks, each writing only its own values.
  runBounded(2, 2, [&](std::size_t i) {
    if (i == 0) {
      // A ping that does not say what it is gets iputils' arguments and reader.
      if (const std::optional<std::string> said = AskVersion("ping")) {
        check.tools.ping = PingDialectOf(*said).value_or(PingDialect::Iputils);
      }
      ping = PingHost(kLoopback, 1, timeout, lang, check.tools.ping, env);
      return;
    }
    const std::vector<Tracer> tracers = FindTracers();
    if (tracers.empty()) {
      trace.cause = Cause::Missing;
      trace.err = Error(CauseText(Cause::Missing, "trace", lang));
      return;
    }
    for (std::size_t k = 0; k < tracers.size(); ++k) {
      TraceResult tried = TracePath(kLoopback, 1, timeout, lang, tracers[k], env);
      const bool usable = tried.err ? !stopsTheRun(tried.cause) : !tried.hops.empty();
      if (k == 0 || usable) {
        check.tools.trace = tracers[k];
        trace = std::move(tried);
      }
      if (usable) break;
    }
  }, env.startThread);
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
