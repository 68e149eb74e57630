// The picture saved with a watch report: its timeline of loss and latency
// per group with the episodes marked, and the paths of the worst episode's
// diagnosis, drawn off-screen as the window draws them.
#pragma once

#include <string>

#include "report/watch_report.h"
#include "text/error.h"

namespace app {

// Writes the .png at `path` as a new file (diag::WriteNewFile), in the
// watch's language.
diag::MaybeError WriteWatchPicture(const std::string& path, const diag::WatchReport& watch);

// The same into `path` replacing a picture there, for -report FILE
// -picture OUT.png (diag::WriteWholeFile).
diag::MaybeError ReplaceWatchPicture(const std::string& path, const diag::WatchReport& watch);

}  // namespace app
