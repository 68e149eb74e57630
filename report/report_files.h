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

// Every file of one export shares one base name: these, the picture of the
// paths included. A base name is used only when none of them is taken, so
// files that share a name always come from the same run.
inline constexpr const char* kReportExtensions[] = {".txt", ".json", ".png"};

// How many names are tried: "<base>", then "<base>-2" ... "<base>-<this>".
inline constexpr int kMaxNameSuffix = 999;

// The .txt and the .json of one export, under the first free base name
// (DefaultBasename, then with "-2", "-3", ...): nothing that exists is ever
// replaced, and two copies of the program saving the same report at once
// get two names. The picture goes at the same base (WriteNewFile of
// PicturePathFor(TxtPath)); its name is free when this returns.
// dir empty: ReportFolder(). Each file is written whole or not at all; a
// .txt that cannot be written in `dir` is tried in the working directory,
// and the .json goes with it.
SavedReports WriteReports(const std::string& dir, const Report& report);

// The same for any report's two texts under `base` (a watch's, say): `json`
// null when it could not be encoded (then only the .txt is written).
SavedReports WriteReportFiles(const std::string& dir, const std::string& base, const std::string& text,
                              const std::string* json);

// Writes `data` as a new file at `path`, whole or not at all: a name that
// anything has (a file, a link, a folder) is left alone and the error says
// so ("file exists"). Mode 0644 less the umask.
MaybeError WriteNewFile(const std::string& path, std::string_view data);

// Writes `data` as the whole content of `path` or not at all, never through
// a link (a link, folder or other non-regular file at `path` is refused and
// left alone) and replacing a regular file there, with mode 0644 less the
// umask. Only for a file the user named (-picture OUT); an export never
// replaces anything (WriteNewFile).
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

// "dorvantex-hopwise-watch-<Sanitize(machine)>-YYYYMMDD-HHMMSS": a watch's
// files, never mistaken for a diagnosis's.
std::string WatchBasename(const std::string& machine, const std::tm& localTime);

// The local time a report's StartLocal ("YYYY-MM-DD HH:MM:SS") gives, for
// its files' names; now when it is not in that form.
std::tm StartTimeOf(const std::string& startLocal);

std::string Sanitize(std::string_view text);

}  // namespace diag
