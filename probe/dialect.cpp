// The probe dialects. Every known program answers -V at once: iputils and
// inetutils with a version line, Debian's traceroute with its name on
// standard error, BusyBox with its usage text (it has no -V), which names it.
// Recorded outputs of each are in tests/fixtures/probe/<dialect>/.
#include "probe/dialect.h"

#include <cmath>

#include "probe/command.h"

namespace diag {
namespace {

bool says(std::string_view text, std::string_view words) {
  return text.find(words) != std::string_view::npos;
}

// A program that does not answer -V within this is taken for one that does
// not say who it is. Not scaled for tests: no fake ever makes it wait.
constexpr std::chrono::seconds kVersionLimit{5};

}  // namespace

std::optional<PingDialect> PingDialectOf(std::string_view out) {
  if (says(out, "ping from iputils")) return PingDialect::Iputils;
  if (says(out, "GNU inetutils")) return PingDialect::Inetutils;
  if (says(out, "BusyBox v")) return PingDialect::BusyBox;
  return std::nullopt;
}

std::optional<TraceDialect> TraceDialectOf(std::string_view out) {
  if (says(out, "Modern traceroute for Linux")) return TraceDialect::Traceroute;
  if (says(out, "GNU inetutils")) return TraceDialect::Inetutils;
  if (says(out, "tracepath from iputils")) return TraceDialect::Tracepath;
  if (says(out, "BusyBox v")) return TraceDialect::BusyBox;
  return std::nullopt;
}

std::optional<std::string> AskVersion(const std::string& program) {
  CommandResult run = runCommand(program, {"-V"}, kVersionLimit);
  if (!run.started) return std::nullopt;
  return std::move(run.output);
}

const char* ToolName(PingDialect dialect) {
  switch (dialect) {
    case PingDialect::Inetutils:
      return "inetutils ping";
    case PingDialect::BusyBox:
      return "busybox ping";
    case PingDialect::Iputils:
      break;
  }
  return "ping";
}

const char* ToolName(TraceDialect dialect) {
  switch (dialect) {
    case TraceDialect::Inetutils:
      return "inetutils traceroute";
    case TraceDialect::Tracepath:
      return "tracepath";
    case TraceDialect::BusyBox:
      return "busybox traceroute";
    case TraceDialect::Traceroute:
      break;
  }
  return "traceroute";
}

int64_t FirstSeq(PingDialect dialect) { return dialect == PingDialect::Iputils ? 1 : 0; }

std::vector<std::string> PingArgs(PingDialect dialect, int64_t count, const std::string& interval,
                                  int64_t wait, const std::string& ip) {
  std::vector<std::string> args;
  // BusyBox's usage has no -n; the two versions recorded accept it silently,
  // older ones need not. It never looks names up for an address anyway.
  if (dialect != PingDialect::BusyBox) args.push_back("-n");
  // -W: iputils the wait for each reply, inetutils its "linger", BusyBox the
  // wait after the last request. All in whole seconds.
  for (std::string a : {std::string("-c"), std::to_string(count), std::string("-i"), interval,
                        std::string("-W"), std::to_string(wait), ip}) {
    args.push_back(std::move(a));
  }
  return args;
}

std::vector<std::string> StreamPingArgs(PingDialect dialect, const std::string& interval,
                                        const std::string& ip) {
  std::vector<std::string> args;
  if (dialect != PingDialect::BusyBox) args.push_back("-n");  // as in PingArgs
  for (const std::string& a : {std::string("-i"), interval, ip}) args.push_back(a);
  return args;
}

std::vector<std::string> TraceArgs(TraceDialect dialect, int64_t maxTTL, int64_t wait,
                                   const std::string& ip) {
  const std::string m = std::to_string(maxTTL);
  const std::string w = std::to_string(wait);
  switch (dialect) {
    case TraceDialect::Inetutils:
      // Numeric by default; -n is refused ("invalid option -- 'n'", exit 64).
      return {"-q", "2", "-w", w, "-m", m, ip};
    case TraceDialect::Tracepath:
      // One probe per hop, sent again up to twice when none comes back, each
      // waited for about a second; it has neither -q nor -w.
      return {"-n", "-m", m, ip};
    case TraceDialect::Traceroute:
    case TraceDialect::BusyBox:
      break;
  }
  return {"-n", "-q", "2", "-w", w, "-m", m, ip};
}

double TraceSeconds(TraceDialect dialect, int64_t maxTTL, int64_t wait) {
  const double hops = static_cast<double>(maxTTL);
  // tracepath spends about 3 s on a hop that never answers, whatever the wait.
  if (dialect == TraceDialect::Tracepath) return hops * 3 + 30;
  // Debian's traceroute sends 16 probes at once (its -N) and waits at most W
  // for each, so even a trace no hop answers takes about ceil(2M / 16) x W:
  // 3.0 s for 18 and for 24 silent hops, measured. Three times that and 10 s
  // for a loaded machine still never cut a trace short, and a traceroute that
  // hangs costs seconds, not the minute and more the serial bound gave.
  if (dialect == TraceDialect::Traceroute) {
    return std::ceil(hops * 2 / 16) * static_cast<double>(wait) * 3 + 10;
  }
  // inetutils and BusyBox send the 2 probes of each hop one after the other,
  // each waited for in full.
  return hops * static_cast<double>(wait) * 2 + 30;
}

bool TracesSideBySide(TraceDialect dialect) {
  return dialect == TraceDialect::Traceroute || dialect == TraceDialect::Tracepath;
}

}  // namespace diag
