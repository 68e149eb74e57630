// The watch's summary text and headline in the three languages: when, how
// long, which group (the line's own named as such), what was said, what to do.
#include "report/watch_render.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace diag {
namespace {

// 2027-01-01 19:02:00 UTC.
constexpr int64_t kStart = 1'798'830'120'000;

class WatchRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    saved_ = tz ? tz : "";
    had_ = tz != nullptr;
    setenv("TZ", "UTC", 1);
    tzset();
  }
  void TearDown() override {
    if (had_) setenv("TZ", saved_.c_str(), 1); else unsetenv("TZ");
    tzset();
  }
  std::string saved_;
  bool had_ = false;
};

Episode at(const char* kind, int64_t fromStartMs, int64_t lengthMs, std::vector<std::string> groups) {
  Episode e;
  e.Kind = kind;
  e.StartMonoMs = fromStartMs;
  e.EndMonoMs = fromStartMs + lengthMs;
  e.StartWallMs = kStart + fromStartMs;
  e.EndWallMs = e.StartWallMs + lengthMs;
  e.Open = false;
  e.Groups = std::move(groups);
  e.WorstLossPct = 12.5;
  e.WorstMs = 180;
  return e;
}

WatchReport twoEpisodes(const char* lang) {
  WatchReport w;
  w.Version = kWatchVersion;
  w.Language = lang;
  w.Machine = "desk-1";
  w.StartWallMs = kStart;
  w.DurationMs = 3 * 3'600'000;
  // 20:14 for two minutes, everything dark; 21:30 for 40 s towards Orlando.
  w.Episodes.push_back(WatchEpisode{at(kEpisodeLine, (72 * 60) * 1000, 120'000, {"control", "orlando", "miami"}), {}});
  Report diagnosis;
  Conclusion c;
  c.Title = "Loss starts inside the Orlando network";
  diagnosis.Conclusions = List<Conclusion>({c});
  w.Episodes.push_back(WatchEpisode{at(kEpisodeLoss, (148 * 60) * 1000, 40'000, {"orlando"}), diagnosis});
  w.Gaps.push_back(WatchGap{kGapSuspend, 0, 0, kStart + 3'600'000, kStart + 4'200'000});
  return w;
}

TEST_F(WatchRenderTest, TheHeadlineTellsWhenHowLongAndWhoInEachLanguage) {
  struct Case {
    const char* lang;
    const char* headline;
  };
  const Case cases[] = {
      {"en", "Watching since 19:02. 2 episodes: 20:14 for 2 min, the line itself; 21:30 for 40 s, ORLANDO only."},
      {"pt", "Acompanhando desde 19:02. 2 episodios: 20:14 por 2 min, a propria linha; 21:30 por 40 s, somente ORLANDO."},
      {"es", "Siguiendo desde 19:02. 2 episodios: 20:14 durante 2 min, la propia linea; 21:30 durante 40 s, solo ORLANDO."},
  };
  for (const Case& c : cases) EXPECT_EQ(WatchHeadline(twoEpisodes(c.lang)), c.headline) << c.lang;

  WatchReport quiet = twoEpisodes("en");
  quiet.Episodes.resize(1);
  quiet.Episodes[0].Episode.Groups = {"miami"};
  quiet.Episodes[0].Episode.Kind = kEpisodeLatency;
  EXPECT_EQ(WatchHeadline(quiet), "Watching since 19:02. One episode: 20:14 for 2 min, MIAMI only.");
  quiet.Episodes.clear();
  EXPECT_EQ(WatchHeadline(quiet), "Watching since 19:02. No episodes.");
}

TEST_F(WatchRenderTest, Durations) {
  struct Case {
    int64_t ms;
    const char* text;
  };
  for (const Case& c : {Case{200, "1 s"}, Case{40'400, "40 s"}, Case{59'600, "1 min"}, Case{150'000, "3 min"},
                        Case{3'900'000, "1 h 05 min"}, Case{86'400'000, "24 h 00 min"}}) {
    EXPECT_EQ(WatchDuration(c.ms, "en"), c.text) << c.ms;
  }
}

TEST_F(WatchRenderTest, TheSummarySaysWhatEachEpisodeWasAndWhatToDo) {
  const std::string en = RenderWatchText(twoEpisodes("en"));
  for (const char* part : {
           "Watched from 2027-01-01 19:02 for 3 h 00 min.",
           "  - 20:14:00, for 2 min: the line itself went dark",
           "  - 21:30:00, for 40 s: packet loss towards ORLANDO (up to 12.5% in a minute).",
           "    The full test taken at that moment says: Loss starts inside the Orlando network",
           "    No full test was kept for it",
           "  - 20:02:00 to 20:12:00: the computer was asleep",
           "What to do: the trouble was in this machine's own connection",
           "What to do: send this report to DORVANTEX support",
       }) {
    EXPECT_NE(en.find(part), std::string::npos) << part << "\n" << en;
  }
  WatchReport clean = twoEpisodes("es");
  clean.Episodes.clear();
  clean.Gaps.clear();
  const std::string es = RenderWatchText(clean);
  EXPECT_NE(es.find("Que hacer: nada por ahora."), std::string::npos) << es;
  for (const char* lang : {"en", "pt", "es"}) {
    const std::string text = RenderWatchText(twoEpisodes(lang));
    EXPECT_EQ(text.find("watch."), std::string::npos) << lang << ": a key shown as text\n" << text;
  }
}

}  // namespace
}  // namespace diag
