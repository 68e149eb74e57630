// The watch report's .txt summary and its one-line headline, in the watch's
// language: when, how long, which group, what the diagnosis then said, and
// what to do.
#pragma once

#include <cstdint>
#include <string>

#include "report/watch_report.h"

namespace diag {

// "Watching since 19:02. 2 episodes: 20:14 for 2 min, the line itself;
// 21:30 for 40 s, ORLANDO only." The times are this machine's local time.
std::string WatchHeadline(const WatchReport& w);

// One episode as the headline tells it: "20:14 for 2 min, the line itself";
// for the window's list of episodes and what screen readers are told.
std::string WatchEpisodeItem(const Episode& e, const std::string& lang);

// The whole .txt summary.
std::string RenderWatchText(const WatchReport& w);

// The groups an episode touched, by the names a customer knows, in `lang`:
// "the public targets, ORLANDO".
std::string WatchGroupsText(const Episode& e, const std::string& lang);

// "40 s", "2 min", "1 h 05 min", in `lang`; exposed for tests.
std::string WatchDuration(int64_t ms, const std::string& lang);

}  // namespace diag
