// A watch's state: read back from a journal cut short by a crash, it is the
// watch that wrote it, up to the record the crash tore; and its report holds
// every episode with the diagnosis taken for it.
#include "engine/watch_state.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "report/watch_journal.h"
#include "report/watch_report.h"

namespace diag {
namespace {

WatchRound roundAt(int64_t ms) {
  WatchRound r{ms, 1'800'000'000'000 + ms, "198.18.0.1", false, {}};
  GroupRound orlando{"orlando", 4, 0, {}};
  // One of four lost every other round between 60 s and 120 s.
  if (ms >= 60'000 && ms < 120'000 && (ms / 1250) % 2 == 0) orlando.Lost = 1;
  for (int64_t i = orlando.Lost; i < 4; ++i) orlando.RTTs.push_back(38.5);
  r.Groups.push_back(orlando);
  r.Groups.push_back(GroupRound{"control", 3, 0, {14, 14.5, 15}});
  return r;
}

WatchReport head() {
  WatchReport w;
  w.Language = "en";
  w.Machine = "desk-1";
  return w;
}

TEST(WatchState, AJournalCutByACrashReplaysToTheWatchThatWroteIt) {
  const std::string dir = (std::filesystem::temp_directory_path() /
                           ("hopwise-watch-state-" + std::to_string(getpid()))).string();
  const std::string path = dir + "/watch.journal";
  std::filesystem::remove_all(dir);

  WatchState live;
  WatchJournal j;
  ASSERT_FALSE(OpenJournal(j, path));
  std::vector<WatchRound> written;
  std::size_t pausedBefore = 0;
  for (int64_t ms = 0; ms < 300'000; ms += 1250) {
    if (ms == 200'000) {  // paused for half a minute
      ASSERT_FALSE(AppendPause(j, ms - 1250));
      pausedBefore = written.size();
      ms += 30'000;
    }
    const WatchRound r = roundAt(ms);
    ASSERT_FALSE(AppendRound(j, r));
    written.push_back(r);
  }
  CloseJournal(j);
  // The crash tore the last record half way.
  const auto size = std::filesystem::file_size(path);
  std::filesystem::resize_file(path, size - JournalLine(written.back()).size() / 2);
  written.pop_back();
  for (std::size_t i = 0; i < written.size(); ++i) {
    if (i == pausedBefore) NotePause(live.Tracker);
    AddWatchRound(live, written[i]);
  }

  JournalContents read;
  ASSERT_FALSE(ReadJournal(path, read));
  const WatchState replayed = ReplayJournal(read);
  std::filesystem::remove_all(dir);

  ASSERT_EQ(replayed.Tracker.Episodes.size(), 1u);
  ASSERT_EQ(replayed.Tracker.Gaps.size(), 1u);
  EXPECT_EQ(replayed.Tracker.Gaps[0].Kind, kGapPause);
  std::string a, b;
  ASSERT_FALSE(EncodeWatchJSON(AssembleWatch(live, head()), a));
  ASSERT_FALSE(EncodeWatchJSON(AssembleWatch(replayed, head()), b));
  EXPECT_EQ(b, a);
}

TEST(WatchState, TheReportHoldsEachEpisodeWithItsDiagnosis) {
  WatchState s;
  for (int64_t ms = 0; ms < 240'000; ms += 1250) AddWatchRound(s, roundAt(ms));
  ASSERT_EQ(s.Tracker.Episodes.size(), 1u);
  Report diagnosis;
  diagnosis.Customer = "taken at the moment";
  s.Diagnoses[0] = diagnosis;
  const WatchReport w = AssembleWatch(s, head());
  EXPECT_EQ(w.Version, kWatchVersion);
  EXPECT_EQ(w.Machine, "desk-1");
  EXPECT_EQ(w.DurationMs, 240'000 - 1250);
  EXPECT_EQ(w.Groups, (std::vector<std::string>{"orlando", "control"}));
  EXPECT_EQ(w.Buckets.size(), 4u);
  ASSERT_EQ(w.Episodes.size(), 1u);
  EXPECT_EQ(w.Episodes[0].Episode.Groups, std::vector<std::string>{"orlando"});
  ASSERT_TRUE(w.Episodes[0].Diagnosis);
  EXPECT_EQ(w.Episodes[0].Diagnosis->Customer, "taken at the moment");
}

}  // namespace
}  // namespace diag
