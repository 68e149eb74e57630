// The watch's journal: rounds read back as written, a crash at any byte of the
// last records losing only those, the lock against a second copy, the budget,
// and where the journal lives.
#include "report/watch_journal.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace diag {
namespace {

namespace fs = std::filesystem;

class WatchJournalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("hopwise-journal-" + std::to_string(getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string path(const char* name = "watch.journal") const { return (dir_ / "state" / name).string(); }
  fs::path dir_;
};

WatchRound sampleRound(int64_t i) {
  WatchRound r{i * 1250, 1'800'000'000'000 + i * 1250, i % 7 == 6 ? "" : "198.18.0.1", i % 5 == 4, {}};
  r.Groups.push_back(GroupRound{"control", 3, i % 3 == 0 ? 1 : 0, {}});
  for (int k = 0; k < 3 - r.Groups[0].Lost; ++k) r.Groups[0].RTTs.push_back(14.25 + k + i % 10);
  r.Groups.push_back(GroupRound{"miami", 2, 2, {}});
  r.Groups.push_back(GroupRound{"gateway", 0, 0, {}});  // unknown router: nothing sent
  return r;
}

void expectSame(const WatchRound& a, const WatchRound& b) {
  EXPECT_EQ(a.MonoMs, b.MonoMs);
  EXPECT_EQ(a.WallMs, b.WallMs);
  EXPECT_EQ(a.Gateway, b.Gateway);
  EXPECT_EQ(a.FromDiagnosis, b.FromDiagnosis);
  ASSERT_EQ(a.Groups.size(), b.Groups.size());
  for (std::size_t g = 0; g < a.Groups.size(); ++g) {
    EXPECT_EQ(a.Groups[g].Group, b.Groups[g].Group);
    EXPECT_EQ(a.Groups[g].Sent, b.Groups[g].Sent);
    EXPECT_EQ(a.Groups[g].Lost, b.Groups[g].Lost);
    EXPECT_EQ(a.Groups[g].RTTs, b.Groups[g].RTTs);
  }
}

std::string slurp(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void spit(const std::string& p, std::string_view data) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

TEST_F(WatchJournalTest, ReadsBackWhatWasWrittenAcrossReopening) {
  WatchJournal j;
  ASSERT_FALSE(OpenJournal(j, path()));  // the folder is made
  for (int64_t i = 0; i < 20; ++i) ASSERT_FALSE(AppendRound(j, sampleRound(i)));
  ASSERT_FALSE(AppendPause(j, sampleRound(19).MonoMs));
  CloseJournal(j);
  ASSERT_FALSE(OpenJournal(j, path()));  // an unfinished watch goes on
  ASSERT_FALSE(AppendRound(j, sampleRound(60)));
  CloseJournal(j);

  JournalContents c;
  ASSERT_FALSE(ReadJournal(path(), c));
  ASSERT_EQ(c.Rounds.size(), 21u);
  for (int64_t i = 0; i < 20; ++i) expectSame(c.Rounds[static_cast<std::size_t>(i)], sampleRound(i));
  expectSame(c.Rounds[20], sampleRound(60));
  EXPECT_EQ(c.Pauses, std::vector<int64_t>{sampleRound(19).MonoMs});
  EXPECT_EQ(c.Damaged, 0);
}

// A crash leaves the file cut anywhere: at every byte of its last three
// records, reading keeps every whole record before the cut, and the watch
// goes on writing after them.
TEST_F(WatchJournalTest, ACutAtAnyByteLosesOnlyTheRecordItTore) {
  WatchJournal j;
  ASSERT_FALSE(OpenJournal(j, path()));
  const int64_t n = 12;
  for (int64_t i = 0; i < n; ++i) ASSERT_FALSE(AppendRound(j, sampleRound(i)));
  CloseJournal(j);
  const std::string whole = slurp(path());
  std::vector<std::size_t> lineEnds;  // offset after each record's line end
  for (std::size_t at = whole.find('\n'); at != std::string::npos; at = whole.find('\n', at + 1)) {
    lineEnds.push_back(at + 1);
  }
  ASSERT_EQ(lineEnds.size(), static_cast<std::size_t>(n) + 1);  // the header and the records

  const std::string cut = path("cut.journal");
  for (std::size_t size = lineEnds[lineEnds.size() - 4]; size <= whole.size(); ++size) {
    SCOPED_TRACE("cut at byte " + std::to_string(size));
    spit(cut, std::string_view(whole).substr(0, size));
    const std::size_t kept = static_cast<std::size_t>(
        std::upper_bound(lineEnds.begin(), lineEnds.end(), size) - lineEnds.begin()) - 1;
    JournalContents c;
    ASSERT_FALSE(ReadJournal(cut, c));
    ASSERT_EQ(c.Rounds.size(), kept);
    EXPECT_EQ(c.Damaged, 0);
    for (std::size_t i = 0; i < kept; ++i) expectSame(c.Rounds[i], sampleRound(static_cast<int64_t>(i)));

    WatchJournal again;
    ASSERT_FALSE(OpenJournal(again, cut));
    ASSERT_FALSE(AppendRound(again, sampleRound(99)));
    CloseJournal(again);
    ASSERT_FALSE(ReadJournal(cut, c));
    ASSERT_EQ(c.Rounds.size(), kept + 1);
    EXPECT_EQ(c.Damaged, 0);
    expectSame(c.Rounds.back(), sampleRound(99));
  }
}

TEST_F(WatchJournalTest, ASecondCopyIsRefusedWhileTheFirstHoldsIt) {
  WatchJournal first, second;
  ASSERT_FALSE(OpenJournal(first, path()));
  ASSERT_FALSE(AppendRound(first, sampleRound(0)));
  const MaybeError refused = OpenJournal(second, path());
  ASSERT_TRUE(refused);
  EXPECT_NE(refused->message.find("another copy"), std::string::npos) << refused->message;
  EXPECT_EQ(second.Fd, -1);
  // The refused copy touched nothing: the first goes on writing.
  ASSERT_FALSE(AppendRound(first, sampleRound(1)));
  CloseJournal(first);
  ASSERT_FALSE(OpenJournal(second, path()));
  CloseJournal(second);
  JournalContents c;
  ASSERT_FALSE(ReadJournal(path(), c));
  EXPECT_EQ(c.Rounds.size(), 2u);
}

TEST_F(WatchJournalTest, DamageAndForeignFiles) {
  WatchJournal j;
  ASSERT_FALSE(OpenJournal(j, path()));
  for (int64_t i = 0; i < 3; ++i) ASSERT_FALSE(AppendRound(j, sampleRound(i)));
  CloseJournal(j);
  // A flipped byte inside the middle record: that record alone is skipped.
  std::string data = slurp(path());
  const std::size_t second = data.find('\n', data.find('\n') + 1) + 1;
  data[second + 4] = data[second + 4] == '9' ? '8' : '9';
  spit(path(), data);
  JournalContents c;
  ASSERT_FALSE(ReadJournal(path(), c));
  ASSERT_EQ(c.Rounds.size(), 2u);
  EXPECT_EQ(c.Damaged, 1);
  expectSame(c.Rounds[1], sampleRound(2));

  // Another file at the journal's place is neither read nor written over.
  const std::string foreign = path("notes.txt");
  spit(foreign, "my notes\n");
  EXPECT_TRUE(ReadJournal(foreign, c));
  EXPECT_TRUE(OpenJournal(j, foreign));
  EXPECT_EQ(slurp(foreign), "my notes\n");
  EXPECT_TRUE(ReadJournal(path("missing.journal"), c));
}

TEST_F(WatchJournalTest, BudgetAndLongestWatchRefuseMoreAndKeepWhatIsThere) {
  WatchJournal j;
  j.BudgetBytes = 1000;
  ASSERT_FALSE(OpenJournal(j, path()));
  int64_t written = 0;
  while (!AppendRound(j, sampleRound(written))) ++written;
  EXPECT_GT(written, 2);
  WatchRound late = sampleRound(0);
  late.MonoMs = kMaxWatchMs + 1;
  j.BudgetBytes = kJournalBudgetBytes;
  EXPECT_TRUE(AppendRound(j, late));
  CloseJournal(j);
  EXPECT_LE(fs::file_size(path()), 1000u);
  JournalContents c;
  ASSERT_FALSE(ReadJournal(path(), c));
  EXPECT_EQ(static_cast<int64_t>(c.Rounds.size()), written);
}

TEST(WatchJournalFolder, FollowsXdgStateHomeThenHome) {
  struct Case {
    const char* state;  // nullptr: unset
    const char* home;
    const char* folder;
  };
  const Case cases[] = {
      {"/srv/state", "/home/ana", "/srv/state/hopwise-client"},
      {nullptr, "/home/ana", "/home/ana/.local/state/hopwise-client"},
      {"relative/state", "/home/ana", "/home/ana/.local/state/hopwise-client"},
      {nullptr, nullptr, ""},
  };
  const char* oldState = std::getenv("XDG_STATE_HOME");
  const char* oldHome = std::getenv("HOME");
  const std::string savedState = oldState ? oldState : "", savedHome = oldHome ? oldHome : "";
  for (const Case& c : cases) {
    if (c.state) setenv("XDG_STATE_HOME", c.state, 1); else unsetenv("XDG_STATE_HOME");
    if (c.home) setenv("HOME", c.home, 1); else unsetenv("HOME");
    EXPECT_EQ(JournalFolder(), c.folder);
  }
  if (oldState) setenv("XDG_STATE_HOME", savedState.c_str(), 1); else unsetenv("XDG_STATE_HOME");
  if (oldHome) setenv("HOME", savedHome.c_str(), 1); else unsetenv("HOME");
}

}  // namespace
}  // namespace diag
