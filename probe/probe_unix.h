// The probe commands: the system ping and traceroute and the parsing of their output.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "probe/probe_env.h"
#include "report/report.h"
#include "text/error.h"

namespace diag {

// Pings one IPv4 address `count` times. A measured ping has `count` samples;
// one that could not measure (ping missing, not permitted, no route, output
// it cannot read) has none, `Sent` 0, and the cause as its code and as its
// error text in `lang`. The command runs under the limit `env` gives it.
Ping PingHost(const std::string& ip, int64_t count, std::chrono::nanoseconds timeout,
              std::string_view lang, const ProbeEnv& env);

struct TraceResult {
  std::vector<std::string> hops;  // one entry per hop line; empty text for "*"
  MaybeError err;                 // in the language asked for
  Cause cause = Cause::None;      // the code of err
};
TraceResult TracePath(const std::string& ip, int64_t maxTTL, std::chrono::nanoseconds timeout,
                      std::string_view lang, const ProbeEnv& env);

// Parsing and argument helpers, exposed for tests and fuzzing.
int64_t waitSeconds(std::chrono::nanoseconds timeout);
std::vector<Sample> parseReplies(std::string_view output);
std::vector<std::string> parseHops(std::string_view output);

// ping's closing count ("N packets transmitted, M received"), when printed.
struct ProbeSummary {
  bool found = false;
  int64_t transmitted = 0;
  int64_t received = 0;
};
ProbeSummary parseSummary(std::string_view output);

}  // namespace diag
