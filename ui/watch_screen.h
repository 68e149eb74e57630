// The watch screen: its state and headline, the timelines of the last ten
// minutes and of the whole watch, the episodes (each opening its full test
// on the results screen), and the buttons Stop, Pause or Resume, Export,
// and once stopped, the way back to the start screen. And the question
// asked when the window is closed during a watch.
#pragma once

#include "ui/ui_impl.h"

namespace ui {

// The span of the watch screen's first timeline.
inline constexpr int64_t kRecentMs = 10 * 60'000;

Dims watchScreen(UIImpl& u, const Ctx& ctx, const WatchShown& w);
Dims closeQuestion(UIImpl& u, const Ctx& ctx);

// The full test taken for episode `i` of the watch shown, or null.
const diag::Report* episodeDiagnosis(const WatchShown& w, int i);

}  // namespace ui
