// The figures of one group's round.
#include "report/watch.h"

#include <algorithm>
#include <numeric>

namespace diag {

double GroupRound::AvgMs() const {
  if (RTTs.empty()) return 0;
  return std::accumulate(RTTs.begin(), RTTs.end(), 0.0) / static_cast<double>(RTTs.size());
}

double GroupRound::MaxMs() const {
  return RTTs.empty() ? 0 : *std::max_element(RTTs.begin(), RTTs.end());
}

}  // namespace diag
