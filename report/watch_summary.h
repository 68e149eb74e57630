// The rounds of a watch summarised in fixed one-minute buckets: what the
// timeline over the whole watch and the watch report show, in memory that
// grows by one bucket a minute however many rounds there were.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "report/watch.h"

namespace diag {

inline constexpr int64_t kBucketMs = 60'000;

struct GroupBucket {
  std::string Group;
  int64_t Sent = 0;
  int64_t Lost = 0;
  int64_t Replies = 0;
  double MinMs = 0;
  double SumMs = 0;  // of the replies, for the average
  double MaxMs = 0;

  double AvgMs() const { return Replies ? SumMs / static_cast<double>(Replies) : 0; }
  double LossPct() const { return Sent ? 100.0 * static_cast<double>(Lost) / static_cast<double>(Sent) : 0; }
};

struct SummaryBucket {
  int64_t StartMonoMs = 0;  // a multiple of kBucketMs after the watch's start
  int64_t StartWallMs = 0;  // the wall clock of its first round
  std::vector<GroupBucket> Groups;
};

struct WatchSummary {
  std::vector<SummaryBucket> Buckets;  // in time order; minutes without rounds have none
};

// Adds a round to the bucket of its minute.
void AddToSummary(WatchSummary& s, const WatchRound& round);

}  // namespace diag
