// The JSON text of a report into its records, and the bounds of what a
// report can hold: the one place the limits of reading are stated.
#pragma once

#include <cstddef>
#include <string_view>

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
  std::size_t Depth;        // nesting of lists and objects: a report nests five deep
  std::size_t NumberChars;  // a number as written: the writer's longest is about 24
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
    .Depth = 32,
    .NumberChars = 128,
};

// The records of the JSON text of a report of this version, without the
// table texts' codes (ParseReport adds those). Any other text is an error
// with a one-line message (ParseReport says which), and `out` is then
// unspecified.
MaybeError ParseRecords(std::string_view text, Report& out);

}  // namespace diag
