// The window's watch actions over fake probes: a watch started as the
// window shows, an episode told to the desktop, a duration that ends it,
// export after stop removing the journal, the journal a closed window
// leaves offered, exported or continued at the next start, a failure to
// start, and the desktop notice's command.
#include "app/actions.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>

#include "app/desktop_notice.h"
#include "fakes/fake_probes.h"
#include "text/i18n.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using hopwise_test::FakeProbes;

bool waitFor(const std::function<bool()>& done, std::chrono::seconds bound = 60s) {
  const auto until = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

std::string lostEcho(const std::string& ip) {
  return "PING " + ip + " (" + ip + ") 56(84) bytes of data.\n\n--- " + ip +
         " ping statistics ---\n1 packets transmitted, 0 received, 100% packet loss, time 0ms\n";
}

std::vector<std::string> filesIn(const std::string& dir) {
  std::vector<std::string> out;
  if (fs::is_directory(dir))
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().extension().string());
  std::sort(out.begin(), out.end());
  return out;
}

class WatchActions : public ::testing::Test {
 protected:
  void SetUp() override {
    diag::SetLang("en");
    // The monitor's long-lived pings answer from the ".stream" files.
    fakes.ping("default", hopwise_test::replyLines(1, 12.5, 60));
    fakes.stream("default", "rtt=12.5");
    if (orlandoDark) darkenOrlando();
    dir = (fs::temp_directory_path() / ("hopwise-watch-actions-" + std::to_string(getpid()))).string();
    fs::remove_all(dir);
    fs::create_directories(dir + "/out");
    journal = dir + "/state/watch.journal";
    actions.state = std::make_shared<ui::State>();
    actions.clientName = [] { return std::string("ACME"); };
    actions.folder = [this] { return dir + "/out"; };
    actions.watchJournal = [this] { return journal; };
    actions.watchTick = 50ms;
    actions.notify = [this](const std::string& title, const std::string& body) {
      std::lock_guard lock(mu);
      notices.push_back(title + ": " + body);
    };
    actions.watchSetup = [this](const WatchStart& how) {
      starts.push_back(how);
      diag::WatchSetup setup;
      setup.Monitor.Control = hopwise_test::labControlTargets();
      setup.Monitor.Datacenter = hopwise_test::labDatacenterTargets();
      setup.Monitor.Gateway = "198.18.0.254";
      setup.Monitor.Lang = how.lang;
      setup.Monitor.Env = fakes.env();
      setup.JournalPath = journal;
      setup.Continue = how.continueUnfinished;
      setup.Diagnose = [](const diag::ProbeEnv&) {
        auto r = std::make_shared<diag::Report>();
        r->Customer = "taken at the moment";
        return std::shared_ptr<const diag::Report>(r);
      };
      return setup;
    };
  }
  void TearDown() override {
    actions.Close();
    fs::remove_all(dir);
  }
  void darkenOrlando() {
    for (int i = 1; i <= 4; ++i) {
      const std::string ip = "198.18.10." + std::to_string(i);
      fakes.ping(ip, lostEcho(ip));
      fakes.set("ping", ip + ".exit", "1");
      fakes.stream(ip, "lost=all");
    }
  }
  bool journalThere() const { return ::access(journal.c_str(), F_OK) == 0; }

  bool orlandoDark = true;
  FakeProbes fakes;
  std::string dir, journal;
  Actions actions;
  std::vector<WatchStart> starts;
  std::mutex mu;
  std::vector<std::string> notices;
};

TEST_F(WatchActions, StartedAsTheWindowShowsItsEpisodeIsToldAndAnExportAfterStopRemovesTheJournal) {
  actions.watchOnStart = 0;  // -watch without a duration
  ui::WatchShown shown = actions.WatchNow();
  ASSERT_TRUE(shown.Active) << shown.Error;
  EXPECT_TRUE(shown.Running);
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].customer, "ACME");
  EXPECT_EQ(starts[0].lang, "en");
  EXPECT_FALSE(starts[0].continueUnfinished);
  EXPECT_FALSE(actions.watchOnStart) << "once";

  ASSERT_TRUE(waitFor([&] {
    const ui::WatchShown s = actions.WatchNow();
    return !s.Report.Episodes.empty() && s.Report.Episodes[0].Diagnosis && !s.Diagnosing;
  }));
  ASSERT_TRUE(waitFor([&] {
    std::lock_guard lock(mu);
    return !notices.empty();
  }));
  {
    std::lock_guard lock(mu);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("Connection trouble: "), std::string::npos) << notices[0];
    EXPECT_NE(notices[0].find("ORLANDO only"), std::string::npos) << notices[0];
  }
  // A test cannot start beside the watch.
  actions.Start(true);
  EXPECT_FALSE(actions.state->IsRunning());

  // Exported while running: saved, the journal goes on.
  actions.ExportWatchNow();
  EXPECT_EQ(filesIn(dir + "/out"), (std::vector<std::string>{".json", ".png", ".txt"}));
  EXPECT_TRUE(journalThere());
  actions.StopWatch();
  shown = actions.WatchNow();
  EXPECT_TRUE(shown.Active) << "the finished watch stays on screen";
  EXPECT_FALSE(shown.Running);
  ASSERT_EQ(shown.Report.Episodes.size(), 1u);
  EXPECT_FALSE(shown.Report.Episodes[0].Episode.Open);
  EXPECT_EQ(shown.Report.Episodes[0].Episode.Groups, std::vector<std::string>{"orlando"});
  EXPECT_EQ(shown.Report.Customer, "ACME");
  actions.PauseWatch();  // nothing to pause any more
  EXPECT_FALSE(actions.WatchNow().Paused);

  actions.ExportWatchNow();
  shown = actions.WatchNow();
  EXPECT_EQ(shown.ExportedTo, dir + "/out");
  EXPECT_EQ(shown.ExportErr, "");
  EXPECT_EQ(filesIn(dir + "/out").size(), 6u) << "a second export under its own names";
  EXPECT_FALSE(journalThere()) << "an exported watch is not offered again";
  actions.LeaveWatch();
  shown = actions.WatchNow();
  EXPECT_FALSE(shown.Active);
  EXPECT_FALSE(shown.Unfinished);
}

