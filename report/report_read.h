// Reading a saved .json report back: strict parsing into a Report, then
// retelling its table texts in another language.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "report/report.h"
#include "report/report_parse.h"
#include "text/error.h"

namespace diag {

// Parses the JSON form of a report into `out`, in the form of its own
// version, one of kReadableReportVersions (a 1.1 file has no send times, and
// its samples keep SentMs -1). Anything else (not JSON, invalid UTF-8,
// nesting too deep, missing, unknown, repeated or mistyped keys, numbers
// that are not finite, more than kReportLimits, figures no run can measure
// such as a loss above 100% or more replies than requests, another version
// or language) is an error with a one-line message, and `out` is then
// unspecified. The
// cause codes of its error texts are read from the texts.
// A text where the program writes only texts of its tables (error texts,
// finding notes, the names of datacenter targets, the collection method)
// that is not one of the report language's texts does not refuse the
// file: `warnings`, when given, receives one line naming its field
// ("paths[2].error ..."), the text shown quoted and cut short.
MaybeError ParseReport(std::string_view json, Report& out,
                       std::vector<std::string>* warnings = nullptr);

// The whole content of the report file at `path`; a missing, unreadable,
// non-regular or oversized (kMaxReportBytes) file is an error naming the
// path. Every reader of a saved file takes its bytes from here.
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
