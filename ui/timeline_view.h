// The drawing of a watch over time, for the watch screen and the picture
// saved with a watch: loss and latency per group (the public services, each
// site, the router) minute by minute, the episodes as bands with their start
// time over them, and the time nothing was measured (a pause, a sleep, a
// change of network) shaded apart so it never reads as loss.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "report/watch_report.h"
#include "ui/layout.h"

namespace ui {

// What one timeline shows: a span of the watch's monotonic clock and what
// fell in it. Made from a watch report (the live watch's is assembled from
// its snapshot each frame), so the screen and the picture draw the same.
struct Timeline {
  int64_t FromMs = 0, ToMs = 0;  // the span, on the watch's monotonic clock
  int64_t StartWallMs = 0;       // the wall clock at the watch's start, for the labels
  std::vector<std::string> Groups;
  std::vector<diag::SummaryBucket> Buckets;
  std::vector<diag::WatchGap> Gaps;
  std::vector<diag::Episode> Episodes;
};

// The whole watch (lastMs 0) or its last `lastMs`; a watch shorter than
// that is drawn over the whole span, its start on the left.
Timeline timelineOf(const diag::WatchReport& w, int64_t lastMs = 0);

// The colour of a group's lines, and of an episode's band (translucent over
// the chart) and of a gap's shade.
ImU32 groupColor(const std::string& group);
ImU32 episodeBandColor(const std::string& kind);
inline constexpr ImU32 kGapShade = IM_COL32(0xE6, 0xE8, 0xEB, 0xFF);  // colLine

// The timeline as wide as the space given and `heightDp` high: a legend of
// the groups, the loss chart over the latency chart, the clock times below.
// Its texts in `lang`. The charts start 52 dp in from the left, after
// their scale.
Dims timeline(const Ctx& ctx, const Timeline& t, const std::string& lang, float heightDp);

}  // namespace ui
