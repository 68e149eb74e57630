// Reading a saved .json report back: strict parsing into a Report, then
// retelling its table texts in another language.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "report/report.h"
#include "text/error.h"

namespace diag {

// Reports larger than this are refused before they are read: a real one is
// a few kilobytes, a megabyte with an unusually long customer name.
inline constexpr std::size_t kMaxReportBytes = 64u << 20;

// Whether the deepest nesting of arrays and objects in `json` is at most
// `limit`, counted without parsing, so that a hostile file never reaches the
// parser's own recursion.
bool NestingWithin(std::string_view json, int limit);

// Parses the JSON form of a report of this version into `out`. Anything
// else (not JSON, invalid UTF-8, nesting too deep, missing, unknown or
// mistyped keys, numbers that are not finite, another version or language)
// is an error with a one-line message, and `out` is then unspecified. The
// cause codes of its error texts are read from the texts.
// A text where the program writes only texts of its tables (error texts,
// finding notes, the names of datacenter targets, the collection method)
// that is not one of the report language's texts does not refuse the
// file: `warnings`, when given, receives one line naming its field
// ("paths[2].error ..."), the text shown quoted and cut short.
MaybeError ParseReport(std::string_view json, Report& out,
                       std::vector<std::string>* warnings = nullptr);

// The whole content of the report file at `path`; a missing, unreadable,
// non-regular or oversized file is an error naming the path.
MaybeError ReadReportBytes(const std::string& path, std::string& data);

// Reads and parses the file at `path`; a missing, unreadable, non-regular,
// empty or oversized file is an error naming the path.
MaybeError ReadReportFile(const std::string& path, Report& out,
                          std::vector<std::string>* warnings = nullptr);

// Puts a parsed report into language `lang`: texts the program took
// from its tables (target names, finding notes, error texts, the
// collection method) are read as texts of the report's language
// (report/table_text.h) and told again in `lang`, with the figures and the
// texts they carried; texts from outside stay as stored. The conclusions are
// left as they are: the engine judges a read-back report afresh
// (engine/rejudge.h).
void Retell(Report& report, const std::string& lang);

}  // namespace diag
