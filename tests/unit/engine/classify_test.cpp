// Hop classification: rate limit versus persisting loss, latency steps,
// jitter, silent hops, the suspect segment and the destination figures.
#include "engine/classify.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "probe/stats.h"
#include "text/format.h"
#include "text/i18n.h"

namespace diag {
namespace {

// Expected notes are built through this English table with the same arguments the classifier
// should pass, so the tests don't hard-code the wording.
const TextsIn T("en");

// Sets the figures directly and leaves `Samples` empty, so a path made of these hops is judged by
// its percentages. Compare `counted`, which fills both.
Hop measured(int64_t index, std::string ip, double loss, double avg, double jitter = 0) {
  Hop h;
  h.Index = index;
  h.IP = std::move(ip);
  h.LossPct = loss;
  h.AvgMs = avg;
  h.JitterMs = jitter;
  h.HasData = true;
  return h;
}

// A hop whose echo results are known: `lost` of `sent` requests went
// unanswered. Figures as a ping would give them; the average rises by hop so
// that no latency step gets in the way.
Hop counted(int64_t index, std::string ip, int lost, int sent) {
  std::vector<Sample> results(static_cast<std::size_t>(sent));
  for (int i = 0; i < sent; ++i) {
    // The first `lost` requests fail and the rest succeed, so `counted(2, "b", 18, 60)` has 18
    // failures out of 60 and a loss of 30%.
    results[static_cast<std::size_t>(i)].OK = i >= lost;
    results[static_cast<std::size_t>(i)].RTT = 10.0 + static_cast<double>(index);
  }
  // `ip` has to be used here before the next statement moves it away.
  const Ping p = BuildPing(ip, std::move(results));
  Hop h = measured(index, std::move(ip), p.LossPct, p.AvgMs);
  // These samples are what sets this hop apart from a `measured` one: with them the classifier can
  // weigh counts instead of bare percentages.
  h.Samples = p.Samples;
  return h;
}

// `HasData` keeps its default, which the classifier reports as NO_ICMP_REPLY. The address may be
// empty, for a hop that never gave one.
Hop silent(int64_t index, std::string ip) {
  Hop h;
  h.Index = index;
  h.IP = std::move(ip);
  return h;
}

// "hop:TYPE:value" per finding, in order: compact enough to compare whole lists.
std::vector<std::string> summary(const HopClassification& c) {
  std::vector<std::string> out;
  // `%v` prints the value in its shortest form, so a loss of 20 reads "20" and a step of 107.2
  // reads "107.2". The expected strings depend on that.
  for (const Finding& f : c.Findings) out.push_back(Sprintf("%d:%s:%v", f.Hop, f.Type, f.Value));
  return out;
}

class ClassifyTest : public ::testing::Test {
 protected:
  // The language is global state, so it is set before and after each test to keep one test's
  // choice from reaching another.
  void SetUp() override { SetLang("en"); }
  void TearDown() override { SetLang("en"); }
};

TEST_F(ClassifyTest, RealIncidentSeparatesRateLimitFromDestinationLoss) {
  // Hop 10 loses 1.2 and hop 11 loses 23.1, but hop 12 after them loses 0, so neither loss
  // persists. Hop 14 has no later hop to clear it, so its 61.8 is real. The one step is at hop 10:
  // 123.9 - 16.7 = 107.2, while hop 11 adds just 13.9.
  List<Hop> hops{measured(9, "10.0.0.9", 0, 16.7),    measured(10, "10.0.0.10", 1.2, 123.9),
                 measured(11, "10.0.0.11", 23.1, 137.8), measured(12, "10.0.0.12", 0, 139.2),
                 measured(13, "10.0.0.13", 0, 140.6),  measured(14, "10.0.0.14", 61.8, 158.9)};
  const HopClassification c = ClassifyHops(hops, "en");
  EXPECT_EQ(summary(c), (std::vector<std::string>{"10:ICMP_RATELIMIT:1.2", "10:LATENCY_STEP:107.2",
                                                  "11:ICMP_RATELIMIT:23.1", "14:REAL_LOSS:61.8"}));
  // A missing culprit must end the test here, because the lines below dereference the optional.
  ASSERT_TRUE(c.Culprit);
  EXPECT_EQ(c.Culprit->Hop, 14);
  EXPECT_EQ(c.Culprit->IP, "10.0.0.14");
  EXPECT_EQ(c.Culprit->Previous, "10.0.0.13");
  EXPECT_EQ(c.Culprit->LossPct, 61.8);
  EXPECT_EQ(c.Culprit->Segment, "10.0.0.13 -> 10.0.0.14");
  EXPECT_EQ(c.LossAtDest, 61.8);
  EXPECT_TRUE(c.ReachedDest);
  // The latency note carries the step as computed, the value its rounding.
  EXPECT_EQ(c.Findings[1].Note, T("find.latstep", 123.9 - 16.7));
  // The arguments are the hop's own loss and the smallest loss after it, here the 0 of hop 12.
  EXPECT_EQ(c.Findings[0].Note, T("find.ratelim", 1.2, 0.0));
  EXPECT_EQ(c.Findings[3].IP, "10.0.0.14");
}

TEST_F(ClassifyTest, LossStartingMidPathNamesTheFirstHopAndKeepsIt) {
  List<Hop> hops{measured(1, "a", 0, 10),  measured(2, "b", 0, 12),  measured(3, "c", 0, 14),
                 measured(4, "d", 20, 40), measured(5, "e", 21, 41), measured(6, "f", 24, 42)};
  const HopClassification c = ClassifyHops(hops, "en");
  // 40 - 14 = 26: no latency step.
  EXPECT_EQ(summary(c), (std::vector<std::string>{"4:REAL_LOSS:20", "5:REAL_LOSS:21",
                                                  "6:REAL_LOSS:24"}));
  ASSERT_TRUE(c.Culprit);
  EXPECT_EQ(c.Culprit->Hop, 4);
  EXPECT_EQ(c.Culprit->Previous, "c");
  EXPECT_EQ(c.Culprit->Segment, "c -> d");
  // The destination figure is the last hop's 24, not the 20 of the culprit where the loss began.
  EXPECT_EQ(c.LossAtDest, 24);
}

struct Case {
  const char* name;
  List<Hop> hops;
  std::vector<std::string> findings;
  bool culprit;
};

TEST_F(ClassifyTest, ThresholdsAndOrder) {
  // These hops carry no samples, so the percentages decide. Loss counts from 1, jitter from 15 and
  // a step from 30, each limit included. A rate limit needs a later loss strictly below a
  // threshold: 15 for a loss of 20, 0.6 for a loss of 1.2. Jitter is reported only where the hop
  // has no loss finding, so the hop with loss 50 and jitter 40 gets no JITTER entry.
  const std::vector<Case> cases = {
      {"clean path", {measured(1, "a", 0, 5), measured(2, "b", 0, 6), measured(3, "c", 0, 7)}, {}, false},
      {"100% then clean is a rate limit",
       {measured(1, "a", 100, 0), measured(2, "b", 0, 8)}, {"1:ICMP_RATELIMIT:100"}, false},
      {"later 15 is not below the threshold 15",
       {measured(1, "a", 20, 5), measured(2, "b", 15, 6), measured(3, "c", 30, 7)},
       {"1:REAL_LOSS:20", "2:REAL_LOSS:15", "3:REAL_LOSS:30"}, true},
      {"1.2 needs a later hop below 0.6",
       {measured(1, "a", 1.2, 5), measured(2, "b", 0.6, 6)},
       {"1:REAL_LOSS:1.2"}, true},
      {"1.2 with a later 0.5 is a rate limit",
       {measured(1, "a", 1.2, 5), measured(2, "b", 0.5, 6)}, {"1:ICMP_RATELIMIT:1.2"}, false},
      {"last measured hop with loss is real", {measured(1, "a", 0, 5), measured(2, "b", 1, 6)},
       {"2:REAL_LOSS:1"}, true},
      {"0.9 is no loss", {measured(1, "a", 0.9, 5)}, {}, false},
      {"jitter 15 with loss 0.9", {measured(1, "a", 0.9, 5, 15)}, {"1:JITTER:15"}, false},
      {"jitter 15 with loss 1.0 gives the loss finding only", {measured(1, "a", 1.0, 5, 15)},
       {"1:REAL_LOSS:1"}, true},
      {"jitter just below 15", {measured(1, "a", 0, 5, 14.99)}, {}, false},
      {"step of exactly 30", {measured(1, "a", 0, 10), measured(2, "b", 0, 40)},
       {"2:LATENCY_STEP:30"}, false},
      {"step just below 30", {measured(1, "a", 0, 10), measured(2, "b", 0, 39.99)}, {}, false},
      {"a measured hop that answered nothing compares with average 0",
       {measured(1, "a", 100, 0), measured(2, "b", 0, 35)},
       {"1:ICMP_RATELIMIT:100", "2:LATENCY_STEP:35"}, false},
      {"one hop: loss, then step, then nothing else",
       {measured(1, "a", 0, 10), measured(2, "b", 50, 80, 40)},
       {"2:REAL_LOSS:50", "2:LATENCY_STEP:70"}, true},
      {"step and jitter on one hop", {measured(1, "a", 0, 10), measured(2, "b", 0, 80, 20)},
       {"2:LATENCY_STEP:70", "2:JITTER:20"}, false},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    const HopClassification c = ClassifyHops(tc.hops, "en");
    EXPECT_EQ(summary(c), tc.findings);
    // In this table a culprit is expected exactly where the findings include a REAL_LOSS; rate
    // limits, steps and jitter name none.
    EXPECT_EQ(c.Culprit.has_value(), tc.culprit);
    // With nothing to report the list must be absent, not merely empty.
    EXPECT_EQ(c.Findings.present(), !tc.findings.empty());
  }
}

TEST_F(ClassifyTest, RateLimitNoteReportsBothLosses) {
  const HopClassification c = ClassifyHops({measured(1, "a", 100, 0), measured(2, "b", 0, 8)}, "en");
  // The checks below read the first finding, so a wrong count has to stop the test.
  ASSERT_EQ(c.Findings.size(), 1u);
  EXPECT_NE(c.Findings[0].Note.find("100.0%"), std::string::npos) << c.Findings[0].Note;
  EXPECT_NE(c.Findings[0].Note.find("0.0%"), std::string::npos) << c.Findings[0].Note;
}

TEST_F(ClassifyTest, CulpritWithoutEarlierAddressStartsWithQuestionMark) {
  // Hop 1 has no address to offer, so `Previous` stays empty and the question mark appears in the
  // segment text alone.
  const HopClassification c = ClassifyHops({silent(1, ""), measured(2, "10.0.0.2", 40, 9)}, "en");
  ASSERT_TRUE(c.Culprit);
  EXPECT_EQ(c.Culprit->Previous, "");
  EXPECT_EQ(c.Culprit->Segment, "? -> 10.0.0.2");
}

TEST_F(ClassifyTest, SilentHopIsSkippedByComparisonsButNamesThePreviousAddress) {
  // The silent hop's own figures must not count: its 0 loss would otherwise
  // turn hop 1 into a rate limit and its 0 average would make a step at hop 3.
  Hop gap = silent(2, "10.0.0.2");
  // Hop 3 is compared with hop 1 across the gap: 45 - 20 = 25, under the 30 a step needs. Against
  // the silent hop's 0 it would be 45.
  const HopClassification c =
      ClassifyHops({measured(1, "10.0.0.1", 10, 20), gap, measured(3, "10.0.0.3", 10, 45)}, "en");
  EXPECT_EQ(summary(c), (std::vector<std::string>{"1:REAL_LOSS:10", "2:NO_ICMP_REPLY:0",
                                                  "3:REAL_LOSS:10"}));
  EXPECT_EQ(c.Findings[1].Note, T("find.noicmp"));
  EXPECT_EQ(c.Findings[1].IP, "10.0.0.2");

  // With hop 1 clean the culprit moves to hop 3, whose previous address comes from the silent hop
  // next to it, not from the last measured one.
  const HopClassification after =
      ClassifyHops({measured(1, "10.0.0.1", 0, 20), gap, measured(3, "10.0.0.3", 10, 25)}, "en");
  ASSERT_TRUE(after.Culprit);
  EXPECT_EQ(after.Culprit->Previous, "10.0.0.2");
  EXPECT_EQ(after.Culprit->Segment, "10.0.0.2 -> 10.0.0.3");
}

// A router met again (a loop, or one listed twice) is pinged once. It shows
// those figures wherever it appears, but is judged only where it first
// did: met again after a lossy hop, its clean figures say nothing about the
// hops before it, and its replies must not be counted twice.
TEST_F(ClassifyTest, RepeatedRoutersShowTheirFiguresAndAreJudgedOnce) {
  Path p;
  p.Hops = {counted(1, "10.0.0.1", 0, 10), counted(2, "10.0.0.2", 3, 10), silent(3, "10.0.0.1"),
            silent(4, "10.0.0.9"), silent(5, "10.0.0.9")};
  p.Hops[0].RDNS = "gw.lab";
  ClassifyPath(p, "en");

  const Hop& again = p.Hops[2];
  EXPECT_TRUE(again.HasData);
  EXPECT_EQ(again.RDNS, "gw.lab");
  EXPECT_EQ(again.LossPct, p.Hops[0].LossPct);
  EXPECT_EQ(again.AvgMs, p.Hops[0].AvgMs);
  EXPECT_EQ(again.Samples.size(), 10u);
  // Hop 3 is not a later clean hop that would make hop 2 a reply limit, and
  // gets no finding of its own; an address never measured stays silent.
  HopClassification c;
  c.Findings = p.Findings;
  EXPECT_EQ(summary(c), (std::vector<std::string>{"2:REAL_LOSS:30", "4:NO_ICMP_REPLY:0",
                                                  "5:NO_ICMP_REPLY:0"}));
  ASSERT_TRUE(p.Culprit);
  EXPECT_EQ(p.Culprit->Hop, 2);
  EXPECT_TRUE(p.ReachedDest);

  // Once more changes nothing.
  const Path once = p;
  ClassifyPath(p, "en");
  EXPECT_EQ(p.Hops[2].Samples.size(), once.Hops[2].Samples.size());
  EXPECT_EQ(p.Findings.size(), once.Findings.size());
}

TEST_F(ClassifyTest, LastMeasuredHopStandsForTheDestination) {
  // The silent hops 3 and 4 at the end are passed over, and hop 2 supplies the destination loss of
  // 30.
  const HopClassification c = ClassifyHops({measured(1, "a", 0, 5), measured(2, "b", 30, 6),
                                            silent(3, "c"), silent(4, "")}, "en");
  EXPECT_TRUE(c.ReachedDest);
  EXPECT_EQ(c.LossAtDest, 30);
}

TEST_F(ClassifyTest, NoDataAnywhere) {
  const HopClassification c = ClassifyHops({silent(1, "a"), silent(2, ""), silent(3, "c")}, "en");
  EXPECT_EQ(summary(c), (std::vector<std::string>{"1:NO_ICMP_REPLY:0", "2:NO_ICMP_REPLY:0",
                                                  "3:NO_ICMP_REPLY:0"}));
  EXPECT_FALSE(c.Culprit);
  EXPECT_FALSE(c.ReachedDest);
  // Zero here means nothing was measured; `ReachedDest` is what tells it from a destination
  // without loss.
  EXPECT_EQ(c.LossAtDest, 0);

  // An empty path gives the same destination figures as a silent one, but no findings at all.
  const HopClassification none = ClassifyHops(List<Hop>{}, "en");
  EXPECT_FALSE(none.Findings.present());
  EXPECT_FALSE(none.Culprit);
  EXPECT_FALSE(none.ReachedDest);
  EXPECT_EQ(none.LossAtDest, 0);
}

TEST_F(ClassifyTest, NotesAreInTheLanguageAskedForCodesStayEnglish) {
  SetLang("en");  // the window's language plays no part
  const HopClassification c = ClassifyHops({measured(1, "a", 0, 5), measured(2, "b", 12.5, 6)}, "pt");
  ASSERT_EQ(c.Findings.size(), 1u);
  EXPECT_EQ(c.Findings[0].Type, "REAL_LOSS");
  EXPECT_EQ(c.Findings[0].Note, TextsIn("pt")("find.realloss", 12.5));
  // Shows that the two languages really differ for this text; otherwise the check above would also
  // pass on an English note.
  EXPECT_NE(c.Findings[0].Note, T("find.realloss", 12.5));
}

// Holds the culprit's hop number rather than a yes or no, so the table also checks where the lossy
// stretch starts.
struct CountedCase {
  const char* name;
  List<Hop> hops;
  std::vector<std::string> findings;
  int64_t culprit;  // 0: none
};

TEST_F(ClassifyTest, CountsAreWeighedTogether) {
  const std::vector<CountedCase> cases = {
      {"a noisy later hop no longer hides loss that persists",
       {counted(1, "a", 0, 60), counted(2, "b", 18, 60), counted(3, "c", 2, 20), counted(4, "d", 12, 30)},
       {"2:REAL_LOSS:30", "3:REAL_LOSS:10", "4:REAL_LOSS:40"}, 2},
      {"a hop high by chance is not called a limiter",
       {counted(1, "a", 10, 20), counted(2, "b", 7, 30)}, {"1:REAL_LOSS:50", "2:REAL_LOSS:23.3"}, 1},
      {"a reply limiter with clean hops after it",
       {counted(1, "a", 0, 60), counted(2, "b", 36, 60), counted(3, "c", 0, 60), counted(4, "d", 0, 30)},
       {"2:ICMP_RATELIMIT:60"}, 0},
      {"a reply limiter before loss that persists",
       {counted(1, "a", 0, 60), counted(2, "b", 40, 60), counted(3, "c", 0, 60), counted(4, "d", 6, 20),
        counted(5, "e", 9, 30)},
       {"2:ICMP_RATELIMIT:66.7", "4:REAL_LOSS:30", "5:REAL_LOSS:30"}, 4},
      {"one lost reply at a clean hop does not start the stretch",
       {counted(1, "a", 1, 60), counted(2, "b", 0, 60), counted(3, "c", 6, 20), counted(4, "d", 9, 30)},
       {"3:REAL_LOSS:30", "4:REAL_LOSS:30"}, 3},
      {"a later reply limiter's own loss says nothing about the hops before it",
       {counted(1, "a", 1, 60), counted(2, "b", 0, 60), counted(3, "c", 35, 60), counted(4, "d", 0, 60),
        counted(5, "e", 0, 30)},
       {"1:ICMP_RATELIMIT:1.7", "3:ICMP_RATELIMIT:58.3"}, 0},
      {"one lost reply at each router of 19 echo requests starts no stretch",
       {counted(1, "a", 0, 30), counted(2, "b", 1, 19), counted(3, "c", 1, 19), counted(4, "d", 1, 45)},
       {"3:ICMP_RATELIMIT:5.3"}, 0},
      {"two at each do",
       {counted(1, "a", 0, 30), counted(2, "b", 2, 20), counted(3, "c", 2, 20), counted(4, "d", 3, 45)},
       {"2:REAL_LOSS:10", "3:REAL_LOSS:10", "4:REAL_LOSS:6.7"}, 2},
      {"one lost reply at the destination is no evidence",
       {counted(1, "a", 0, 60), counted(2, "b", 1, 15)}, {}, 0},
      {"two lost replies at the destination come up by chance among its 30",
       {counted(1, "a", 0, 60), counted(2, "b", 2, 30)}, {}, 0},
      {"three are evidence",
       {counted(1, "a", 0, 60), counted(2, "b", 3, 30)}, {"2:REAL_LOSS:10"}, 2},
  };
  for (const CountedCase& tc : cases) {
    SCOPED_TRACE(tc.name);
    const HopClassification c = ClassifyHops(tc.hops, "en");
    EXPECT_EQ(summary(c), tc.findings);
    EXPECT_EQ(c.Culprit ? c.Culprit->Hop : 0, tc.culprit);
  }
}

TEST_F(ClassifyTest, TheStretchStartsAfterTheLastHopThatLostNothing) {
  // 10 % loss from the customer's gateway on: the router after it lost one
  // reply of 30 by chance, too few to tell, and the loss is surely seen only
  // at the target. The stretch is named from the gateway, which lost nothing,
  // not from the router, where the loss may already start.
  const HopClassification c =
      ClassifyHops({counted(1, "gw", 0, 60), counted(2, "isp", 1, 30), counted(3, "t", 9, 90)}, "en");
  ASSERT_TRUE(c.Culprit.has_value());
  EXPECT_EQ(c.Culprit->Hop, 3);
  EXPECT_EQ(c.Culprit->Segment, "gw -> t");
  // A router that lost nothing starts the stretch as ever.
  const HopClassification clean =
      ClassifyHops({counted(1, "gw", 0, 60), counted(2, "isp", 0, 30), counted(3, "t", 9, 90)}, "en");
  ASSERT_TRUE(clean.Culprit.has_value());
  EXPECT_EQ(clean.Culprit->Segment, "isp -> t");
}

TEST_F(ClassifyTest, WithoutCountsTheFiguresDecideAsBefore) {
  // The same hops as the first case of `CountsAreWeighedTogether`, where hop 2 is the culprit.
  // Judged by figures, hop 3's 10 makes hop 2's 30 a rate limit and the culprit becomes hop 3.
  const List<Hop> withCounts{counted(1, "a", 0, 60), counted(2, "b", 18, 60), counted(3, "c", 2, 20),
                             counted(4, "d", 12, 30)};
  const std::vector<std::string> byFigures{"2:ICMP_RATELIMIT:30", "3:REAL_LOSS:10", "4:REAL_LOSS:40"};

  // Each variant edits its own copy, so the next one starts again from hops with all their
  // samples.
  List<Hop> none = withCounts;
  for (Hop& h : none) h.Samples = {};
  const HopClassification all = ClassifyHops(none, "en");
  EXPECT_EQ(summary(all), byFigures);
  ASSERT_TRUE(all.Culprit);
  EXPECT_EQ(all.Culprit->Hop, 3);
  // The note keeps naming the smallest later figure.
  EXPECT_EQ(all.Findings[0].Note, T("find.ratelim", 30.0, 10.0));

  // One measured hop without its echo results is enough to fall back.
  List<Hop> one = withCounts;
  one[3].Samples = {};
  EXPECT_EQ(summary(ClassifyHops(one, "en")), byFigures);
  // An unmeasured hop has nothing to know.
  List<Hop> gap = withCounts;
  // The added hop has no samples either, but it is unmeasured, so the counts still decide and hop
  // 2 stays the culprit.
  gap.push_back(silent(5, "e"));
  EXPECT_EQ(ClassifyHops(gap, "en").Culprit->Hop, 2);
}

TEST_F(ClassifyTest, WeighedRateLimitNoteStillNamesTheSmallestLaterLoss) {
  // The later hops lost 1 of 150 requests together, but the note must quote the smallest single
  // figure, the 0 of hops 3 and 4.
  const HopClassification c = ClassifyHops(
      {counted(1, "a", 36, 60), counted(2, "b", 1, 60), counted(3, "c", 0, 60), counted(4, "d", 0, 30)}, "en");
  ASSERT_EQ(summary(c), (std::vector<std::string>{"1:ICMP_RATELIMIT:60", "2:ICMP_RATELIMIT:1.7"}));
  EXPECT_EQ(c.Findings[0].Note, T("find.ratelim", 60.0, 0.0));
}

}  // namespace
}  // namespace diag
