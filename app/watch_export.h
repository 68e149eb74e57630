// Export of a watch: its .txt summary, its .json report and its picture,
// under one free base name ("dorvantex-hopwise-watch-..."), with the same
// safe writes as a diagnosis's export. The window and the terminal both
// save a watch through ExportWatch.
#pragma once

#include <functional>
#include <string>

#include "app/report_export.h"
#include "report/watch_report.h"

namespace app {

using WatchPictureFn = std::function<diag::MaybeError(const std::string& path, const diag::WatchReport&)>;

// The program's own: WriteWatchPicture.
WatchPictureFn WatchPictureWriter();

// Writes the .txt and .json into `dir` ("" as WriteReports chooses), then the
// picture beside the .txt wherever it landed, also when one failed: what can
// be saved is saved.
ExportedFiles ExportWatch(const std::string& dir, const diag::WatchReport& watch,
                          const WatchPictureFn& picture = WatchPictureWriter());

}  // namespace app
