// The terminal watch in process, over fake pings: what it prints is what it
// saves, Ctrl+C keeps the watch, a watch left unfinished is saved before a
// new one starts (and kept when it cannot be), a journal held by another
// copy is refused plainly, and a machine where ping cannot work ends early.
#include "app/terminal_watch.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/watch_session.h"
#include "fakes/fake_probes.h"
#include "report/codes.h"
#include "report/exit_status.h"
#include "report/json.h"
#include "report/report_files.h"
#include "report/report_read.h"
#include "report/watch_journal.h"
#include "report/watch_render.h"
#include "report/watch_report.h"
#include "text/i18n.h"
#include "unit/support/captured.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using hopwise_test::Captured;

struct TempDir {
  fs::path path;
  explicit TempDir(const std::string& name)
      : path(fs::temp_directory_path() / ("hopwise-tw-" + name + "-" + std::to_string(getpid()))) {
    fs::remove_all(path);
    fs::create_directories(path / "out");
  }
  ~TempDir() { fs::remove_all(path); }
  std::string journal() const { return (path / "state" / diag::kJournalFileName).string(); }
  // The exported files in out/, by extension.
  std::vector<fs::path> out(const std::string& ext) const {
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(path / "out")) {
      if (e.path().extension() == ext) found.push_back(e.path());
    }
    std::sort(found.begin(), found.end());
    return found;
  }
};

std::string lostEcho(const std::string& ip) {
  return "PING " + ip + " (" + ip + ") 56(84) bytes of data.\n\n--- " + ip +
         " ping statistics ---\n1 packets transmitted, 0 received, 100% packet loss, time 0ms\n";
}

// Every lab target answers; with `orlandoDark`, Orlando's four answer nothing.
void answer(hopwise_test::FakeProbes& fakes, bool orlandoDark) {
  // The monitor's long-lived pings answer from the ".stream" files.
  fakes.ping("default", hopwise_test::replyLines(1, 12.5, 60));
  fakes.stream("default", "rtt=12.5");
  if (!orlandoDark) return;
  for (int i = 1; i <= 4; ++i) {
    const std::string ip = "198.18.10." + std::to_string(i);
    fakes.ping(ip, lostEcho(ip));
    fakes.set("ping", ip + ".exit", "1");
    fakes.stream(ip, "lost=all");
  }
}

const std::string kDiagnosisFixture = std::string(HOPWISE_TEST_DIR) + "/fixtures/json/full.json";

// The lab's targets over the fakes, the journal in the test's folder, and a
// diagnosis (a saved CRITICAL one) for the customer as given.
TerminalWatch labWatch(const hopwise_test::FakeProbes& fakes, const TempDir& dir, int64_t durationMs) {
  TerminalWatch how;
  how.durationMs = durationMs;
  how.customer = "ACME";
  how.outDir = (dir.path / "out").string();
  how.tick = 50ms;
  how.picture = nullptr;  // drawn by its own unit; here its absence is told and changes nothing
  const diag::ProbeEnv env = fakes.env();
  const std::string journal = dir.journal();
  how.setup = [env, journal](const WatchStart& start) {
    diag::WatchSetup s;
    s.Monitor.Control = hopwise_test::labControlTargets();
    s.Monitor.Datacenter = hopwise_test::labDatacenterTargets();
    s.Monitor.Gateway = "198.18.0.254";
    s.Monitor.Lang = start.lang;
    s.Monitor.Env = env;
    s.JournalPath = journal;
    const std::string customer = start.customer;
    s.Diagnose = [customer](const diag::ProbeEnv&) {
      auto report = std::make_shared<diag::Report>();
      EXPECT_FALSE(diag::ReadReportFile(kDiagnosisFixture, *report));
      report->Customer = customer;
      return std::shared_ptr<const diag::Report>(report);
    };
    return s;
  };
  return how;
}

