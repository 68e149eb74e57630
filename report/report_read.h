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

// The most a report can hold, well beyond what a run writes (9 targets, 6
// paths of at most 24 hops, a few dozen samples per ping), with room for
// the long series of a watch kept running for days. A file holding more is
// refused while it is parsed, before the excess is in memory: what is read
// stays near the file's own size.
struct ReportLimits {
  std::size_t TextBytes;    // any one text
  std::size_t Targets;      // control_targets, and targets
  std::size_t Paths;
  std::size_t Hops;         // per path: a TTL is one byte
  std::size_t Findings;     // per path: four per hop
  std::size_t Samples;      // per ping: 3 days at one a second
  std::size_t TTLs;         // per ping: the distinct TTLs of its replies
  std::size_t Conclusions;
};
inline constexpr ReportLimits kReportLimits = {
    .TextBytes = 1u << 20,
    .Targets = 256,
    .Paths = 256,
    .Hops = 255,
    .Findings = 1024,
    .Samples = 262144,
    .TTLs = 256,
    .Conclusions = 1024,
};

// Parses the JSON form of a report of this version into `out`. Anything
// else (not JSON, invalid UTF-8, nesting too deep, missing, unknown,
// repeated or mistyped keys, numbers that are not finite, more than
// kReportLimits, figures no run can measure such as a loss above 100% or
// more replies than requests, another version or language) is an error
// with a one-line message, and `out` is then unspecified. The
// cause codes of its error texts are read from the texts.
// A text where the program writes only texts of its tables (error texts,
// finding notes, the names of datacenter targets, the collection method)
// that is not one of the report language's texts does not refuse the
// file: `warnings`, when given, receives one line naming its field
// ("paths[2].error ..."), the text shown quoted and cut short.
MaybeError ParseReport(std::string_view json, Report& out,
                       std::vector<std::string>* warnings = nullptr);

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
