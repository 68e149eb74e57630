// The probe commands: starts the system's ping and tracing program with the
// argument list of their dialect (probe/dialect), reads their output
// (probe/probe_read) and says why a probe that measured nothing could not.
#include "probe/probe_unix.h"

#include <algorithm>
#include <initializer_list>

#include "probe/command.h"
#include "probe/probe_read.h"
#include "probe/stats.h"
#include "report/causes.h"
#include "text/i18n.h"
#include "text/strings.h"

namespace diag {
namespace {

std::string_view trimSpace(std::string_view s) {
  constexpr std::string_view ws = " \t\n\r\v\f";
  const auto b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

// seconds as a wall-clock limit, saturating instead of overflowing.
std::chrono::nanoseconds limitOf(double seconds) {
  const double ns = seconds * 1e9;
  constexpr double cap = 365.0 * 24 * 3600 * 1e9;
  return std::chrono::nanoseconds(static_cast<int64_t>(std::clamp(ns, 0.0, cap)));
}

bool mentions(const std::string& lowered, std::initializer_list<const char*> words) {
  for (const char* w : words) {
    if (lowered.find(w) != std::string::npos) return true;
  }
  return false;
}

// The probe's own words for "the system refused", and for "there is no route
// at all" (the local connect error, not a router's unreachable reply).
bool saysDenied(const std::string& lowered) { return mentions(lowered, {"not permitted", "denied"}); }
bool saysNoRoute(const std::string& lowered) {
  return mentions(lowered, {"network is unreachable", "no route to host"});
}

// Why a ping without a single reply line measured nothing, or None when it
// did measure: its summary says requests went out and none came back.
Cause unmeasuredPing(const CommandResult& run) {
  if (!run.started) return Cause::Missing;
  if (run.timedOut) return Cause::TimedOut;
  const std::string low = AsciiLower(run.output);
  if (saysDenied(low)) return Cause::Denied;
  ProbeSummary sum = parseSummary(run.output);
  if (sum.found && sum.transmitted > 0) {
    // Replies counted by ping itself but none read here: a reply format this
    // program does not know. Calling that loss would be a false verdict.
    return sum.received > 0 ? Cause::Unreadable : Cause::None;
  }
  if (saysNoRoute(low)) return Cause::NoRoute;
  return Cause::Unreadable;
}

// Milliseconds from the run's origin to `t`, or -1 when the environment has
// no origin (a probe started outside a run) or `t` is before it.
int64_t sinceOrigin(std::chrono::steady_clock::time_point t, const ProbeEnv& env) {
  if (env.origin == std::chrono::steady_clock::time_point{} || t < env.origin) return -1;
  return std::chrono::duration_cast<std::chrono::milliseconds>(t - env.origin).count();
}

// Each request's send time: the series' start plus its place times the interval.
void stampSendTimes(std::vector<Sample>& samples, int64_t firstSeq, int64_t startMs, int64_t intervalMs) {
  for (Sample& s : samples) s.SentMs = startMs < 0 ? -1 : startMs + (s.Seq - firstSeq) * intervalMs;
}

bool anyAddress(const std::vector<std::string>& hops) {
  return std::any_of(hops.begin(), hops.end(), [](const std::string& h) { return !h.empty(); });
}

// The hops of a trace that printed something, or why it traced nothing.
struct ReadTrace {
  std::vector<std::string> hops;
  Cause cause = Cause::None;
};

ReadTrace readTrace(TraceDialect dialect, const std::string& output) {
  TraceHops read = readHops(dialect, output);
  ReadTrace r;
  r.hops = std::move(read.hops);
  if (anyAddress(r.hops)) return r;
  // Not one address: the program's own words may say why. inetutils and
  // BusyBox print their errors on a line that starts with the hop number.
  const std::string low = AsciiLower(output);
  // tracepath prints no heading: its hop lines are all there is to know it by.
  const bool heading = dialect != TraceDialect::Tracepath && low.find("traceroute to ") != std::string::npos;
  const bool recognised = !r.hops.empty() || heading;
  if (saysDenied(low)) {
    r.cause = Cause::Denied;
  } else if (saysNoRoute(low)) {
    r.cause = Cause::NoRoute;
  } else if (read.sendFailed) {
    // tracepath says only "send failed". Without a route it has learnt no MTU
    // for the way out (no "[LOCALHOST] pmtu" line); with one, this machine
    // refused to send. On the loopback, which always has a route, a refusal
    // reads as no route and the check lets the run go on: the targets' traces
    // then say that they were refused.
    r.cause = read.localMtu ? Cause::Denied : Cause::NoRoute;
  } else if (!recognised) {
    // Neither hop lines nor a heading: some other program's output.
    r.cause = Cause::Unreadable;
  }
  if (r.cause != Cause::None) r.hops.clear();
  return r;
}

}  // namespace

Cause EndedPingCause(const std::string& output) {
  const std::string low = AsciiLower(output);
  if (saysDenied(low)) return Cause::Denied;
  if (saysNoRoute(low)) return Cause::NoRoute;
  return Cause::Failed;
}

int64_t waitSeconds(std::chrono::nanoseconds timeout) {
  const int64_t s = std::chrono::duration_cast<std::chrono::seconds>(timeout).count();
  return s < 1 ? 1 : s;
}

Ping PingHost(const std::string& ip, int64_t count, std::chrono::nanoseconds timeout,
              std::string_view lang, PingDialect dialect, const ProbeEnv& env) {
  // ping -c 0 would ping until killed: a count below 1 means one request.
  count = std::max<int64_t>(count, 1);
  const int64_t wait = waitSeconds(timeout);
  const double c = static_cast<double>(count);

  CommandResult run;
  EchoSeries series;
  // ping sends on a fixed clock from its start, so each request's send time
  // is the start plus its place in the series times the interval.
  const auto attempt = [&](const char* interval, int64_t intervalMs, double limitSeconds) {
    const auto start = std::chrono::steady_clock::now();
    run = runCommand("ping", PingArgs(dialect, count, interval, wait, ip),
                     env.limit("ping", ip, limitOf(limitSeconds)));
    series = readSeries(dialect, run.output, count);
    stampSendTimes(series.samples, FirstSeq(dialect), sinceOrigin(start, env), intervalMs);
  };
  // ping ends about W after its last request (two round trips when some
  // came back, each at most W): (N - 1) x 0.25 + 2W at most, 3.5 s for 10
  // requests that nothing answers, measured. The limit leaves 0.4 s per
  // request and 5 s on top for a loaded machine, so a ping that hangs costs
  // seconds, not the 15 s and more it used to.
  const double w = static_cast<double>(wait);
  attempt("0.25", 250, c * 0.4 + 2 * w + 5);
  if (series.replies == 0 && AsciiLower(run.output).find("interval") != std::string::npos) {
    // Unprivileged users may not go below ping's minimal interval.
    attempt("1", 1000, c * 1 + 20);
  }
  const bool anyReply = series.replies > 0;
  if (!anyReply) {
    if (const Cause cause = unmeasuredPing(run); cause != Cause::None) {
      // Nothing is known to have been sent: no samples and no loss figure.
      Ping ping;
      ping.IP = ip;
      ping.Cause = cause;
      ping.Error = CauseText(cause, "ping", lang);
      return ping;
    }
  }

  Ping ping = BuildPing(ip, std::move(series.samples));
  if (!anyReply) {
    ping.Cause = Cause::NoReply;
    ping.Error = CauseText(Cause::NoReply, "ping", lang);
  }
  return ping;
}

TraceResult TracePath(const std::string& ip, int64_t maxTTL, std::chrono::nanoseconds timeout,
                      std::string_view lang, const Tracer& tracer, const ProbeEnv& env) {
  const int64_t wait = waitSeconds(timeout);
  const CommandResult run =
      runCommand(tracer.program, TraceArgs(tracer.dialect, maxTTL, wait, ip),
                 env.limit(tracer.program, ip, limitOf(TraceSeconds(tracer.dialect, maxTTL, wait))));
  TraceResult res;
  const auto fail = [&](Cause cause) {
    res.cause = cause;
    res.err = Error(CauseText(cause, "trace", lang));
  };
  if (!run.started) {
    fail(Cause::Missing);
    return res;
  }
  if (!trimSpace(run.output).empty()) {
    // A non-zero exit with output still describes the path.
    ReadTrace read = readTrace(tracer.dialect, run.output);
    if (read.cause != Cause::None) {
      fail(read.cause);
      return res;
    }
    res.hops = std::move(read.hops);
    // traceroute -m N prints at most N hops. Lines beyond that come from a
    // program that ignored -m, and each would become a ping of its own:
    // thousands of addresses probed and a run that never ends.
    if (maxTTL > 0 && res.hops.size() > static_cast<std::size_t>(maxTTL)) {
      res.hops.resize(static_cast<std::size_t>(maxTTL));
    }
    return res;
  }
  const TextsIn t(lang);
  if (run.timedOut) {
    res.cause = Cause::TimedOut;
    res.err = Error(t("err.notrace", t("err.timeout")));
  } else if (run.err) {
    res.cause = Cause::Failed;
    res.err = Error(t("err.notrace", *run.err));
  } else {
    res.cause = Cause::Failed;
    res.err = Error(t("err.notrace2"));
  }
  return res;
}

}  // namespace diag
