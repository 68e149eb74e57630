// How a traced path ends. A trace that stops short of its target is common
// (the target or a firewall before it does not answer traces) and must be
// said as it is: the last measured hop then stands for the destination in
// the figures, but it is not the target.
#include "report/trace_end.h"

#include <algorithm>
#include <map>

#include "text/i18n.h"
#include "text/strings.h"

namespace diag {

TraceEnd EndOfTrace(const Path& path) {
  TraceEnd end;
  // Where each address was last seen, and how many answering hops came
  // before it then: an address that returns after others answered in
  // between went round a loop; one seen at the next hop again did not.
  std::map<std::string, std::size_t> lastSeen;
  std::size_t answered = 0;
  for (const Hop& hop : path.Hops) {
    if (hop.IP.empty()) continue;
    ++answered;
    end.LastAnswering = hop.Index;
    end.LastAnsweringIP = hop.IP;
    if (hop.IP == path.Target) end.ReachedTarget = true;
    auto [it, fresh] = lastSeen.try_emplace(hop.IP, answered);
    if (!fresh) {
      const bool otherBetween = answered - it->second > 1;
      it->second = answered;
      if (!otherBetween) continue;
      if (end.LoopFrom == 0) end.LoopFrom = hop.Index;
      if (std::find(end.LoopIPs.begin(), end.LoopIPs.end(), hop.IP) == end.LoopIPs.end()) {
        end.LoopIPs.push_back(hop.IP);
      }
    }
  }
  // A path that gets to its target after all did not loop: the routers let
  // its packets through.
  if (end.ReachedTarget) {
    end.LoopFrom = 0;
    end.LoopIPs.clear();
  }
  return end;
}

std::string TraceEndSentence(const Path& path, std::string_view lang) {
  const TraceEnd end = EndOfTrace(path);
  if (end.ReachedTarget || path.Hops.empty()) return {};
  const TextsIn t(lang);
  if (end.Loop()) return t("trace.loop", end.LoopFrom, Join(end.LoopIPs, ", "), path.Target);
  if (end.LastAnswering == 0) return t("trace.silent", path.Target);
  return t("trace.deadend", path.Target, end.LastAnswering);
}

}  // namespace diag
