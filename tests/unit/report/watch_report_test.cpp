// The watch report's .json form: written and read back to the same bytes,
// the diagnoses kept for the worst episodes within their number and budget,
// and a reader as strict as the diagnosis reader.
#include "report/watch_report.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "report/json.h"
#include "report/report_parse.h"
#include "report/report_read.h"

namespace diag {
namespace {

Report diagnosis(const std::string& customer = "") {
  std::ifstream in(std::string(HOPWISE_TEST_DIR) + "/fixtures/json/full.json", std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  Report r;
  EXPECT_FALSE(ParseReport(s.str(), r));
  if (!customer.empty()) r.Customer = customer;
  return r;
}

std::string encoded(const Report& r) {
  std::string out;
  EXPECT_FALSE(EncodeReportJSON(r, out));
  return out;
}

Episode episode(const char* kind, int64_t startMs, int64_t lengthMs, double loss, double ms,
                std::vector<std::string> groups) {
  Episode e;
  e.Kind = kind;
  e.StartMonoMs = startMs;
  e.EndMonoMs = startMs + lengthMs;
  e.StartWallMs = 1'800'000'000'000 + startMs;
  e.EndWallMs = e.StartWallMs + lengthMs;
  e.RaisedMonoMs = startMs + 20'000;
  e.Open = false;
  e.Groups = std::move(groups);
  e.WorstLossPct = loss;
  e.WorstMs = ms;
  return e;
}

WatchReport sampleWatch() {
  WatchReport w;
  w.Version = kWatchVersion;
  w.Language = "pt";
  w.Customer = "Ana \"quoted\" <b>";
  w.Machine = "desk-1";
  w.StartUTC = "2027-01-01T19:02:00Z";
  w.StartLocal = "2027-01-01 16:02:00";
  w.LocalZone = "-03";
  w.StartWallMs = 1'800'000'000'000;
  w.DurationMs = 3 * 60'000 + 500;
  w.IntervalMs = 1250;
  w.Groups = {"control", "orlando", "miami", "gateway"};
  WatchSummary s;
  for (int64_t t = 0; t < w.DurationMs; t += 1250) {
    WatchRound r{t, w.StartWallMs + t, "198.18.0.1", false, {}};
    r.Groups.push_back(GroupRound{"control", 3, t % 5000 == 0 ? 1 : 0, {}});
    for (int64_t i = r.Groups[0].Lost; i < 3; ++i) r.Groups[0].RTTs.push_back(10.25 + static_cast<double>(i));
    r.Groups.push_back(GroupRound{"orlando", 4, 0, {38, 39.5, 40, 41}});
    AddToSummary(s, r);
  }
  w.Buckets = s.Buckets;
  w.Gaps.push_back(WatchGap{kGapSuspend, 90'000, 150'000, w.StartWallMs + 90'000, w.StartWallMs + 150'000});
  w.Episodes.push_back(WatchEpisode{episode(kEpisodeLoss, 30'000, 40'000, 12.5, 0, {"orlando"}), diagnosis()});
  w.Episodes.push_back(WatchEpisode{episode(kEpisodeLine, 160'000, 5'000, 100, 0, {"control", "orlando"}), {}});
  return w;
}

TEST(WatchReport, ReadsBackToTheSameBytes) {
  const WatchReport w = sampleWatch();
  std::string first;
  ASSERT_FALSE(EncodeWatchJSON(w, first));
  EXPECT_TRUE(IsWatchJSON(first));
  WatchReport back;
  std::vector<std::string> warnings;
  const MaybeError err = ParseWatchReport(first, back, &warnings);
  ASSERT_FALSE(err) << err->message;
  // The diagnosis's own warnings (texts of its file that are not the
  // program's), named at its place in the watch.
  Report alone;
  std::vector<std::string> own;
  ASSERT_FALSE(ParseReport(encoded(*w.Episodes[0].Diagnosis), alone, &own));
  ASSERT_FALSE(own.empty());
  ASSERT_EQ(warnings.size(), own.size());
  for (std::size_t i = 0; i < own.size(); ++i) EXPECT_EQ(warnings[i], "episodes[0].diagnosis." + own[i]);
  EXPECT_EQ(back.Customer, w.Customer);
  ASSERT_EQ(back.Buckets.size(), 4u);
  EXPECT_EQ(back.Buckets[1].Groups[0].Sent, 48 * 3);
  EXPECT_EQ(back.Buckets[1].Groups[0].Lost, 12);
  ASSERT_EQ(back.Episodes.size(), 2u);
  ASSERT_TRUE(back.Episodes[0].Diagnosis);
  EXPECT_FALSE(back.Episodes[1].Diagnosis);
  std::string original, again;
  ASSERT_FALSE(EncodeReportJSON(*w.Episodes[0].Diagnosis, original));
  ASSERT_FALSE(EncodeReportJSON(*back.Episodes[0].Diagnosis, again));
  EXPECT_EQ(again, original);
  std::string second;
  ASSERT_FALSE(EncodeWatchJSON(back, second));
  EXPECT_EQ(second, first);
  // A diagnosis's own file is not a watch.
  EXPECT_FALSE(IsWatchJSON(original));
}

TEST(WatchReport, DiagnosesOfTheWorstEpisodesWithinNumberAndBudget) {
  WatchReport w = sampleWatch();
  w.Episodes.clear();
  // Twelve loss episodes of growing weight, and one line outage, the worst of all.
  for (int i = 0; i < 12; ++i) {
    w.Episodes.push_back(WatchEpisode{episode(kEpisodeLoss, i * 60'000, 10'000, 2.0 + i, 0, {"miami"}), diagnosis()});
  }
  w.Episodes.push_back(WatchEpisode{episode(kEpisodeLine, 900'000, 3'000, 100, 0, {"control"}), diagnosis()});
  std::string out;
  ASSERT_FALSE(EncodeWatchJSON(w, out));
  WatchReport back;
  ASSERT_FALSE(ParseWatchReport(out, back));
  std::vector<bool> kept;
  for (const WatchEpisode& e : back.Episodes) kept.push_back(e.Diagnosis.has_value());
  // The line's and the seven heaviest losses (the last seven) keep theirs.
  EXPECT_EQ(kept, (std::vector<bool>{false, false, false, false, false, true, true, true, true, true, true, true,
                                     true}));
  EXPECT_EQ(back.DiagnosesLeftOut, 5);

  // Diagnoses of 5 MB each, in texts each within what a report's text may
  // be: only as many as the budget holds.
  for (WatchEpisode& e : w.Episodes) {
    for (std::string* text : {&e.Diagnosis->Customer, &e.Diagnosis->Machine, &e.Diagnosis->System,
                              &e.Diagnosis->StartLocal, &e.Diagnosis->LocalZone}) {
      *text = std::string(1'000'000, 'x');
    }
  }
  const std::size_t oneDiagnosis = encoded(*w.Episodes[0].Diagnosis).size();
  ASSERT_GT(oneDiagnosis, 5'000'000u);
  ASSERT_FALSE(EncodeWatchJSON(w, out));
  EXPECT_LT(out.size(), kMaxReportBytes / 2);
  ASSERT_FALSE(ParseWatchReport(out, back));
  std::size_t withDiagnosis = 0;
  for (const WatchEpisode& e : back.Episodes) withDiagnosis += e.Diagnosis.has_value();
  EXPECT_EQ(withDiagnosis, kWatchDiagnosesBudget / oneDiagnosis);
  EXPECT_TRUE(back.Episodes[12].Diagnosis);  // the line's first

  // A diagnosis the reader would refuse (a text past what a report's text
  // may be) is left out and counted, so the watch itself still reads back.
  w.Episodes.resize(2);
  w.Episodes[0].Diagnosis = diagnosis();
  w.Episodes[1].Diagnosis = diagnosis();
  w.Episodes[1].Diagnosis->Customer = std::string(kReportLimits.TextBytes + 1, 'x');
  ASSERT_FALSE(EncodeWatchJSON(w, out));
  ASSERT_FALSE(ParseWatchReport(out, back));
  EXPECT_TRUE(back.Episodes[0].Diagnosis);
  EXPECT_FALSE(back.Episodes[1].Diagnosis);
  EXPECT_EQ(back.DiagnosesLeftOut, 1);
}

TEST(WatchReport, TheReaderRefusesAnythingElseAndNamesThePlace) {
  std::string good;
  ASSERT_FALSE(EncodeWatchJSON(sampleWatch(), good));
  struct Case {
    const char* what;
    std::string from, to;  // the first `from` in the good text becomes `to`
    const char* says;
  };
  const Case cases[] = {
      {"another version", "\"version\": \"1\"", "\"version\": \"2\"", "version"},
      {"another format", "\"hopwise-watch\"", "\"hopwise-other\"", "format"},
      {"an unknown language", "\"language\": \"pt\"", "\"language\": \"xx\"", "language"},
      {"an unknown key", "\"machine\":", "\"machina\":", "machina"},
      {"a missing key", "\"episodes_left_out\": 0,", "", "episodes_left_out"},
      {"counts that do not add up", "\"replies\": 132", "\"replies\": 131", "buckets[0].groups[0]"},
      {"a negative count", "\"sent\": 144", "\"sent\": -144", "sent"},
      {"an unknown episode kind", "\"kind\": \"LINE\"", "\"kind\": \"BLIP\"", "episodes[1].kind"},
      {"an unknown gap kind", "\"kind\": \"SUSPEND\"", "\"kind\": \"NAP\"", "gaps[0].kind"},
      {"a text for a number", "\"worst_ms\": 0", "\"worst_ms\": \"0\"", "episodes[0].worst_ms"},
      {"a diagnosis of another version", std::string("\"version\": \"") + kReportVersion + "\"", "\"version\": \"0.9\"",
       "episodes[0].diagnosis"},
      {"a bucket off the minute", "\"start_ms\": 60000", "\"start_ms\": 60001", "buckets[1].start_ms"},
      {"not JSON", "{", "", "not JSON"},
      {"nesting deeper than a diagnosis may", "{", std::string(64, '['), "nested too deeply"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bad = good;
    const std::size_t at = bad.find(c.from);
    ASSERT_NE(at, std::string::npos);
    bad.replace(at, c.from.size(), c.to);
    WatchReport out;
    const MaybeError err = ParseWatchReport(bad, out);
    ASSERT_TRUE(err);
    EXPECT_NE(err->message.find(c.says), std::string::npos) << err->message;
  }
}

}  // namespace
}  // namespace diag

namespace diag {
namespace {

TEST(WatchReport, FromAFileOrAnErrorNamingIt) {
  const std::string path = ::testing::TempDir() + "hopwise-watch-" + std::to_string(::getpid()) + ".json";
  std::string text;
  ASSERT_FALSE(EncodeWatchJSON(sampleWatch(), text));
  std::ofstream(path, std::ios::binary) << text;
  WatchReport back;
  EXPECT_FALSE(ReadWatchReportFile(path, back));
  EXPECT_EQ(back.Machine, "desk-1");
  std::ofstream(path, std::ios::binary) << text.substr(0, text.size() / 2);
  const MaybeError torn = ReadWatchReportFile(path, back);
  ASSERT_TRUE(torn);
  EXPECT_EQ(torn->message.rfind(path + ": not JSON", 0), 0u) << torn->message;
  std::remove(path.c_str());
  const MaybeError missing = ReadWatchReportFile(path, back);
  ASSERT_TRUE(missing);
  EXPECT_NE(missing->message.find(path), std::string::npos);
}

}  // namespace
}  // namespace diag