diag::WatchReport readWatch(const fs::path& json) {
  diag::WatchReport w;
  const diag::MaybeError e = diag::ReadWatchReportFile(json.string(), w);
  EXPECT_FALSE(e) << (e ? e->message : "");
  return w;
}

TEST(TerminalWatch, ACleanWatchPrintsWhatItSavesAndRemovesItsJournal) {
  hopwise_test::FakeProbes fakes;
  answer(fakes, false);
  TempDir dir("clean");
  TerminalWatch how = labWatch(fakes, dir, 3000);
  how.progressEvery = 1000ms;
  Captured out, err;
  diag::SetLang("pt");
  const int status = WatchInTerminal(how, out.f, err.f);
  diag::SetLang("en");

  EXPECT_EQ(status, diag::kExitOk) << err.text();
  ASSERT_EQ(dir.out(".txt").size(), 1u) << err.text();
  ASSERT_EQ(dir.out(".json").size(), 1u);
  EXPECT_EQ(out.text(), hopwise_test::readFile(dir.out(".txt")[0]));
  EXPECT_EQ(dir.out(".txt")[0].filename().string().rfind("dorvantex-hopwise-watch-", 0), 0u);
  const diag::WatchReport w = readWatch(dir.out(".json")[0]);
  EXPECT_EQ(w.Language, "pt");
  EXPECT_EQ(w.Customer, "ACME");
  EXPECT_TRUE(w.Episodes.empty());
  EXPECT_GE(w.DurationMs, 1000);
  EXPECT_FALSE(fs::exists(dir.journal())) << "an exported watch is not offered again";
  // In the watch's language: the start, a progress line, the files.
  const std::string e = err.text();
  EXPECT_NE(e.find("Acompanhando a conexao por 3 s."), std::string::npos) << e;
  EXPECT_NE(e.find("rodadas, episodios ate agora: 0."), std::string::npos) << e;
  EXPECT_NE(e.find("Acompanhamento salvo: " + dir.out(".txt")[0].string() + ", " +
                   dir.out(".json")[0].string() + "\n"),
            std::string::npos)
      << e;
  EXPECT_NE(e.find("A imagem nao foi salva"), std::string::npos) << e;
}

// Ctrl+C in the middle of an episode: the watch stops, the episode is ended
// and kept with its diagnosis, and the files and the summary are written.
TEST(TerminalWatch, CtrlCStopsTheWatchAndKeepsIt) {
  hopwise_test::FakeProbes fakes;
  answer(fakes, true);
  TempDir dir("ctrlc");
  TerminalWatch how = labWatch(fakes, dir, 0);  // until stopped
  how.json = true;
  bool sent = false;
  const auto bound = std::chrono::steady_clock::now() + 90s;  // a stuck watch fails, not hangs
  how.onTick = [&](const diag::WatchSnapshot& s) {
    const bool diagnosed = !s.State.Diagnoses.empty() && !s.Diagnosing;
    if (!sent && (diagnosed || std::chrono::steady_clock::now() > bound)) {
      sent = true;
      kill(getpid(), SIGINT);
    }
  };
  Captured out, err;
  const int status = WatchInTerminal(how, out.f, err.f);

  const std::string e = err.text();
  EXPECT_EQ(status, diag::kExitCritical) << e << "the diagnosis taken said CRITICAL";
  EXPECT_NE(e.find("packet loss towards ORLANDO began."), std::string::npos) << e;
  EXPECT_NE(e.find("says: Path to X: loss starts at hop 3\n"), std::string::npos) << e;
  EXPECT_NE(e.find("Stopping the watch and saving what it measured..."), std::string::npos) << e;
  EXPECT_NE(e.find("ended after"), std::string::npos) << e;
  ASSERT_EQ(dir.out(".json").size(), 1u) << e;
  // Standard output holds the record the file holds, and a line end.
  EXPECT_EQ(out.text(), hopwise_test::readFile(dir.out(".json")[0]) + "\n");
  const diag::WatchReport w = readWatch(dir.out(".json")[0]);
  ASSERT_EQ(w.Episodes.size(), 1u);
  EXPECT_EQ(w.Episodes[0].Episode.Groups, std::vector<std::string>{"orlando"});
  EXPECT_FALSE(w.Episodes[0].Episode.Open);
  ASSERT_TRUE(w.Episodes[0].Diagnosis.has_value());
  EXPECT_EQ(w.Episodes[0].Diagnosis->Customer, "ACME");
  EXPECT_FALSE(fs::exists(dir.journal()));
}

