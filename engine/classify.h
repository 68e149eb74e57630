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

// A hop that shows an address already met earlier in the path (a loop, or
// a router listed twice) is pinged only where it first appears; this gives
// it that hop's figures, so it shows them where it appears too.
void ShowRepeatedHops(Path& path);

// Stores the classification of the path's hops in the path, its repeated
// hops shown first (ShowRepeatedHops). A repeated hop is judged where it
// first appears: it gets no finding of its own unless it has no data.
void ClassifyPath(Path& path, std::string_view lang);

// Every traced path of the report classified, its notes in the report's
// language. Each hop carries the echo results of its address in the whole run
// (engine/path_survey.h), so a router on several paths is judged the same in
// every one.
void ClassifyPaths(Report& report);

}  // namespace diag
