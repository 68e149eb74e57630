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

// Every traced path of the report classified, its notes in the report's
// language. Each hop carries the echo results of its address in the whole run
// (engine/path_survey.h), so a router on several paths is judged the same in
// every one.
void ClassifyPaths(Report& report);

}  // namespace diag