// A watch that crashed left its journal and one diagnosis: the next watch
// saves it under its own start, then watches anew; the old files go only
// once the export is saved.
TEST(TerminalWatch, AnUnfinishedWatchIsSavedFirst) {
  hopwise_test::FakeProbes fakes;
  answer(fakes, false);
  TempDir dir("unfinished");
  const int64_t startWall = 1'798'000'000'000;  // an earlier day
  {
    diag::WatchJournal j;
    ASSERT_FALSE(diag::OpenJournal(j, dir.journal()));
    for (int i = 0; i < 5; ++i) {
      diag::WatchRound r{
          i * 1000,
          startWall + i * 1000,
          "198.18.0.254",
          false,
          {diag::GroupRound{"control", 3, 0, {10, 11, 12}}, diag::GroupRound{"orlando", 4, 4, {}}}};
      ASSERT_FALSE(diag::AppendRound(j, r));
    }
    diag::CloseJournal(j);
    fs::copy_file(kDiagnosisFixture, diag::DiagnosisFilePath(dir.journal(), 0));
  }
  diag::WatchState before;
  ASSERT_FALSE(diag::ReadUnfinishedWatch(dir.journal(), before));
  ASSERT_EQ(before.Tracker.Episodes.size(), 1u) << "the fixture must hold an episode";

  TerminalWatch how = labWatch(fakes, dir, 1500);
  Captured out, err;
  const int status = WatchInTerminal(how, out.f, err.f);
  const std::string e = err.text();
  EXPECT_EQ(status, diag::kExitOk) << e << "the status is the new watch's";
  ASSERT_EQ(dir.out(".json").size(), 2u) << e;
  const fs::path old = dir.out(".json")[0];  // its earlier start sorts first
  const diag::WatchReport w = readWatch(old);
  EXPECT_EQ(old.filename().string(),
            diag::WatchBasename(w.Machine, diag::StartTimeOf(w.StartLocal)) + ".json");
  EXPECT_EQ(w.StartWallMs, startWall);
  EXPECT_EQ(w.Customer, "ACME");
  ASSERT_EQ(w.Episodes.size(), 1u);
  EXPECT_FALSE(w.Episodes[0].Episode.Open);
  ASSERT_TRUE(w.Episodes[0].Diagnosis.has_value());
  EXPECT_EQ(w.Episodes[0].Diagnosis->Customer, "ACME Corp");
  EXPECT_NE(e.find("A watch left unfinished (started " + w.StartLocal + ") was saved first: "),
            std::string::npos)
      << e;
  EXPECT_LT(e.find("was saved first"), e.find("Watching the connection for"));
  // The new watch is a watch of its own, and its journal went too.
  EXPECT_TRUE(readWatch(dir.out(".json")[1]).Episodes.empty());
  EXPECT_FALSE(fs::exists(dir.journal()));
  EXPECT_FALSE(fs::exists(diag::DiagnosisFilePath(dir.journal(), 0)));
}

