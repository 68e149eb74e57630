// The watch's records: the rounds of the light monitor, the gaps in them and
// the episodes of trouble found in them. The engine fills them, the journal
// keeps them on disk and the watch report writes them; like report.h they are
// the one vocabulary of every layer that deals with a watch.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace diag {

// The groups a watch follows, by these names: the public services, each
// datacenter site by its site name, and this machine's own router.
inline constexpr const char* kGroupControl = "control";
inline constexpr const char* kGroupGateway = "gateway";

// What one group's echoes of one round gave.
struct GroupRound {
  std::string Group;
  int64_t Sent = 0;
  int64_t Lost = 0;
  std::vector<double> RTTs;  // milliseconds, one per reply
};

// One time-aligned round: every target was sent one echo at this moment.
// Intervals are measured on the monotonic clock (MonoMs, after the watch's
// start), labels come from the wall clock (WallMs, Unix milliseconds): a
// clock set forward or back moves the labels, never the intervals.
struct WatchRound {
  int64_t MonoMs = 0;
  int64_t WallMs = 0;
  std::string Gateway;             // this machine's router at the time; empty when unknown
  bool FromDiagnosis = false;      // figures taken from a diagnosis's own echoes
  std::vector<GroupRound> Groups;
};

// Time in which nothing was measured: not loss, and shown as a gap.
inline constexpr const char* kGapSuspend = "SUSPEND";   // the machine slept, or rounds stopped coming
inline constexpr const char* kGapClock = "CLOCK";       // the wall clock jumped
inline constexpr const char* kGapNetwork = "NETWORK";   // another router: another network
inline constexpr const char* kGapPause = "PAUSE";       // the watch was paused

struct WatchGap {
  std::string Kind;
  int64_t StartMonoMs = 0;  // the last round before it
  int64_t EndMonoMs = 0;    // the first round after it
  int64_t StartWallMs = 0;
  int64_t EndWallMs = 0;
};

// Episode kinds: loss or latency of some groups, or the whole line dark.
inline constexpr const char* kEpisodeLoss = "LOSS";
inline constexpr const char* kEpisodeLatency = "LATENCY";
inline constexpr const char* kEpisodeLine = "LINE";

struct Episode {
  std::string Kind;
  int64_t StartMonoMs = 0;
  int64_t EndMonoMs = 0;      // while Open: the last bad echo so far
  int64_t StartWallMs = 0;
  int64_t EndWallMs = 0;
  int64_t RaisedMonoMs = 0;   // when it was found
  bool Open = true;
  std::vector<std::string> Groups;  // the groups it touched, in the order they joined
  double WorstLossPct = 0;    // over the detection window, at its worst
  double WorstMs = 0;         // the slowest window median seen in it, 0 when no reply
};

}  // namespace diag
