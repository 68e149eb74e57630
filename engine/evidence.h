// Evidence about loss: how far a handful of echo results can be trusted, and
// the pooling of every echo result that one address gave during a run.
#pragma once

#include <cstdint>

#include "report/report.h"

namespace diag {

struct LossCount {
  int64_t Sent = 0;
  int64_t Lost = 0;

  LossCount& operator+=(const LossCount& o) {
    Sent += o.Sent;
    Lost += o.Lost;
    return *this;
  }
};

// The echo results behind a hop's figures: zero sent when they are not known
// (a hop read back from a file, or built by hand).
LossCount CountOf(const Hop& hop);

// One-sided 95 % Wilson score bounds of the lost fraction (0..1): the true
// loss is above the lower bound, and below the upper bound, with 95 %
// confidence each. Nothing sent tells nothing: 0 and 1.
double LossLowerBound(LossCount c);
double LossUpperBound(LossCount c);

// Gives every measured hop of every path the figures of all echo results its
// address gave during the run: its pings in each path that passes it, and
// the target's own ping when the hop is one of `targets`. Hops without
// known echo results keep their figures. Once per run: the pooled results
// replace each hop's own.
void PoolByAddress(const List<Result>& targets, List<Path>& paths);

}  // namespace diag
