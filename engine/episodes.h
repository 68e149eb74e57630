// Episodes of trouble found in the watch's rounds, and the gaps between them.
// Pure: the rounds carry their own times, so a test or the benchmark drives it
// on a simulated clock exactly as the monitor drives it on the real one.
//
// The rules, per group, over a sliding window of the last minute:
// - loss: the exact 95 % lower bound of the window's loss reaches the loss
//   threshold (evidence.h), with at least as many lost echoes as 0.3 %
//   background loss would reach by chance less than once in ten days of
//   sliding windows (MinLostForWindow): the bound alone, looked at every
//   round, would raise a few false episodes a day;
// - latency: more than half of the window's replies are surely (the same
//   bound) slower than the group's baseline by the margin, the baseline being
//   the median of its recent quiet half-minutes.
// A loss episode's start is where the window's echoes most likely place the
// change, within 15 s (lossStart in episodes.cpp says how).
// A group's trouble ends once the rule no longer holds and a further half
// minute passed without a bad echo (hysteresis); the episode's end is its last
// bad echo. Groups in trouble at once share one episode of their kind.
// A round in which every group that was sent echoes lost them all is the
// line's: a LINE episode of its own, and those rounds (with the one on each
// side) are left out of every group's window, so a short outage is named
// the line's and nothing else.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "report/watch.h"

namespace diag {

inline constexpr int64_t kWindowMs = 60'000;         // the sliding window of each rule
inline constexpr int64_t kHoldMs = 30'000;           // quiet time before trouble ends
inline constexpr int64_t kGapAfterMs = 10'000;       // rounds further apart: a gap
inline constexpr int64_t kClockJumpMs = 2'000;       // wall clock off the monotonic one by more
inline constexpr double kBackgroundLoss = 0.003;     // what a healthy line loses now and then
inline constexpr double kChangeLoss = 0.10;          // the loss a start is looked back for
inline constexpr int64_t kStartSlackMs = 15'000;     // how near the true start a start should lie
inline constexpr int64_t kStartStepMs = 100;         // the starts looked at, this far apart
inline constexpr double kStartWeightGiven = 0.005;   // of that chance given up for a start nearer the median
inline constexpr double kFalseEpisodesPerDay = 0.1;  // per group, at that background
inline constexpr double kLatencyMarginMs = 30;       // slower than the baseline by at least this,
inline constexpr double kLatencyMarginShare = 0.5;   // or by half the baseline when that is more
inline constexpr int64_t kBaselineBlockMs = 30'000;  // the baseline's blocks
inline constexpr std::size_t kBaselineBlocks = 20;   // the baseline: the last ten minutes' blocks
inline constexpr std::size_t kBaselineMinBlocks = 4; // before that, no latency rule
inline constexpr std::size_t kMaxEpisodes = 2000;    // kept in full; more are only counted
// A full diagnosis when an episode is raised, at most once in this time: a
// diagnosis sends about 400 echoes in 20-40 s, and a line that keeps failing
// needs one telling report, not one every minute.
inline constexpr int64_t kDiagnosisSpacingMs = 5 * 60'000;

// The fewest lost echoes in a window of `sent` echoes that raise a loss
// episode: the smallest count background loss reaches by chance, somewhere
// in a day of sliding windows, at most kFalseEpisodesPerDay times.
int64_t MinLostForWindow(int64_t sent);

struct WindowEntry {
  int64_t MonoMs = 0;
  int64_t WallMs = 0;
  int64_t Sent = 0;
  int64_t Lost = 0;
  std::vector<double> RTTs;
  bool Line = false;     // the line's darkness: counts for no group
  bool Pending = true;   // the newest round, not yet counted
};

struct GroupState {
  std::deque<WindowEntry> Window;
  bool LossBad = false;
  int64_t LastLostMs = 0;
  int64_t LossSpentMs = -1;  // losses up to here belong to a trouble that ended
  bool SlowBad = false;
  int64_t SlowSpentMs = -1;
  int64_t LastSlowMs = 0;
  int64_t LastSlowWallMs = 0;
  int64_t LastLostWallMs = 0;
  std::deque<double> BaselineBlocks;  // medians of quiet blocks
  std::vector<double> Block;          // round averages of the block under way
  int64_t BlockStartMs = -1;
};

struct EpisodeTracker {
  std::map<std::string, GroupState> Groups;
  std::vector<Episode> Episodes;
  std::vector<WatchGap> Gaps;
  int64_t DroppedEpisodes = 0;
  std::optional<WatchRound> Last;  // the round before, without its replies
  bool PauseNoted = false;
  bool HoldNoted = false;
  int OpenLoss = -1;     // index in Episodes, or -1
  int OpenLatency = -1;
  int OpenLine = -1;
  bool LastWasDark = false;
  int64_t LastDiagnosisMs = -1;
  std::vector<int> Undiagnosed;  // episodes raised and not yet diagnosed
};

// Adds the next round, in time order. Opens, extends and ends episodes, and
// marks a gap before it when one lies there.
void AddRound(EpisodeTracker& t, const WatchRound& round);

// The watch was paused: the gap before the next round is a pause.
void NotePause(EpisodeTracker& t);

// The monitor was held while a diagnosis measured instead: the time before
// the next round is no gap, and what is open goes on. (A diagnosis whose
// echoes carry no send time gives the watch no rounds of that time.)
void NoteHold(EpisodeTracker& t);

// Ends every open episode at its last bad echo (the watch stops).
void CloseAll(EpisodeTracker& t);

// The baseline a group's latency is judged against; 0 while unknown.
double BaselineMs(const GroupState& g);

// The episode a diagnosis should be started for now, or -1: an open episode
// not yet diagnosed, when none was started in the last kDiagnosisSpacingMs.
int DiagnosisDue(const EpisodeTracker& t, int64_t nowMonoMs);
// A diagnosis was started at `nowMonoMs` for episode `index`.
void NoteDiagnosis(EpisodeTracker& t, int index, int64_t nowMonoMs);

}  // namespace diag
