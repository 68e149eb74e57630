// The watch report: the whole watch in one record (its rounds summarised in
// one-minute buckets, its gaps, every episode with the diagnosis taken at its
// moment), its own .json form with its own version (docs/watch-format.md),
// and the strict reader of that form.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report/report.h"
#include "report/watch.h"
#include "report/watch_summary.h"
#include "text/error.h"

namespace diag {

inline constexpr const char* kWatchFormat = "hopwise-watch";
inline constexpr const char* kWatchVersion = "1";
// A diagnosis is a few kilobytes (a megabyte with a very long customer
// name): at most this many are written, the worst episodes' first, and only
// while they stay within the budget, so a watch report stays far below the
// readers' 64 MiB.
inline constexpr std::size_t kMaxWatchDiagnoses = 8;
inline constexpr std::size_t kWatchDiagnosesBudget = 16u << 20;

struct WatchEpisode {
  diag::Episode Episode;
  std::optional<Report> Diagnosis;  // the full diagnosis taken when it began
};

struct WatchReport {
  std::string Version;      // kWatchVersion
  std::string Language;     // one of LangCodes()
  std::string Customer;
  std::string Machine;
  std::string StartUTC;     // RFC 3339, as a diagnosis writes it
  std::string StartLocal;
  std::string LocalZone;
  int64_t StartWallMs = 0;  // the wall clock at the watch's start
  int64_t DurationMs = 0;   // on the monotonic clock
  int64_t IntervalMs = 0;   // between rounds
  std::vector<std::string> Groups;
  std::vector<SummaryBucket> Buckets;
  std::vector<WatchGap> Gaps;
  std::vector<WatchEpisode> Episodes;
  int64_t EpisodesLeftOut = 0;   // beyond the tracker's count, only counted
  int64_t DiagnosesLeftOut = 0;  // taken, but not written (read back: as the file says)
};

// Worse first: the line's outages, then loss, then latency; within a kind
// the longer and the heavier.
bool WorseEpisode(const Episode& a, const Episode& b);

// Encodes the watch: every episode, with the diagnoses of the worst (at most
// kMaxWatchDiagnoses within kWatchDiagnosesBudget; the others written as
// null and counted in diagnoses_left_out). A number that is not finite fails
// the whole encoding.
MaybeError EncodeWatchJSON(const WatchReport& watch, std::string& out);

// Whether a .json text is a watch report rather than a diagnosis: its first
// key is "format" with kWatchFormat. Reads no further than that.
bool IsWatchJSON(std::string_view json);

// Parses a watch report of this version: anything else (not JSON, unknown,
// missing or mistyped keys, counts that do not add up, another version or
// language, a diagnosis the report reader refuses) is an error naming the
// place. Warnings of the diagnoses are passed on, prefixed with their place.
MaybeError ParseWatchReport(std::string_view json, WatchReport& out,
                            std::vector<std::string>* warnings = nullptr);

// Reads and parses the file at `path`, under the same rules as a diagnosis's
// file (report_read.h: ReadReportBytes); errors name the path.
MaybeError ReadWatchReportFile(const std::string& path, WatchReport& out,
                               std::vector<std::string>* warnings = nullptr);

}  // namespace diag
