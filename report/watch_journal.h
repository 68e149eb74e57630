// The watch's journal: every round appended to a file as it comes, so that a
// crash, a power cut or a closed window loses at most the last seconds, and
// an unfinished watch can be read back on the next start.
//
// One record a line, each with its own checksum. The file is held with an
// exclusive flock while a watch writes it: a second copy of the program is
// refused rather than interleaving its rounds. Writes go to the system at
// once and to the disk (fdatasync) at least every kJournalSyncMs of rounds.
// Reading back keeps every whole record up to the last one: a torn last line
// (the moment of the crash) is dropped, never an error.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "report/watch.h"
#include "text/error.h"

namespace diag {

inline constexpr int64_t kJournalSyncMs = 10'000;
// The longest watch, and the journal's disk budget: a day of rounds is about
// 9 MB, so a day always fits; past either the watch ends itself.
inline constexpr int64_t kMaxWatchMs = 24 * 3'600'000LL;
inline constexpr int64_t kJournalBudgetBytes = 20'000'000;
inline constexpr const char* kJournalFileName = "watch.journal";

struct WatchJournal {
  int Fd = -1;
  std::string Path;
  int64_t Bytes = 0;          // the file's length
  int64_t LastSyncMonoMs = 0; // the round time of the last sync
  bool Unsynced = false;
  int64_t BudgetBytes = kJournalBudgetBytes;
};

// $XDG_STATE_HOME/hopwise-client, or ~/.local/state/hopwise-client when it is
// unset or not an absolute path; "" when neither is known.
std::string JournalFolder();

// Opens (creating it and its folder when missing) the journal at `path` for
// appending, locked. A torn last line is cut off first, so the next record
// starts on a line of its own. Errors: the folder or file cannot be made or
// opened, the file is locked by another copy, or it is not a journal.
MaybeError OpenJournal(WatchJournal& j, const std::string& path);

// Appends one round; syncs when kJournalSyncMs of rounds passed since the
// last sync. Refused, with nothing written, past the budget or the longest
// watch.
MaybeError AppendRound(WatchJournal& j, const WatchRound& round);
// The watch is paused from this round time (the gap before the next round).
MaybeError AppendPause(WatchJournal& j, int64_t monoMs);

// Syncs, unlocks and closes; the journal may be opened again.
void CloseJournal(WatchJournal& j);

struct JournalContents {
  std::vector<WatchRound> Rounds;
  std::vector<int64_t> Pauses;   // round times a pause began after
  int64_t Damaged = 0;           // whole lines that were not records, skipped
};

// Reads every whole record of the journal at `path`. Errors: the file cannot
// be read, or its first line is not a journal's.
MaybeError ReadJournal(const std::string& path, JournalContents& out);

// The same from the journal's bytes.
MaybeError ParseJournal(std::string_view data, JournalContents& out);

// Encoding of one line, exposed for tests: the record and its checksum, with
// the line end.
std::string JournalLine(const WatchRound& round);

}  // namespace diag