// What must stay where it is: a journal that cannot be read, one that cannot
// be saved, and one that another copy of the program is writing. No new
// watch starts over it; the status is 1 and the line says why.
TEST(TerminalWatch, AJournalThatMustStayStopsTheStart) {
  hopwise_test::FakeProbes fakes;
  answer(fakes, false);
  struct Case {
    const char* what;
    std::string journal;  // its content; "" for a journal held by a live copy
    bool outFolderMissing;
    std::string says;
  } cases[] = {
      {"not a journal", "some other file\n", false, "could not be saved, so it is kept in"},
      // -out is under a file, and the working directory, where the files
      // would go instead, was removed.
      {"no folder to save it in", "", true, "could not be saved, so it is kept in"},
      {"another copy is watching", "", false, "Another copy of hopwise-client is watching"},
  };
  for (const Case& c : cases) {
    TempDir dir("stay");
    fs::create_directories(fs::path(dir.journal()).parent_path());
    diag::WatchJournal held;
    if (!c.journal.empty()) {
      std::ofstream(dir.journal()) << c.journal;
    } else {
      ASSERT_FALSE(diag::OpenJournal(held, dir.journal()));
      diag::WatchRound r{0, 1'798'000'000'000, "", false, {diag::GroupRound{"control", 3, 0, {10, 11, 12}}}};
      ASSERT_FALSE(diag::AppendRound(held, r));
      if (c.outFolderMissing) diag::CloseJournal(held);  // left by a crash: nothing holds it
    }
    const std::string content = hopwise_test::readFile(dir.journal());
    TerminalWatch how = labWatch(fakes, dir, 1000);
    const fs::path cwd = fs::current_path();
    if (c.outFolderMissing) {
      std::ofstream(dir.path / "file") << "x";
      how.outDir = (dir.path / "file" / "out").string();
      fs::create_directories(dir.path / "gone");
      fs::current_path(dir.path / "gone");
      fs::remove(dir.path / "gone");
    }
    Captured out, err;
    EXPECT_EQ(WatchInTerminal(how, out.f, err.f), diag::kExitError) << c.what;
    fs::current_path(cwd);
    if (held.Fd >= 0) diag::CloseJournal(held);
    EXPECT_NE(err.text().find(c.says), std::string::npos) << c.what << ": " << err.text();
    EXPECT_EQ(err.text().find("Watching the connection"), std::string::npos) << c.what;
    EXPECT_EQ(out.text(), "") << c.what;
    EXPECT_TRUE(dir.out(".json").empty()) << c.what;
    EXPECT_EQ(hopwise_test::readFile(dir.journal()), content)
        << c.what << ": the journal must be kept as it was";
  }
}

TEST(TerminalWatch, NoFilesPrintsTheRecordAndThenDropsTheJournal) {
  hopwise_test::FakeProbes fakes;
  answer(fakes, false);
  TempDir dir("nofiles");
  TerminalWatch how = labWatch(fakes, dir, 1500);
  how.outDir = "-";
  how.json = true;
  Captured out, err;
  EXPECT_EQ(WatchInTerminal(how, out.f, err.f), diag::kExitOk) << err.text();
  diag::WatchReport w;
  EXPECT_FALSE(diag::ParseWatchReport(out.text(), w));
  EXPECT_TRUE(dir.out(".json").empty());
  EXPECT_TRUE(dir.out(".txt").empty());
  EXPECT_FALSE(fs::exists(dir.journal()));
}

// Without a ping the watch would sit for its whole length measuring
// nothing: it ends after its first rounds, with the status that says so.
TEST(TerminalWatch, WherePingCannotWorkItEndsEarly) {
  hopwise_test::FakeProbes fakes;
  answer(fakes, false);
  fakes.keepOnly({});  // no ping at all
  TempDir dir("noping");
  TerminalWatch how = labWatch(fakes, dir, 10 * 60'000);
  Captured out, err;
  const auto began = std::chrono::steady_clock::now();
  EXPECT_EQ(WatchInTerminal(how, out.f, err.f), diag::kExitCouldNotRun) << err.text();
  EXPECT_LT(std::chrono::steady_clock::now() - began, 5min);
  EXPECT_NE(err.text().find("Nothing could be measured"), std::string::npos) << err.text();
  EXPECT_EQ(dir.out(".json").size(), 1u);
}

}  // namespace
}  // namespace app
