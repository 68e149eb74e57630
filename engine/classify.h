// Hop classification: rate-limited echo replies versus loss that persists.
#pragma once

#include <optional>

#include "report/report.h"

namespace diag {

struct HopClassification {
  List<Finding> Findings;          // absent when nothing was found
  std::optional<diag::Culprit> Culprit;  // first hop of persisting loss
  bool ReachedDest = false;
  double LossAtDest = 0;
};

HopClassification ClassifyHops(const List<Hop>& hops);

}  // namespace diag
