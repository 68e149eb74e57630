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

// Stores the classification of the path's hops in the path.
void ClassifyPath(Path& path, std::string_view lang);

// The judgement of a finished run's measurements: every echo result pooled
// by address (PoolByAddress), then every traced path classified, its notes
// in the report's language. Once per report: pooling replaces the originals.
void PoolAndClassify(Report& report);

}  // namespace diag
