// Outages of the line: which moments of a run are dark, and what the
// conclusions make of the echoes lost in them.
#include "engine/outage.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/conclude.h"
#include "probe/stats.h"
#include "report/codes.h"
#include "text/i18n.h"

namespace diag {
namespace {

// Whether the echo of series `series` (0-2 public, 3-6 Orlando, 7-8 Miami)
// sent at `ms` comes back.
using Fate = std::function<bool(int series, int64_t ms)>;

// Nine series sent side by side, one echo every 250 ms each from 0 ms,
// `count` echoes long, as the run sends them.
Report sideBySide(const Fate& back, int64_t count = 30, const char* startLocal = "2027-01-01 19:02:00") {
  Report r;
  r.Language = "en";
  r.StartLocal = startLocal;
  const char* sites[] = {"control", "control", "control", "orlando", "orlando",
                         "orlando", "orlando", "miami",   "miami"};
  for (int i = 0; i < 9; ++i) {
    Result res;
    res.target.IP = "198.18.0." + std::to_string(i + 1);
    res.target.Site = sites[i];
    std::vector<Sample> samples;
    for (int64_t k = 0; k < count; ++k) {
      Sample s;
      s.Seq = k + 1;
      s.SentMs = k * 250 + i * 7;  // the series start a few ms apart
      s.OK = back(i, s.SentMs);
      s.RTT = s.OK ? 20 : 0;
      s.TTL = s.OK ? 60 : 0;
      samples.push_back(s);
    }
    res.ping = BuildPing(res.target.IP, std::move(samples));
    (i < 3 ? r.Control : r.Targets).push_back(res);
  }
  return r;
}

Fate darkBetween(int64_t from, int64_t to, std::function<bool(int)> who = [](int) { return true; }) {
  return [=](int series, int64_t ms) { return !(who(series) && ms >= from && ms < to); };
}

TEST(Outages, FoundWhenGroupsGoDarkTogether) {
  struct Case {
    const char* name;
    Fate fate;
    int outages;
    int64_t startMs, endMs;  // of the first one
    std::size_t groups;
  } cases[] = {
      {"clean", [](int, int64_t) { return true; }, 0, 0, 0, 0},
      {"3 s, everything", darkBetween(2000, 5000), 1, 2000, 5000, 3},
      {"2 s at the very start", darkBetween(0, 2000), 1, 0, 2000, 3},
      {"only Orlando dark: the site's, not the line's",
       darkBetween(2000, 5000, [](int s) { return s >= 3 && s <= 6; }), 0, 0, 0, 0},
      {"both sites dark, the public services answer",
       darkBetween(2000, 5000, [](int s) { return s >= 3; }), 0, 0, 0, 0},
      {"dark to the end: an outage that had not ended", darkBetween(4000, 100000), 1, 4000, 7250 + 56 + 500, 3},
      {"dark all along: a line that never worked, not an outage", darkBetween(0, 100000), 0, 0, 0, 0},
      {"two outages", [](int, int64_t ms) { return !((ms >= 1000 && ms < 2000) || (ms >= 5000 && ms < 6000)); },
       2, 1000, 2000, 3},
      {"one stray reply inside it",
       [](int s, int64_t ms) { return !(ms >= 2000 && ms < 4000) || (s == 4 && ms == 2750 + 28); }, 1, 2000,
       4000, 3},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    const std::vector<Outage> found = FindOutages(sideBySide(tc.fate));
    ASSERT_EQ(found.size(), static_cast<std::size_t>(tc.outages));
    if (found.empty()) continue;
    EXPECT_EQ(found[0].StartMs, tc.startMs);
    EXPECT_EQ(found[0].EndMs, tc.endMs);
    EXPECT_EQ(found[0].Groups.size(), tc.groups);
    EXPECT_EQ(found[0].Groups.front(), kSiteControl);
  }
}

// `r` with nothing sent in [fromMs, toMs): the rounds paused there, as while
// a round waits for its last reply.
Report pausedBetween(Report r, int64_t fromMs, int64_t toMs) {
  for (List<Result>* group : {&r.Control, &r.Targets}) {
    for (Result& res : *group) {
      std::vector<Sample> kept;
      for (const Sample& x : res.ping.Samples) {
        if (x.SentMs < fromMs || x.SentMs >= toMs) kept.push_back(x);
      }
      res.ping = BuildPing(res.ping.IP, kept);
    }
  }
  return r;
}

TEST(Outages, OneMomentLostIsTheLinesOnlyWhereNoMomentBesideItCouldShowIt) {
  // The moment at 2000 ms: every series' echo sent in [2000, 2100).
  const Fate momentLost = darkBetween(2000, 2100);
  const Fate allButOneBack = [](int s, int64_t ms) { return !(ms >= 2000 && ms < 2100) || s == 0; };
  const Fate twoBack = [](int s, int64_t ms) { return !(ms >= 2000 && ms < 2100) || s <= 1; };
  const Fate sitesOnly = darkBetween(2000, 2100, [](int s) { return s >= 3; });
  struct Case {
    const char* name;
    Fate fate;
    int64_t pauseFrom, pauseTo;  // nothing sent in between
    int outages;
  } cases[] = {
      {"among moments that came back: chance, not the line", momentLost, 0, 0, 0},
      {"before a pause of a second", momentLost, 2100, 3100, 1},
      {"after a pause of a second", momentLost, 1100, 2000, 1},
      {"before a pause, one reply among them", allButOneBack, 2100, 3100, 1},
      {"before a pause, two replies", twoBack, 2100, 3100, 0},
      {"before a pause, only the sites", sitesOnly, 2100, 3100, 0},
      {"before a pause of less than a half second", momentLost, 2100, 2300, 0},
      {"the very first moment of the run", darkBetween(0, 100), 0, 0, 1},
      {"every second request dropped everywhere, one of them before a pause",
       [](int, int64_t ms) { return (ms / 250) % 2 == 0; }, 2350, 3350, 0},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    const Report r = pausedBetween(sideBySide(tc.fate), tc.pauseFrom, tc.pauseTo);
    const std::vector<Outage> found = FindOutages(r);
    ASSERT_EQ(found.size(), static_cast<std::size_t>(tc.outages));
    if (found.empty()) continue;
    // It takes the moment's echoes, and none of the moments that came back.
    const Report judged = WithoutOutages(r, found);
    for (const Result& res : judged.Targets) EXPECT_EQ(res.ping.LossPct, 0) << res.target.IP;
    EXPECT_EQ(judged.Targets[0].ping.Sent, r.Targets[0].ping.Sent - 1);
  }

  // One moment lost alone earlier may be a line dark for a quarter second:
  // the one before the pause is still the line's, the earlier one loss.
  const std::vector<Outage> twice = FindOutages(pausedBetween(
      sideBySide([](int, int64_t ms) { return !((ms >= 1000 && ms < 1100) || (ms >= 2000 && ms < 2100)); }),
      2100, 3100));
  ASSERT_EQ(twice.size(), 1u);
  EXPECT_EQ(twice[0].StartMs, 2000);

  // The run's last moment lost: the line had not come back when it ended.
  const Report endsDark = sideBySide(darkBetween(7250, 7400));
  ASSERT_TRUE(DarkAtTheEnd(endsDark).has_value());
  const std::vector<Outage> found = FindOutages(endsDark);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_TRUE(found[0].Open);
  EXPECT_EQ(found[0].StartMs, 7250);
}

TEST(Outages, NoneWithoutSendTimes) {
  // Reports written before echoes kept their time: nothing to align.
  Report r = sideBySide(darkBetween(2000, 5000));
  for (Result& res : r.Targets) {
    std::vector<Sample> s = res.ping.Samples.vec();
    for (Sample& x : s) x.SentMs = -1;
    res.ping = BuildPing(res.ping.IP, s);
  }
  for (Result& res : r.Control) {
    std::vector<Sample> s = res.ping.Samples.vec();
    for (Sample& x : s) x.SentMs = -1;
    res.ping = BuildPing(res.ping.IP, s);
  }
  EXPECT_TRUE(FindOutages(r).empty());
}

TEST(Outages, LeftOutOfTheCountsWithTheHalfSecondAround) {
  const Report r = sideBySide(darkBetween(2100, 4900));
  const std::vector<Outage> found = FindOutages(r);
  ASSERT_EQ(found.size(), 1u);
  const Report judged = WithoutOutages(r, found);
  for (const Result& res : judged.Targets) {
    EXPECT_EQ(res.ping.LossPct, 0) << res.target.IP;  // every lost echo was the outage's
    EXPECT_LT(res.ping.Sent, 30);
    EXPECT_GT(res.ping.Sent, 10);
  }
  // The original keeps every echo, lost ones in their place.
  EXPECT_EQ(r.Targets[0].ping.Sent, 30);
  EXPECT_GT(r.Targets[0].ping.LossPct, 0);
}

TEST(Outages, ConcludedAsTheLineNeverAsADatacenter) {
  const TextsIn en("en");
  // A 3 s outage while everything else is clean: one conclusion names it, at
  // its local time, and nothing blames a site or the line's steady loss.
  Report r = sideBySide(darkBetween(2000, 5000));
  Conclude(r);
  ASSERT_FALSE(r.Conclusions.empty());
  const Conclusion& first = r.Conclusions[0];
  EXPECT_EQ(first.Title, "This machine's connection dropped out");
  EXPECT_EQ(first.Level, kWarning);
  EXPECT_EQ(first.Confidence, kHigh);
  EXPECT_NE(first.Measured.find("at 19:02:02, for about 3 s, every echo to the public services and to "
                                "both datacenters was lost"),
            std::string::npos)
      << first.Measured;
  for (const Conclusion& c : r.Conclusions) {
    EXPECT_NE(c.Level, kCritical) << c.Title << ": " << c.Measured;
    EXPECT_EQ(c.Title.find("isolated"), std::string::npos) << c.Title;
    EXPECT_NE(c.Title, en("c.ctrl.bad.title"));
    EXPECT_NE(c.Title, en("c.ctrl.ok.title")) << "a line that dropped out is not healthy";
  }
  EXPECT_EQ(r.OverallState, kDegraded);
}

TEST(Outages, TwoGroupsGiveMediumAndTheTimeWrapsPastMidnight) {
  // Miami has no echo in flight: only two groups saw it.
  Report r = sideBySide(darkBetween(1000, 3000), 30, "2027-01-01 23:59:59");
  r.Targets = List<Result>(std::vector<Result>(r.Targets.vec().begin(), r.Targets.vec().begin() + 4));
  Conclude(r);
  ASSERT_FALSE(r.Conclusions.empty());
  EXPECT_EQ(r.Conclusions[0].Confidence, kMedium);
  EXPECT_NE(r.Conclusions[0].Measured.find("at 00:00:00, for about 2 s, every echo to the public services "
                                           "and to ORLANDO was lost"),
            std::string::npos)
      << r.Conclusions[0].Measured;
}

TEST(Outages, TextsInEveryLanguage) {
  for (const char* lang : {"pt", "es"}) {
    Report r = sideBySide(darkBetween(2000, 5000));
    r.Language = lang;
    Conclude(r);
    ASSERT_FALSE(r.Conclusions.empty());
    EXPECT_NE(r.Conclusions[0].Title, "This machine's connection dropped out") << lang;
    EXPECT_NE(r.Conclusions[0].Measured.find("19:02:02"), std::string::npos) << lang;
  }
}

}  // namespace
}  // namespace diag
