// A watch's state: rounds in, report out.
#include "engine/watch_state.h"

#include <algorithm>

namespace diag {

void AddWatchRound(WatchState& s, const WatchRound& round) {
  AddRound(s.Tracker, round);
  AddToSummary(s.Summary, round);
  s.LastMonoMs = std::max(s.LastMonoMs, round.MonoMs);
  ++s.Rounds;
}

WatchState ReplayJournal(const JournalContents& journal) {
  WatchState s;
  std::size_t pause = 0;
  for (const WatchRound& r : journal.Rounds) {
    // A pause noted after an earlier round comes before this one.
    while (pause < journal.Pauses.size() && journal.Pauses[pause] < r.MonoMs) {
      NotePause(s.Tracker);
      ++pause;
    }
    AddWatchRound(s, r);
  }
  return s;
}

WatchReport AssembleWatch(const WatchState& s, WatchReport head) {
  WatchReport w = std::move(head);
  w.Version = std::string(kWatchVersion);  // the form this program writes
  w.DurationMs = std::max(w.DurationMs, s.LastMonoMs);
  w.Buckets = s.Summary.Buckets;
  w.Gaps = s.Tracker.Gaps;
  w.EpisodesLeftOut = s.Tracker.DroppedEpisodes;
  w.Episodes.clear();
  for (std::size_t i = 0; i < s.Tracker.Episodes.size(); ++i) {
    WatchEpisode e{s.Tracker.Episodes[i], {}};
    if (auto it = s.Diagnoses.find(static_cast<int>(i)); it != s.Diagnoses.end()) e.Diagnosis = it->second;
    w.Episodes.push_back(std::move(e));
  }
  if (w.Groups.empty()) {
    for (const SummaryBucket& b : w.Buckets) {
      for (const GroupBucket& g : b.Groups) {
        if (std::find(w.Groups.begin(), w.Groups.end(), g.Group) == w.Groups.end()) w.Groups.push_back(g.Group);
      }
    }
  }
  return w;
}

}  // namespace diag
