// The probe commands: the system's ping and tracing program, each in its dialect.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "probe/dialect.h"
#include "probe/probe_env.h"
#include "report/report.h"
#include "text/error.h"

namespace diag {

// Pings one IPv4 address `count` times with the ping of `dialect`. A measured
// ping has one sample per request sent (`count`, or fewer when ping says it
// stopped early), in sequence order, each with its send time after
// `env.origin`; one that could not measure (ping missing, not
// permitted, no route, output it cannot read) has none, `Sent` 0, and the
// cause as its code and as its error text in `lang`. The command runs under
// the limit `env` gives it.
Ping PingHost(const std::string& ip, int64_t count, std::chrono::nanoseconds timeout,
              std::string_view lang, PingDialect dialect, const ProbeEnv& env);

struct TraceResult {
  std::vector<std::string> hops;  // one entry per hop; empty text for a hop that never answered
  MaybeError err;                 // in the language asked for
  Cause cause = Cause::None;      // the code of err
};
// Traces the path to one IPv4 address with `tracer`, at most `maxTTL` hops.
TraceResult TracePath(const std::string& ip, int64_t maxTTL, std::chrono::nanoseconds timeout,
                      std::string_view lang, const Tracer& tracer, const ProbeEnv& env);

// Why a ping that was started ended by itself, from what it printed: not
// permitted, no route, or Failed for any other reason.
Cause EndedPingCause(const std::string& output);

// The whole seconds each probe waits for an answer, at least one; exposed for tests.
int64_t waitSeconds(std::chrono::nanoseconds timeout);

}  // namespace diag
