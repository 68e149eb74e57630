// Hop classification: rate-limited echo replies versus loss that persists.
#pragma once

#include <optional>
#include <string_view>

#include "report/report.h"

namespace diag {

struct HopClassification {
  List<Finding> Findings;          // absent when nothing was found
  std::optional<diag::Culprit> Culprit;  // first hop of persisting loss
  bool ReachedDest = false;
  double LossAtDest = 0;
};

// The findings' notes are in `lang`.
HopClassification ClassifyHops(const List<Hop>& hops, std::string_view lang);

}  // namespace diag
