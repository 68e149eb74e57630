// How a traced path ends: whether the trace reached its target, the last hop
// that answered it, and the addresses a routing loop keeps returning to. Read
// from the path's hops alone, so a stored report tells the same as the run
// that wrote it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "report/report.h"

namespace diag {

struct TraceEnd {
  bool ReachedTarget = false;   // some hop is the traced address itself
  int64_t LastAnswering = 0;    // Index of the last hop that showed an address; 0: none did
  std::string LastAnsweringIP;
  // A loop: the trace did not reach the target, and an address came back
  // after another one answered in between (A B A). LoopFrom is the hop of
  // the first return; LoopIPs the returning addresses in the order they return.
  int64_t LoopFrom = 0;
  std::vector<std::string> LoopIPs;

  bool Loop() const { return LoopFrom > 0; }
};

TraceEnd EndOfTrace(const Path& path);

// The sentence that says where a trace that did not reach its target ends
// ("The trace did not reach 192.0.2.10; the last answering hop is 5."), or
// names its loop; empty for a trace that reached its target or has no hops.
std::string TraceEndSentence(const Path& path, std::string_view lang);

}  // namespace diag
