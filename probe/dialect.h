// The dialects of the system's probe programs: which one a program speaks,
// told from what it prints for -V, the argument list each one takes and how
// long a trace in each may run.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace diag {

// The ping programs this program can read.
enum class PingDialect {
  Iputils,    // iputils ping (Debian, Ubuntu, Fedora), and any ping that does not say
  Inetutils,  // GNU inetutils ping
  BusyBox,    // BusyBox ping
};

// The tracing programs, in the order a run prefers them.
enum class TraceDialect {
  Traceroute,  // Debian's traceroute ("Modern traceroute for Linux")
  Inetutils,   // GNU inetutils traceroute
  Tracepath,   // iputils tracepath
  BusyBox,     // BusyBox traceroute
};

// Whether several traces of this program can run at once without taking one
// another's answers. Debian's traceroute and tracepath read the errors of
// their own sockets; inetutils' traceroute reads every ICMP reply the machine
// gets, and six at once were seen to file one path's hops under another
// (BusyBox's reads them alike, and is taken to do the same).
bool TracesSideBySide(TraceDialect dialect);

// The tracing program a run uses: its dialect and the name it is started by.
struct Tracer {
  TraceDialect dialect = TraceDialect::Traceroute;
  std::string program = "traceroute";
};

// The probe programs of a run, as the check before it found them.
struct ProbeTools {
  PingDialect ping = PingDialect::Iputils;
  Tracer trace;
};

// Who a program says it is in what it printed for -V; nullopt when the text
// names none of the known dialects.
std::optional<PingDialect> PingDialectOf(std::string_view versionOutput);
std::optional<TraceDialect> TraceDialectOf(std::string_view versionOutput);

// What `program -V` printed, or nullopt when the program is not installed.
// Every known dialect answers at once without sending anything.
std::optional<std::string> AskVersion(const std::string& program);

// The name a report gives the tool: "ping", "busybox ping", "tracepath"...
const char* ToolName(PingDialect dialect);
const char* ToolName(TraceDialect dialect);

// The sequence number a ping of `dialect` gives its first echo request:
// iputils counts from 1, inetutils and BusyBox from 0.
int64_t FirstSeq(PingDialect dialect);

// The argument lists, the address last. `wait` is in whole seconds.
std::vector<std::string> PingArgs(PingDialect dialect, int64_t count, const std::string& interval,
                                  int64_t wait, const std::string& ip);
// A ping that sends one echo every `interval` (in seconds, "1.25") until
// it is stopped: no count and no wait, which only matter at a ping's end.
std::vector<std::string> StreamPingArgs(PingDialect dialect, const std::string& interval,
                                        const std::string& ip);
std::vector<std::string> TraceArgs(TraceDialect dialect, int64_t maxTTL, int64_t wait,
                                   const std::string& ip);

// The longest a whole trace may take, in seconds.
double TraceSeconds(TraceDialect dialect, int64_t maxTTL, int64_t wait);

}  // namespace diag
