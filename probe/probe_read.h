// Reading what the probe programs print: ping replies and summaries, and the
// hop addresses of a trace.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "report/report.h"

namespace diag {

// Replies in the form of iputils ping ("64 bytes from A: icmp_seq=1 ttl=57 time=12.3 ms").
std::vector<Sample> parseReplies(std::string_view output);

// ping's closing count ("N packets transmitted, M [packets ]received"), when printed.
struct ProbeSummary {
  bool found = false;
  int64_t transmitted = 0;
  int64_t received = 0;
};
ProbeSummary parseSummary(std::string_view output);

// The hops of a traceroute: one entry per hop line ("N  ..."), the line's
// first address, empty for a hop of stars.
std::vector<std::string> parseHops(std::string_view output);

}  // namespace diag
