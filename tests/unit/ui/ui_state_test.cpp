// Run state: progress log, stage cycle, save outcome, progress fraction.
#include "ui/state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace ui {
namespace {

// The State tests drive a fresh object through its calls and judge it mostly by the copy that
// snapshot() returns. Reset opens a run and hands out a ticket, progress calls fill the counters
// and the log, Finish attaches the report, and SetSaved records the files. The ticketed forms
// refuse calls from a run that a later Reset has replaced. Fraction is checked on snapshots filled
// by hand, and the last test shares one State between two threads.
TEST(StateTest, OnProgressAppendsHeadingAndIndentedLine) {
  State st;
  st.Reset(StageRunning);
  st.OnProgress(1, 3, 0, "[1/3] heading", "");
  st.OnProgress(1, 3, 1, "", "x");
  st.OnProgress(2, 6, 2, "", "");  // counters only
  Snapshot s = st.snapshot();
  EXPECT_EQ(s.Stage, StageRunning);
  EXPECT_EQ(s.Phase, 2);
  EXPECT_EQ(s.Total, 6);
  EXPECT_EQ(s.Done, 2);
  // The two later calls pass an empty heading, which must neither clear the label nor add a line
  // to the log.
  EXPECT_EQ(s.Label, "[1/3] heading");
  EXPECT_EQ(s.Lines, (std::vector<std::string>{"[1/3] heading", "    x"}));
}

TEST(StateTest, LogKeepsTheNewest400Lines) {
  State st;
  // 401 appends go one past the cap, so "0" is dropped and "1" becomes the oldest line; trimming
  // too much or too little shows in the size.
  for (int i = 0; i < 401; ++i) st.OnProgress(1, 3, 0, "", std::to_string(i));
  Snapshot s = st.snapshot();
  ASSERT_EQ(s.Lines.size(), 400u);
  EXPECT_EQ(s.Lines.front(), "    1");
  EXPECT_EQ(s.Lines.back(), "    400");
}

TEST(StateTest, FinishKeepsProgressAndLog) {
  State st;
  st.Reset(StageRunning);
  st.OnProgress(3, 6, 6, "[3/3]", "");
  auto report = std::make_shared<diag::Report>();
  st.Finish(report);
  Snapshot s = st.snapshot();
  EXPECT_EQ(s.Stage, StageDone);
  EXPECT_EQ(s.Phase, 3);
  EXPECT_EQ(s.Done, 6);
  EXPECT_EQ(s.Total, 6);
  EXPECT_EQ(s.Lines.size(), 1u);
  EXPECT_EQ(s.Report, report);
  EXPECT_FALSE(st.IsRunning());
  EXPECT_EQ(st.CurrentReport(), report);
}

TEST(StateTest, FailedSaveKeepsEarlierPathsAndLaterSuccessClearsError) {
  State st;
  st.Finish(std::make_shared<diag::Report>());
  st.SetSaved("/r/a.txt", "/r/a.json", std::nullopt, "/r/a.png");
  // All three paths differ from the earlier save, so any one of them leaking in from the failed
  // save shows below.
  st.SetSaved("/x/b.txt", "/x/b.json", diag::Error("open /x/b.txt: permission denied"), "/x/b.png");
  Snapshot s = st.snapshot();
  EXPECT_EQ(s.TxtPath, "/r/a.txt");
  EXPECT_EQ(s.JSONPath, "/r/a.json");
  EXPECT_EQ(s.PNGPath, "/r/a.png");
  EXPECT_EQ(s.SaveErr, "open /x/b.txt: permission denied");
  EXPECT_EQ(st.ReportPath(), "/r/a.txt");
  st.SetSaved("/y/c.txt", "/y/c.json", std::nullopt);
  s = st.snapshot();
  EXPECT_EQ(s.SaveErr, "");
  EXPECT_EQ(s.TxtPath, "/y/c.txt");
  EXPECT_EQ(s.PNGPath, "");  // this save made no picture
}

TEST(StateTest, ResetForANewRunClearsEverything) {
  State st;
  st.OnProgress(3, 6, 6, "h", "l");
  st.Finish(std::make_shared<diag::Report>());
  st.SetSaved("/r/a.txt", "/r/a.json", std::nullopt);
  st.Reset(StageRunning);
  Snapshot s = st.snapshot();
  EXPECT_EQ(s.Stage, StageRunning);
  EXPECT_EQ(s.Phase, 0);
  EXPECT_TRUE(s.Lines.empty());
  EXPECT_EQ(s.Report, nullptr);
  EXPECT_EQ(s.TxtPath, "");
  EXPECT_EQ(s.Label, "");
  EXPECT_TRUE(st.IsRunning());
  EXPECT_FLOAT_EQ(Fraction(s), 0.0f);
}

TEST(StateTest, SnapshotIsNotChangedByLaterProgress) {
  State st;
  st.OnProgress(1, 3, 0, "h", "");
  Snapshot before = st.snapshot();
  st.OnProgress(1, 3, 1, "", "more");
  EXPECT_EQ(before.Lines.size(), 1u);
  EXPECT_EQ(before.Done, 0);
}

TEST(StateTest, AWorkerOfAnEarlierRunReachesNothing) {
  ui::State s;
  const ui::RunTicket first = s.Reset(ui::StageRunning);
  EXPECT_TRUE(s.OnProgressFor(first, 1, 3, 0, "first", ""));
  s.Reset(ui::StageIdle);  // cancelled
  EXPECT_FALSE(s.OnProgressFor(first, 1, 3, 1, "", "late"));
  EXPECT_FALSE(s.FinishFor(first, std::make_shared<diag::Report>()));
  EXPECT_EQ(s.snapshot().Stage, ui::StageIdle);
  EXPECT_TRUE(s.snapshot().Lines.empty());

  // This run is in the same stage as the first one was, so the stage alone could not keep the old
  // worker out; only the ticket tells the two runs apart.
  const ui::RunTicket second = s.Reset(ui::StageRunning);
  EXPECT_NE(second, first);
  EXPECT_FALSE(s.FinishFor(first, std::make_shared<diag::Report>()));
  EXPECT_EQ(s.snapshot().Stage, ui::StageRunning);
  EXPECT_TRUE(s.FinishFor(second, std::make_shared<diag::Report>()));
  EXPECT_EQ(s.snapshot().Stage, ui::StageDone);
  EXPECT_TRUE(s.CurrentReport());
}

// The phases fill 0 to 0.15, 0.15 to 0.5 and 0.5 to 1. Half of phase 2 gives 0.15 + 0.35 * 3/6 =
// 0.325. A zero total must not divide, and phases outside 1 to 3 clamp to 0 or 1.
TEST(FractionTest, Table) {
  struct Case {
    int phase, total, done;
    float want;
  } cases[] = {
      {0, 0, 0, 0.0f},    {1, 0, 0, 0.0f},     {1, 3, 3, 0.15f}, {2, 6, 3, 0.325f},
      {3, 6, 0, 0.5f},    {3, 6, 6, 1.0f},     {3, 6, 9, 1.0f},  // more done than total caps at 1
      {4, 6, 6, 1.0f},    {7, 0, 0, 1.0f},     {-1, 3, 1, 0.0f},
  };
  for (const Case& c : cases) {
    Snapshot s;
    s.Phase = c.phase;
    s.Total = c.total;
    s.Done = c.done;
    EXPECT_FLOAT_EQ(Fraction(s), c.want) << c.phase << " " << c.total << " " << c.done;
  }
}

// The worker appends while the window snapshots; run under ThreadSanitizer.
TEST(StateTest, ConcurrentProgressAndSnapshots) {
  State st;
  st.Reset(StageRunning);
  std::atomic<bool> done{false};
  std::thread worker([&] {
    // Each call logs a line and every fifth a heading too, 2400 in all, so the log is trimmed
    // while the other thread copies it.
    for (int i = 0; i < 2000; ++i) st.OnProgress(1 + i % 3, 6, i % 7, i % 5 ? "" : "h", "line");
    st.Finish(std::make_shared<diag::Report>());
    // Set only after Finish, so once the loop below ends the stage is already final.
    done = true;
  });
  size_t maxLines = 0;
  while (!done) {
    Snapshot s = st.snapshot();
    maxLines = std::max(maxLines, s.Lines.size());
    for (const std::string& l : s.Lines) ASSERT_FALSE(l.empty());
  }
  worker.join();
  EXPECT_LE(maxLines, kLogCap);
  EXPECT_EQ(st.snapshot().Stage, StageDone);
}

}  // namespace
}  // namespace ui
