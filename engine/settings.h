// The settings of one run, worked out once from the caller's Options: how many
// echo requests each target and router gets, how far a trace goes, how many
// probes run at once and how long each waits for an answer.
#pragma once

#include <chrono>
#include <cstdint>

#include "report/report.h"

namespace diag {

// The defaults, taken by every option left at 0 (or less).
inline constexpr int64_t kDefaultPackets = 20;     // echo requests per target
inline constexpr int64_t kDefaultHopPackets = 10;  // echo requests per router of a path
inline constexpr int64_t kDefaultMaxTTL = 24;      // the longest trace, in hops
inline constexpr int64_t kDefaultParallel = 8;     // traces and router series at once
inline constexpr std::chrono::milliseconds kDefaultTimeout{1500};
// A quick test, whatever else was asked.
inline constexpr int64_t kQuickPackets = 10;
inline constexpr int64_t kQuickHopPackets = 5;
inline constexpr int64_t kQuickMaxTTL = 18;

struct RunSettings {
  int64_t Packets = kDefaultPackets;
  int64_t HopPackets = kDefaultHopPackets;
  int64_t MaxTTL = kDefaultMaxTTL;
  int64_t Parallel = kDefaultParallel;
  std::chrono::nanoseconds Timeout = kDefaultTimeout;
};

inline RunSettings SettingsOf(const Options& o) {
  RunSettings s;
  if (o.Packets >= 1) s.Packets = o.Packets;
  if (o.HopPackets >= 1) s.HopPackets = o.HopPackets;
  if (o.MaxTTL >= 1) s.MaxTTL = o.MaxTTL;
  if (o.Parallel >= 1) s.Parallel = o.Parallel;
  if (o.Timeout >= std::chrono::nanoseconds(1)) s.Timeout = o.Timeout;
  if (o.Quick) {
    s.Packets = kQuickPackets;
    s.HopPackets = kQuickHopPackets;
    s.MaxTTL = kQuickMaxTTL;
  }
  return s;
}

}  // namespace diag
