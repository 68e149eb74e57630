// The terminal run in process: its .json is the one the window's Export
// writes for the same probes, a cancelled run writes nothing, and the files
// it could not save turn the status into an error without losing the
// document.
#include "app/terminal_run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "fakes/fake_probes.h"
#include "probe/cancel.h"
#include "report/exit_status.h"
#include "text/i18n.h"
#include "ui/i18n.h"
#include "unit/support/captured.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using hopwise_test::Captured;

std::string lastLine(const std::string& text) {
  std::string t = text;
  if (!t.empty() && t.back() == '\n') t.pop_back();
  return t.substr(t.rfind('\n') == std::string::npos ? 0 : t.rfind('\n') + 1);
}

// The record without what differs from one run to the next: the clock.
nlohmann::json withoutTimes(nlohmann::json j) {
  if (j.is_object()) {
    for (const char* k : {"start_utc", "start_local", "local_zone", "duration_s", "sent_ms"}) j.erase(k);
    for (auto& [k, v] : j.items()) v = withoutTimes(v);
  } else if (j.is_array()) {
    for (auto& v : j) v = withoutTimes(v);
  }
  return j;
}

struct TempDir {
  fs::path path;
  explicit TempDir(const std::string& name)
      : path(fs::temp_directory_path() / ("hopwise-term-" + name + "-" + std::to_string(getpid()))) {
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempDir() { fs::remove_all(path); }
  std::vector<fs::path> files() const {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(path)) out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
  }
};

std::string read(const fs::path& p) { return hopwise_test::readFile(p); }

TEST(TerminalRun, TheJsonIsWhatTheWindowsExportWritesForTheSameProbes) {
  diag::SetLang("es");
  hopwise_test::FakeProbes fakes;
  fakes.ping("default", hopwise_test::fixture("iputils/ping_clean.txt"));
  fakes.trace("default", hopwise_test::fixture("traceroute/traceroute_clean.txt"));
  TempDir window("window"), terminal("terminal");

  Actions actions;
  actions.state = std::make_shared<ui::State>();
  actions.clientName = [] { return " ACME  "; };
  actions.folder = [&] { return window.path.string(); };
  actions.Start(true);
  const auto end = std::chrono::steady_clock::now() + 120s;
  while (actions.state->snapshot().Stage != ui::StageDone && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(10ms);
  ASSERT_EQ(actions.state->snapshot().Stage, ui::StageDone);
  actions.Save();
  const ui::Snapshot saved = actions.state->snapshot();
  ASSERT_EQ(saved.SaveErr, "");

  TerminalRun how;
  how.quick = true;
  how.json = true;
  how.customer = " ACME  ";
  how.outDir = terminal.path.string();
  Captured out, err;
  const int status = RunInTerminal(how, out.f, err.f);
  diag::SetLang("en");
  EXPECT_EQ(status, diag::kExitOk) << err.text();

  const std::vector<fs::path> files = terminal.files();
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0].extension(), ".json");
  EXPECT_EQ(files[1].extension(), ".png");
  EXPECT_EQ(files[2].extension(), ".txt");
  EXPECT_EQ(out.text(), read(files[0]) + "\n");  // the record as the file holds it
  EXPECT_EQ(lastLine(err.text()),
            ui::GtIn("es", "run.saved").substr(0, ui::GtIn("es", "run.saved").find('%')) +
                files[2].string() + ", " + files[0].string() + ", " + files[1].string());

  const nlohmann::json fromWindow = nlohmann::json::parse(read(saved.JSONPath));
  const nlohmann::json fromTerminal = nlohmann::json::parse(read(files[0]));
  EXPECT_EQ(fromTerminal["language"], "es");
  EXPECT_EQ(fromTerminal["customer"], " ACME  ");
  EXPECT_EQ(withoutTimes(fromTerminal), withoutTimes(fromWindow));
}

std::shared_ptr<const diag::Report> handMade() {
  auto r = std::make_shared<diag::Report>();
  r->Machine = "desk";
  r->StartLocal = "2026-08-10 14:30:00";
  r->OverallState = "DEGRADED";
  return r;
}

TEST(TerminalRun, ACancelledRunWritesNothingAndSaysSo) {
  diag::SetLang("pt");
  bool wrote = false;
  TerminalRun how;
  how.run = [](const diag::Options&, const diag::ProgressFn& progress) {
    progress(1, 3, 0, "[1/3] Um", "");
    diag::currentCancel()->cancel();  // as the signal watcher does
    return std::shared_ptr<const diag::Report>();
  };
  how.write = [&](const std::string&, const diag::Report&) {
    wrote = true;
    return diag::SavedReports{};
  };
  Captured out, err;
  EXPECT_EQ(RunInTerminal(how, out.f, err.f), diag::kExitCancelled);
  diag::SetLang("en");
  EXPECT_EQ(out.text(), "");
  EXPECT_FALSE(wrote);
  EXPECT_EQ(err.text(), "[1/3] Um\n" + ui::GtIn("pt", "run.cancelled") + "\n");
}

TEST(TerminalRun, FilesThatCannotBeSavedAreAnErrorButTheDocumentIsKept) {
  struct Case {
    std::string outDir;
    bool fails;
    int status;
    std::string lastErr;
  } cases[] = {
      {"/somewhere", true, diag::kExitError, "Could not save the files: open /somewhere/a.txt: permission denied"},
      {"-", false, diag::kExitDegraded, ""},  // no files asked for, none written
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.outDir);
    int writes = 0;
    TerminalRun how;
    how.outDir = c.outDir;
    how.run = [](const diag::Options&, const diag::ProgressFn&) { return handMade(); };
    how.write = [&](const std::string& dir, const diag::Report&) {
      ++writes;
      EXPECT_EQ(dir, c.outDir);
      return diag::SavedReports{"/somewhere/a.txt", "/somewhere/a.json",
                                diag::Error("open /somewhere/a.txt: permission denied")};
    };
    how.picture = [](const std::string&, const diag::Report&) { return diag::MaybeError(); };
    Captured out, err;
    EXPECT_EQ(RunInTerminal(how, out.f, err.f), c.status);
    EXPECT_NE(out.text().find("DEGRADED"), std::string::npos);  // the document, whole
    EXPECT_EQ(writes, c.fails ? 1 : 0);
    EXPECT_EQ(lastLine(err.text()), c.lastErr);
  }
}

}  // namespace
}  // namespace app
