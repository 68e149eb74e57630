// The two report files (.txt and .json), their names and folder, and the
// way every file saved with a report is written.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "report/report.h"
#include "text/error.h"

namespace diag {

struct SavedReports {
  std::string TxtPath;
  std::string JSONPath;
  MaybeError err;  // the first failure; none when both files were written
};

// dir empty: ReportFolder(). Each file is written whole or not at all; a
// file that cannot be written in `dir` is tried in the working directory.
SavedReports WriteReports(const std::string& dir, const Report& report);

// Writes `data` as the whole content of `path` or not at all, never through
// a link (a link, folder or other non-regular file at `path` is refused and
// left alone), with mode 0644 less the umask: the rule every file saved with
// a report follows.
MaybeError WriteWholeFile(const std::string& path, std::string_view data);

// Where reports go first: the executable's folder, unless that is a system
// folder (then the working directory, as if the first were not writable).
// The working directory also stands in when the executable's path is unknown.
std::string ReportFolder();

// Under /usr, /bin, /sbin or /opt, or owned by another user than the
// effective one: a place a report must not land in, even when run as root.
bool IsSystemFolder(const std::string& dir);

// "dorvantex-hopwise-<Sanitize(machine)>-YYYYMMDD-HHMMSS" of a broken-down local time.
std::string DefaultBasename(const std::string& machine, const std::tm& localTime);

std::string Sanitize(std::string_view text);

}  // namespace diag
