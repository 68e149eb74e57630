// -report of a watch's .json, in process: its summary in the language asked
// for (the diagnosis in it retold and judged afresh), and the failures a
// support engineer meets, each one line with status 1 and nothing printed.
#include "app/report_command.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/rejudge.h"
#include "fakes/fake_probes.h"
#include "report/report_read.h"
#include "report/watch_render.h"
#include "report/watch_report.h"
#include "text/i18n.h"
#include "unit/support/captured.h"

namespace app {
namespace {

namespace fs = std::filesystem;

using hopwise_test::Captured;

diag::Report savedDiagnosis() {
  diag::Report r;
  EXPECT_FALSE(diag::ReadReportFile(std::string(HOPWISE_TEST_DIR) + "/fixtures/json/full.json", r));
  return r;
}

// An English watch of three minutes with one loss episode towards Orlando
// and the diagnosis taken at its start, as the encoder writes it.
std::string englishWatch() {
  diag::WatchReport w;
  w.Version = diag::kWatchVersion;
  w.Language = "en";
  w.Customer = "ACME Corp";
  w.Machine = "desk-7";
  w.StartUTC = "2026-08-10T14:30:00Z";
  w.StartLocal = "2026-08-10 14:30:00";
  w.LocalZone = "UTC";
  w.StartWallMs = 1'786'372'200'000;
  w.DurationMs = 180'000;
  w.IntervalMs = 1000;
  w.Groups = {"control", "orlando"};
  for (int m = 0; m < 3; ++m) {
    const int64_t lost = m == 1 ? 12 : 0;
    w.Buckets.push_back(diag::SummaryBucket{
        m * 60'000,
        w.StartWallMs + m * 60'000,
        {diag::GroupBucket{"control", 180, 0, 180, 10, 1800, 12},
         diag::GroupBucket{"orlando", 240, lost, 240 - lost, 20, 20.0 * (240 - lost), 25}}});
  }
  diag::WatchEpisode e;
  e.Episode = diag::Episode{
      diag::kEpisodeLoss, 61'000, 119'000, w.StartWallMs + 61'000, w.StartWallMs + 119'000, 75'000, false,
      {"orlando"},        20,     0};
  e.Diagnosis = savedDiagnosis();
  w.Episodes.push_back(e);
  std::string json;
  EXPECT_FALSE(diag::EncodeWatchJSON(w, json));
  return json;
}

struct Folder {
  fs::path path = fs::temp_directory_path() / ("hopwise-reportcmd-" + std::to_string(getpid()));
  Folder() {
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~Folder() { fs::remove_all(path); }
  std::string write(const std::string& name, const std::string& content) const {
    std::ofstream(path / name, std::ios::binary) << content;
    return (path / name).string();
  }
};

TEST(ReportCommand, AWatchIsToldInTheLanguageAsked) {
  Folder dir;
  const std::string file = dir.write("watch.json", englishWatch());
  diag::Report retold = savedDiagnosis();
  diag::Rejudge(retold, "pt");
  ASSERT_FALSE(retold.Conclusions.empty());

  diag::SetLang("pt");
  Captured out, err;
  const int status = printReport(file, out.f, err.f);
  diag::SetLang("en");
  EXPECT_EQ(status, 0) << err.text();
  // The saved diagnosis holds two texts from outside the tables: each is
  // told as -report tells one, by its place in the watch.
  const std::string warned = err.text();
  EXPECT_EQ(std::count(warned.begin(), warned.end(), '\n'), 2) << warned;
  EXPECT_EQ(warned.rfind("hopwise-client: warning: episodes[0].diagnosis.", 0), 0u) << warned;
  const std::string text = out.text();
  EXPECT_NE(text.find("DORVANTEX - ACOMPANHAMENTO DA CONEXAO"), std::string::npos) << text;
  EXPECT_NE(text.find("perda de pacotes para ORLANDO (ate 20.0% em um minuto)"), std::string::npos) << text;
  EXPECT_NE(text.find("O teste completo feito naquele momento diz: " + retold.Conclusions[0].Title + "\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("Watched from"), std::string::npos) << "an English line was left: " << text;

  // In its own language it is the summary the watch saved.
  diag::WatchReport w;
  ASSERT_FALSE(diag::ParseWatchReport(englishWatch(), w));
  for (diag::WatchEpisode& e : w.Episodes) diag::Rejudge(*e.Diagnosis, "en");
  Captured sameOut, sameErr;
  EXPECT_EQ(printReport(file, sameOut.f, sameErr.f), 0);
  EXPECT_EQ(sameOut.text(), diag::RenderWatchText(w));
}

TEST(ReportCommand, ABadWatchFileIsOneLineAndStatusOne) {
  Folder dir;
  const std::string good = englishWatch();
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string s = good;
    const auto at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? s : s.replace(at, from.size(), to);
  };
  struct Case {
    const char* what;
    std::string content;
    std::string says;
  } cases[] = {
      {"cut short", good.substr(0, good.size() / 2), "watch.json: "},
      {"another version", replaced("\"version\": \"1\"", "\"version\": \"9\""), "watch.json: "},
      {"a diagnosis the reader refuses", replaced("\"loss_pct\": ", "\"loss_pct\": \"x\", \"z\": "),
       "diagnosis"},
  };
  for (const Case& c : cases) {
    const std::string file = dir.write("watch.json", c.content);
    ASSERT_TRUE(diag::IsWatchJSON(c.content)) << c.what << ": the case must still look like a watch";
    Captured out, err;
    EXPECT_EQ(printReport(file, out.f, err.f), 1) << c.what;
    EXPECT_EQ(out.text(), "") << c.what;
    const std::string e = err.text();
    EXPECT_EQ(e.rfind("hopwise-client: ", 0), 0u) << c.what << ": " << e;
    EXPECT_NE(e.find(c.says), std::string::npos) << c.what << ": " << e;
    EXPECT_EQ(std::count(e.begin(), e.end(), '\n'), 1) << c.what << ": " << e;
  }
}

// The picture of a watch is never drawn over the watch itself nor over a
// report: a typo must not turn a customer's file into a PNG.
TEST(ReportCommand, AWatchsPictureIsNeverWrittenOverAReport) {
  Folder dir;
  const std::string file = dir.write("watch.json", englishWatch());
  const std::string txt = dir.write("watch.txt", "the summary\n");
  fs::create_hard_link(file, dir.path / "other-name.png");
  for (const std::string& target : {file, txt, (dir.path / "other-name.png").string()}) {
    const std::string before = hopwise_test::readFile(target);
    Captured err;
    EXPECT_EQ(writePicture(file, target, err.f), 1) << target;
    EXPECT_NE(err.text().find("the picture"), std::string::npos) << err.text();
    EXPECT_EQ(hopwise_test::readFile(target), before) << target;
  }
}

}  // namespace
}  // namespace app
