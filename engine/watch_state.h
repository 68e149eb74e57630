// A watch's whole state, for whatever drives it (the window, the terminal):
// the episodes found so far, the rounds by the minute, the diagnoses taken
// for episodes, and the watch report made of them. The same rounds give the
// same state, so a watch read back from its journal is the watch that wrote it.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/episodes.h"
#include "report/report.h"
#include "report/watch_journal.h"
#include "report/watch_report.h"
#include "report/watch_summary.h"

namespace diag {

struct WatchState {
  EpisodeTracker Tracker;
  WatchSummary Summary;
  std::map<int, Report> Diagnoses;  // by episode index
  int64_t LastMonoMs = 0;
  int64_t Rounds = 0;  // rounds added, the diagnoses' included
};

// The next round: judged and summarised.
void AddWatchRound(WatchState& s, const WatchRound& round);

// Everything a journal held, in its order: the rounds, with the pauses
// where they were.
WatchState ReplayJournal(const JournalContents& journal);

// The watch report: `head` gives the watch's identity (version, language,
// machine, start); the rest comes from the state. Open episodes stay open.
WatchReport AssembleWatch(const WatchState& s, WatchReport head);

}  // namespace diag