TEST_F(WatchActions, ADurationEndsTheWatchAndItsJournalIsOfferedExportedOrContinued) {
  orlandoDark = false;
  actions.StartWatch(4000);
  ASSERT_TRUE(actions.WatchNow().Running);
  // A pause between rounds is marked where the timeline shows it.
  ASSERT_TRUE(waitFor([&] { return !actions.WatchNow().Report.Buckets.empty(); }, 30s));
  actions.PauseWatch();
  EXPECT_TRUE(actions.WatchNow().Paused);
  std::this_thread::sleep_for(300ms);
  actions.ResumeWatch();
  EXPECT_FALSE(actions.WatchNow().Paused);
  ASSERT_TRUE(waitFor([&] { return !actions.WatchNow().Running; }, 30s)) << "ended by itself";
  ui::WatchShown ended = actions.WatchNow();
  EXPECT_TRUE(ended.Active);
  ASSERT_EQ(ended.Report.Gaps.size(), 1u);
  EXPECT_EQ(ended.Report.Gaps[0].Kind, diag::kGapPause);

  // Left without an export: kept, and offered on the start screen.
  actions.LeaveWatch();
  EXPECT_TRUE(journalThere());
  EXPECT_TRUE(actions.WatchNow().Unfinished);
  actions.DismissUnfinished();
  EXPECT_FALSE(actions.WatchNow().Unfinished);

  // Continued, then the window closed during it: stopped, still kept.
  actions.ContinueUnfinished();
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_TRUE(starts[1].continueUnfinished);
  EXPECT_TRUE(actions.WatchNow().Running);
  actions.Close();
  EXPECT_TRUE(journalThere());
  EXPECT_TRUE(actions.WatchNow().Unfinished);

  actions.ExportUnfinished();
  const ui::WatchShown shown = actions.WatchNow();
  EXPECT_EQ(shown.ExportErr, "");
  EXPECT_EQ(shown.ExportedTo, dir + "/out");
  EXPECT_EQ(filesIn(dir + "/out"), (std::vector<std::string>{".json", ".png", ".txt"}));
  EXPECT_FALSE(journalThere());
  EXPECT_FALSE(shown.Unfinished);
  // Nothing left to export: said, not silently skipped.
  actions.ExportUnfinished();
  EXPECT_NE(actions.WatchNow().ExportErr, "");
}

TEST_F(WatchActions, AWatchThatCannotStartSaysWhyAndNoneStartsDuringATest) {
  fs::create_directories(dir + "/state");
  journal = dir + "/state";  // a folder where the journal should be
  actions.StartWatch(0);
  ui::WatchShown shown = actions.WatchNow();
  EXPECT_FALSE(shown.Active);
  EXPECT_NE(shown.Error, "");

  journal = dir + "/state/watch.journal";
  actions.state->Reset(ui::StageRunning);
  actions.StartWatch(0);
  EXPECT_FALSE(actions.WatchNow().Active);
  EXPECT_EQ(starts.size(), 1u);
}

TEST(DesktopNotice, TheTextsReachGdbusAsTheyAreThroughTheShell) {
  const fs::path bin = fs::temp_directory_path() / ("hopwise-notice-" + std::to_string(getpid()));
  fs::create_directories(bin);
  const fs::path out = bin / "args";
  {
    std::ofstream script(bin / "gdbus");
    script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << out.string()
           << ".tmp'\nmv '" << out.string() << ".tmp' '" << out.string() << "'\n";
  }
  fs::permissions(bin / "gdbus", fs::perms::owner_all);
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (bin.string() + ":" + path).c_str(), 1);
  NotifyDesktop("Trouble \"now\"", "19:05 for 2 min, $(touch x) `y` \\ ORLANDO only");
  setenv("PATH", path.c_str(), 1);
  ASSERT_TRUE(waitFor([&] { return fs::exists(out); }, 30s));
  const std::string args = hopwise_test::readFile(out);
  EXPECT_NE(args.find("--method\norg.freedesktop.Notifications.Notify\n--\n\"hopwise-client\"\n0\n\"\"\n"),
            std::string::npos)
      << args;
  EXPECT_NE(
      args.find(
          "\n\"Trouble \\\"now\\\"\"\n\"19:05 for 2 min, $(touch x) `y` \\\\ ORLANDO only\"\n[]\n{}\n-1\n"),
      std::string::npos)
      << args;
  EXPECT_FALSE(fs::exists("x"));
  fs::remove_all(bin);
}

}  // namespace
}  // namespace app
