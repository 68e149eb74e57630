// Reading a saved .json report back: strict parsing into a Report, then
// retelling its table texts in the current language.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "report/report.h"
#include "text/error.h"

namespace diag {

// Reports larger than this are refused before they are read: a real one is
// a few kilobytes, a megabyte with an unusually long customer name.
inline constexpr std::size_t kMaxReportBytes = 64u << 20;

// Parses the JSON form of a report of this version into `out`. Anything
// else (not JSON, invalid UTF-8, nesting too deep, missing, unknown or
// mistyped keys, numbers that are not finite, another version or language)
// is an error with a one-line message, and `out` is then unspecified. The
// cause codes of its error texts are read from the texts.
MaybeError ParseReport(std::string_view json, Report& out);

// Reads and parses the file at `path`; a missing, unreadable, non-regular,
// empty or oversized file is an error naming the path.
MaybeError ReadReportFile(const std::string& path, Report& out);

// Puts a parsed report into language `lang`: texts the program took
// from its own tables (target names, finding notes, error texts, the
// collection method) are recognised in the tables of the report's language
// and given again in the current one, with the figures they carried; texts
// from outside stay as stored. The conclusions are left as they are: the
// engine judges a read-back report afresh (engine/rejudge.h).
void Retell(Report& report, const std::string& lang);

// The text a stored table text becomes in language `to`, when it is the text
// of some key of language `from` (keys starting with `preferred` are tried
// first); the arguments it was formatted with are carried over as printed.
// Returns false, leaving `out` alone, when no key's text matches.
bool RetellText(std::string_view text, const std::string& from, const std::string& to,
                std::string_view preferred, std::string& out);

}  // namespace diag
