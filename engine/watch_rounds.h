// What the watch's rounds are made of: its targets (the run's targets and this
// machine's router), the interval that keeps its load light, and the rounds
// made from probe results, its own or a diagnosis's.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "report/report.h"
#include "report/watch.h"

namespace diag {

// At most this many echoes a second in all, and one echo per target every
// 1.25 s: the built-in ten targets reach the limit exactly. A shorter
// interval would break it; a longer one (2 s, 2.5 s) leaves the public
// services 90 echoes in a minute of trouble instead of 144, too few to place
// a short episode's start within 15 s (the watch benchmark's figures).
inline constexpr double kMaxEchoesPerSecond = 8;
inline constexpr std::chrono::milliseconds kRoundInterval{1250};
// How long a round's echo waits for its reply: a later one counts as lost.
inline constexpr std::chrono::seconds kReplyWait{1};

struct WatchTarget {
  std::string IP;
  std::string Group;  // the target's site ("control", "orlando"...) or kGroupGateway
};

// The control targets, the datacenter targets and, when known, the router.
std::vector<WatchTarget> WatchTargets(const std::vector<Target>& control,
                                      const std::vector<Target>& datacenter, const std::string& gateway);

// kRoundInterval, or longer when `targets` echoes a round would go past
// kMaxEchoesPerSecond.
std::chrono::milliseconds RoundInterval(std::size_t targets);

// One round from one ping per target (pings[i] of targets[i]). A ping that
// could not measure adds nothing (not loss), except when it found no route
// or ran out of time: in a watch that is the line going down, a lost echo.
WatchRound RoundOf(const std::vector<WatchTarget>& targets, const std::vector<Ping>& pings,
                   int64_t monoMs, int64_t wallMs, const std::string& gateway);

// The rounds a diagnosis's own target echoes make, so the watch needs none of
// its own while one runs: its echoes grouped by send time into slices of
// `interval`. `monoMs` and `wallMs` are the watch's clocks at the
// diagnosis's origin (the instant Sample::SentMs counts from). Echoes without
// a send time are left out.
std::vector<WatchRound> RoundsFromReport(const Report& report, int64_t monoMs, int64_t wallMs,
                                         const std::string& gateway, std::chrono::milliseconds interval);

}  // namespace diag
