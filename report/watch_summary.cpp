// Rounds into one-minute buckets.
#include "report/watch_summary.h"

#include <algorithm>

namespace diag {

void AddToSummary(WatchSummary& s, const WatchRound& round) {
  const int64_t start = round.MonoMs - round.MonoMs % kBucketMs;
  if (s.Buckets.empty() || s.Buckets.back().StartMonoMs < start) {
    s.Buckets.push_back(SummaryBucket{start, round.WallMs, {}});
  }
  SummaryBucket& b = s.Buckets.back();  // a late round joins the latest minute
  for (const GroupRound& gr : round.Groups) {
    auto it = std::find_if(b.Groups.begin(), b.Groups.end(),
                           [&](const GroupBucket& g) { return g.Group == gr.Group; });
    if (it == b.Groups.end()) {
      b.Groups.push_back(GroupBucket{gr.Group});
      it = b.Groups.end() - 1;
    }
    it->Sent += gr.Sent;
    it->Lost += gr.Lost;
    for (double rtt : gr.RTTs) {
      it->MinMs = it->Replies ? std::min(it->MinMs, rtt) : rtt;
      it->MaxMs = std::max(it->MaxMs, rtt);
      it->SumMs += rtt;
      ++it->Replies;
    }
  }
}

}  // namespace diag
