// What screen readers are told in words: the verdict, a path, an export.
#include <gtest/gtest.h>

#include "unit/support/paths_report.h"
#include "ui/spoken.h"
#include "ui/state.h"

namespace {

TEST(Spoken, TheVerdictGivesTheStateAndTheFirstTwoFindingsWithTheirLevels) {
  diag::Report r;
  r.OverallState = "CRITICAL";
  for (const char* level : {"WARNING", "INFO", "CRITICAL"}) {
    diag::Conclusion c;
    c.Level = level;
    c.Title = std::string("Title ") + level;
    r.Conclusions.push_back(c);
  }
  EXPECT_EQ(ui::verdictSpeech(r, "en"), "Result: CRITICAL. Title WARNING, warning. Title INFO, info.");
  EXPECT_EQ(ui::verdictSpeech(r, "pt"), "Resultado: CRITICO. Title WARNING, alerta. Title INFO, info.");
}

TEST(Spoken, APathSaysWhereItsLossStartsAndEveryHopsStateBesideItsAddress) {
  const auto r = hopwise_test::sixPathsReport();
  const diag::Path* lossy = nullptr;
  for (const diag::Path& p : r->Paths)
    if (p.Culprit && !p.Culprit->Previous.empty()) lossy = &p;
  ASSERT_NE(lossy, nullptr);
  const std::string said = ui::pathSpeech(*lossy, "en");
  EXPECT_EQ(said.rfind(lossy->Label + ": " + std::to_string(lossy->Hops.size()) + " hops, loss starts at hop " +
                           std::to_string(lossy->Culprit->Hop) + ", between " + lossy->Culprit->Previous + " and " +
                           lossy->Culprit->IP + ".",
                       0),
            0u)
      << said;
  EXPECT_NE(said.find("Hop " + std::to_string(lossy->Culprit->Hop) + ", " + lossy->Culprit->IP +
                      ": Loss that persists."),
            std::string::npos)
      << said;
  // A path that could not be traced says why.
  diag::Path failed;
  failed.Label = "Miami";
  failed.Error = "timed out";
  EXPECT_EQ(ui::pathSpeech(failed, "en"), "Miami: Could not be traced: timed out");
}

TEST(Spoken, AnExportIsToldWithItsNameAndFolderOrItsError) {
  struct Case {
    const char* png;
    const char* err;
    const char* lang;
    const char* want;
  };
  const Case cases[] = {
      {"/r/x.png", "", "en", "Report saved: x.txt, .json and .png in /r"},
      {"", "", "en", "Report saved: x.txt and .json in /r"},
      {"/r/x.png", "", "es", "Informe guardado: x.txt, .json y .png en /r"},
      {"", "disk full", "en", "Could not save the files: disk full"},
  };
  for (const Case& c : cases) {
    ui::Snapshot s;
    s.TxtPath = "/r/x.txt";
    s.JSONPath = "/r/x.json";
    s.PNGPath = c.png;
    s.SaveErr = c.err;
    EXPECT_EQ(ui::exportSpeech(s, c.lang), c.want);
  }
  EXPECT_EQ(ui::exportSpeech(ui::Snapshot{}, "en"), "");
}

}  // namespace
