// The probe commands: starts the system ping and traceroute with fixed
// argument lists and reads replies and hop addresses from their output.
#include "probe/probe_unix.h"

#include <re2/re2.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <limits>

#include "probe/command.h"
#include "report/causes.h"
#include "probe/stats.h"
#include "text/i18n.h"
#include "text/strings.h"

namespace diag {
namespace {

struct Patterns {
  RE2 reply;
  RE2 address;
  RE2 hopLine;
  RE2 summary;

  static RE2::Options options() {
    // Latin-1 makes '.' step over any byte, so binary or mis-encoded output
    // is read byte by byte instead of being rejected as invalid UTF-8.
    RE2::Options o;
    o.set_encoding(RE2::Options::EncodingLatin1);
    o.set_log_errors(false);
    return o;
  }
  Patterns()
      : reply(R"(icmp_seq[= ](\d+).*?ttl[= ](\d+).*?time[=<]\s*([\d.]+)\s*ms)", options()),
        address(R"(\b(\d{1,3}\.\d{1,3}\.\d{1,3}\.\d{1,3})\b)", options()),
        hopLine(R"(^\s*(\d+)\s+(.*)$)", options()),
        summary(R"((\d+) packets transmitted, (\d+) (?:packets )?received)", options()) {}
};

const Patterns& patterns() {
  static const Patterns p;
  return p;
}
// Compiled at start-up, then shared read-only by every probe task.
[[maybe_unused]] const Patterns& gCompiledAtStartup = patterns();

// A whole decimal integer; anything else (overflow included) reads as 0.
int64_t readInt(std::string_view s) {
  int64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return 0;
  return v;
}

// A whole decimal number with a point, independent of the process locale.
// "." or "1.2.3" read as 0, and so does a value too large to be finite, which
// would otherwise make the report impossible to encode.
double readMs(std::string_view s) {
  double v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::fixed);
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return 0;
  return v;
}

bool validQuad(std::string_view s) {
  int parts = 0;
  while (!s.empty()) {
    const auto dot = s.find('.');
    const std::string_view part = s.substr(0, dot);
    if (part.empty() || readInt(part) > 255) return false;
    ++parts;
    if (dot == std::string_view::npos) break;
    s.remove_prefix(dot + 1);
  }
  return parts == 4;
}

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

}  // namespace

ProbeSummary parseSummary(std::string_view output) {
  ProbeSummary sum;
  re2::StringPiece sent, received;
  if (RE2::PartialMatch(re2::StringPiece(output.data(), output.size()), patterns().summary, &sent,
                        &received)) {
    sum.found = true;
    sum.transmitted = readInt(std::string_view(sent.data(), sent.size()));
    sum.received = readInt(std::string_view(received.data(), received.size()));
  }
  return sum;
}

int64_t waitSeconds(std::chrono::nanoseconds timeout) {
  const int64_t s = std::chrono::duration_cast<std::chrono::seconds>(timeout).count();
  return s < 1 ? 1 : s;
}

std::vector<Sample> parseReplies(std::string_view output) {
  std::vector<Sample> samples;
  const RE2& re = patterns().reply;
  re2::StringPiece rest(output.data(), output.size());
  re2::StringPiece seq, ttl, time;
  while (RE2::FindAndConsume(&rest, re, &seq, &ttl, &time)) {
    Sample s;
    s.TTL = readInt(std::string_view(ttl.data(), ttl.size()));
    s.RTT = readMs(std::string_view(time.data(), time.size()));
    s.OK = true;
    samples.push_back(s);
  }
  return samples;
}

std::vector<std::string> parseHops(std::string_view output) {
  std::vector<std::string> hops;
  const Patterns& p = patterns();
  while (true) {
    const auto nl = output.find('\n');
    const std::string_view line = output.substr(0, nl);
    re2::StringPiece rest;
    if (RE2::FullMatch(re2::StringPiece(line.data(), line.size()), p.hopLine, nullptr, &rest)) {
      std::string entry;
      re2::StringPiece candidate;
      while (RE2::FindAndConsume(&rest, p.address, &candidate)) {
        const std::string_view quad(candidate.data(), candidate.size());
        if (validQuad(quad)) {
          entry = std::string(quad);
          break;
        }
      }
      hops.push_back(std::move(entry));
    }
    if (nl == std::string_view::npos) break;
    output.remove_prefix(nl + 1);
  }
  return hops;
}

Ping PingHost(const std::string& ip, int64_t count, std::chrono::nanoseconds timeout,
              std::string_view lang, const ProbeEnv& env) {
  // ping -c 0 would ping until killed: a count below 1 means one request.
  count = std::max<int64_t>(count, 1);
  const std::string wait = std::to_string(waitSeconds(timeout));
  const std::string n = std::to_string(count);
  const double c = static_cast<double>(count);

  CommandResult run = runCommand("ping", {"-n", "-c", n, "-i", "0.25", "-W", wait, ip},
                                 env.limit("ping", ip, limitOf(c * 0.4 + 15)));
  std::vector<Sample> samples = parseReplies(run.output);
  if (samples.empty() && AsciiLower(run.output).find("interval") != std::string::npos) {
    // Unprivileged users may not go below ping's minimal interval.
    run = runCommand("ping", {"-n", "-c", n, "-i", "1", "-W", wait, ip},
                     env.limit("ping", ip, limitOf(c * 1 + 20)));
    samples = parseReplies(run.output);
  }
  const bool anyReply = !samples.empty();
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
  if (samples.size() > static_cast<std::size_t>(count)) samples.resize(static_cast<std::size_t>(count));
  while (samples.size() < static_cast<std::size_t>(count)) samples.push_back(Sample{});

  Ping ping = BuildPing(ip, std::move(samples));
  if (!anyReply) {
    ping.Cause = Cause::NoReply;
    ping.Error = CauseText(Cause::NoReply, "ping", lang);
  }
  return ping;
}

TraceResult TracePath(const std::string& ip, int64_t maxTTL, std::chrono::nanoseconds timeout,
                      std::string_view lang, const ProbeEnv& env) {
  const int64_t wait = waitSeconds(timeout);
  const CommandResult run =
      runCommand("traceroute",
                 {"-n", "-q", "2", "-w", std::to_string(wait), "-m", std::to_string(maxTTL), ip},
                 env.limit("traceroute", ip,
                           limitOf(static_cast<double>(maxTTL) * static_cast<double>(wait) * 2 + 30)));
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
    res.hops = parseHops(run.output);
    if (res.hops.empty()) {
      const std::string low = AsciiLower(run.output);
      if (saysDenied(low)) {
        fail(Cause::Denied);
      } else if (saysNoRoute(low)) {
        fail(Cause::NoRoute);
      } else if (low.find("traceroute to ") == std::string::npos) {
        // Not even traceroute's heading: some other program's output.
        fail(Cause::Unreadable);
      }
      return res;
    }
    // traceroute -m N prints at most N hop lines. Lines beyond that come from
    // a program that ignored -m, and each would become a ping of its own:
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
